#include "tools/capture/image.h"

#include <cstdio>
#include <cstdlib>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

bool readPng(const std::string& path, Image* image, std::string* error) {
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (data == nullptr) {
        *error = path + ": cannot read PNG (" + stbi_failure_reason() + ")";
        return false;
    }
    image->width = width;
    image->height = height;
    image->rgb.assign(data, data + (size_t)width * height * 3);
    stbi_image_free(data);
    return true;
}

namespace {

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

bool encodePng(const Image& image, std::vector<uint8_t>* png) {
    png->clear();
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != (size_t)image.width * image.height * 3) {
        return false;
    }
    return stbi_write_png_to_func(appendBytes, png, image.width, image.height, 3, image.rgb.data(),
                                  image.width * 3) != 0;
}

ImageComparison compareImages(const Image& actual, const Image& expected, int tolerance) {
    ImageComparison result;
    result.sameSize = actual.width == expected.width && actual.height == expected.height &&
                      actual.rgb.size() == expected.rgb.size();
    if (!result.sameSize) {
        return result;
    }
    result.pixels = (uint64_t)actual.width * actual.height;
    result.diff.width = actual.width;
    result.diff.height = actual.height;
    result.diff.rgb.assign(actual.rgb.size(), 0);
    for (uint64_t i = 0; i < result.pixels; i++) {
        int worst = 0;
        for (int c = 0; c < 3; c++) {
            int d = std::abs((int)actual.rgb[i * 3 + c] - (int)expected.rgb[i * 3 + c]);
            if (d > worst) {
                worst = d;
            }
        }
        if (worst > result.maxChannelDiff) {
            result.maxChannelDiff = worst;
        }
        uint8_t* out = &result.diff.rgb[i * 3];
        if (worst == 0) {
            result.identical++;
        } else if (worst <= tolerance) {
            out[0] = out[1] = out[2] = 96;
        } else {
            result.beyond++;
            out[0] = 255;
        }
    }
    return result;
}
