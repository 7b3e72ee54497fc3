// make_icon: turns a frame written by the capture tool into the program's
// icon at one size: the square around the model (what differs from the
// background, the colour of the frame's top left pixel), the background made
// transparent, scaled down to SIZE x SIZE pixels and written as an RGBA PNG.
//
//   make_icon FRAME.png SIZE ICON.png
//
// Exit code 0 when written; 2 with one line on stderr for bad arguments, a
// frame that cannot be read or holds nothing but background, or an icon that
// cannot be written (nothing is left under its name then).

#include "tools/capture/image.h"
#include "tools/cli/output_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <stb_image_write.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace {

const int kExitUsage = 2;

int fail(const std::string& message) {
    std::fprintf(stderr, "make_icon: %s\n", message.c_str());
    return kExitUsage;
}

void appendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* from = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return fail("usage: make_icon FRAME.png SIZE ICON.png");
    }
    char* end = nullptr;
    long size = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || size < 1 || size > 1024) {
        return fail(std::string("bad size '") + argv[2] + "' (1 to 1024)");
    }
    Image frame;
    std::string error;
    if (!readPng(argv[1], &frame, &error)) {
        return fail(error);
    }

    // The box of every pixel that is not the background.
    const uint8_t* background = frame.rgb.data();
    int left = frame.width, top = frame.height, right = -1, bottom = -1;
    for (int y = 0; y < frame.height; y++) {
        for (int x = 0; x < frame.width; x++) {
            const uint8_t* pixel = &frame.rgb[((size_t)y * frame.width + x) * 3];
            if (!std::equal(pixel, pixel + 3, background)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return fail(std::string(argv[1]) + ": nothing but background");
    }

    // A square around that box, with a margin of 1/32 of its side on each
    // side, centred on it; what falls outside the frame is background too.
    int boxWidth = right - left + 1, boxHeight = bottom - top + 1;
    int side = std::max(boxWidth, boxHeight);
    side += 2 * std::max(1, side / 32);
    int originX = left - (side - boxWidth) / 2;
    int originY = top - (side - boxHeight) / 2;
    std::vector<uint8_t> square((size_t)side * side * 4, 0);
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            int fx = originX + x, fy = originY + y;
            if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) {
                continue;
            }
            const uint8_t* pixel = &frame.rgb[((size_t)fy * frame.width + fx) * 3];
            if (std::equal(pixel, pixel + 3, background)) {
                continue;
            }
            uint8_t* out = &square[((size_t)y * side + x) * 4];
            std::copy(pixel, pixel + 3, out);
            out[3] = 255;
        }
    }

    // Scaled with the colours weighted by their coverage, so that the
    // transparent background does not darken the model's edges.
    std::vector<uint8_t> icon((size_t)size * size * 4);
    if (!stbir_resize_uint8_srgb(square.data(), side, side, 0, icon.data(), (int)size, (int)size, 0,
                                 4, 3, 0)) {
        return fail("cannot scale the frame");
    }
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(appendBytes, &png, (int)size, (int)size, 4, icon.data(),
                                (int)size * 4)) {
        return fail("cannot encode the icon");
    }
    if (!writeFileAtomically(argv[3], png, &error)) {
        return fail(error);
    }
    return 0;
}
