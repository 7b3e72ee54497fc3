// compare_png: compares two PNG pictures of the same size pixel by pixel and
// prints how much of them agrees:
//
//   compare_png A.png B.png [--diff DIFF.png] [--tolerance T]
//               [--min-identical SHARE] [--min-identical-lit SHARE] [--max-diff D]
//               [--max-beyond N]
//
// It prints one line
//
//   identical 0.998542 (479300/480000) lit-identical 0.987910 (55460/56139)
//   max-channel-diff 255 beyond-tolerance 700
//
// where "lit" pixels are those that are not black in either picture (the
// model, not the background), "beyond-tolerance" counts the pixels with a
// channel differing by more than T (0 unless given), and --max-beyond bounds
// that count. It writes a difference picture when asked
// (black where equal, grey within the tolerance, red beyond it). Exit codes:
// 0 when the bounds given hold, 1 when one does not (the line says which),
// 2 for bad arguments or unreadable pictures.

#include "tools/capture/image.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int kExitBeyondBound = 1;
const int kExitUsage = 2;

const char* const kUsage = "usage: compare_png A.png B.png [--diff DIFF.png] [--tolerance T] "
                           "[--min-identical SHARE] [--min-identical-lit SHARE] [--max-diff D] "
                           "[--max-beyond N]";

int usageError(const std::string& message) {
    std::fprintf(stderr, "compare_png: %s\n", message.c_str());
    return kExitUsage;
}

bool parseShare(const std::string& text, double* value) {
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(parsed >= 0.0 && parsed <= 1.0)) {
        return false;
    }
    *value = parsed;
    return true;
}

bool parseChannel(const std::string& text, int* value) {
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < 0 || parsed > 255) {
        return false;
    }
    *value = (int)parsed;
    return true;
}

bool isLit(const Image& image, size_t pixel) {
    const uint8_t* p = &image.rgb[pixel * 3];
    return p[0] != 0 || p[1] != 0 || p[2] != 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string paths[2];
    int pathCount = 0;
    std::string diffPath;
    int tolerance = 0;
    double minIdentical = -1.0;
    double minIdenticalLit = -1.0;
    int maxDiff = -1;
    long long maxBeyond = -1;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n", kUsage);
            return 0;
        }
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) {
                return usageError(arg + " needs a value (" + kUsage + ")");
            }
            std::string value = argv[++i];
            bool ok = true;
            if (arg == "--diff") {
                diffPath = value;
                ok = !value.empty();
            } else if (arg == "--tolerance") {
                ok = parseChannel(value, &tolerance);
            } else if (arg == "--min-identical") {
                ok = parseShare(value, &minIdentical);
            } else if (arg == "--min-identical-lit") {
                ok = parseShare(value, &minIdenticalLit);
            } else if (arg == "--max-diff") {
                ok = parseChannel(value, &maxDiff);
            } else if (arg == "--max-beyond") {
                char* end = nullptr;
                maxBeyond = std::strtoll(value.c_str(), &end, 10);
                ok = !value.empty() && *end == '\0' && maxBeyond >= 0;
            } else {
                return usageError("unknown option '" + arg + "' (" + kUsage + ")");
            }
            if (!ok) {
                return usageError(
                    "bad value '" + value + "' for " + arg +
                    " (shares are 0 to 1, channel values 0 to 255, counts 0 or more)");
            }
            continue;
        }
        if (pathCount == 2) {
            return usageError("more than two pictures (" + std::string(kUsage) + ")");
        }
        paths[pathCount++] = arg;
    }
    if (pathCount != 2) {
        return usageError(std::string("two pictures are needed (") + kUsage + ")");
    }

    Image images[2];
    for (int k = 0; k < 2; k++) {
        std::string error;
        if (!readPng(paths[k], &images[k], &error)) {
            return usageError(error);
        }
    }
    ImageComparison result = compareImages(images[0], images[1], tolerance);
    if (!result.sameSize) {
        return usageError("the pictures differ in size: " + std::to_string(images[0].width) +
                          " x " + std::to_string(images[0].height) + " and " +
                          std::to_string(images[1].width) + " x " +
                          std::to_string(images[1].height));
    }

    uint64_t lit = 0;
    uint64_t litIdentical = 0;
    for (size_t i = 0; i < result.pixels; i++) {
        if (isLit(images[0], i) || isLit(images[1], i)) {
            lit++;
            const uint8_t* diff = &result.diff.rgb[i * 3];
            if (diff[0] == 0 && diff[1] == 0 && diff[2] == 0) {
                litIdentical++;
            }
        }
    }
    // Two black pictures agree everywhere, the model included.
    double litShare = lit ? (double)litIdentical / (double)lit : 1.0;

    std::printf("identical %.6f (%llu/%llu) lit-identical %.6f (%llu/%llu) max-channel-diff %d "
                "beyond-tolerance %llu\n",
                result.identicalShare(), (unsigned long long)result.identical,
                (unsigned long long)result.pixels, litShare, (unsigned long long)litIdentical,
                (unsigned long long)lit, result.maxChannelDiff, (unsigned long long)result.beyond);

    if (!diffPath.empty()) {
        std::vector<uint8_t> png;
        std::string error;
        if (!encodePng(result.diff, &png) || !writeFileAtomically(diffPath, png, &error)) {
            return usageError(error.empty() ? diffPath + ": cannot encode the difference" : error);
        }
    }

    int status = 0;
    if (minIdentical >= 0.0 && result.identicalShare() < minIdentical) {
        std::printf("FAIL: identical share %.6f is below %.6f\n", result.identicalShare(),
                    minIdentical);
        status = kExitBeyondBound;
    }
    if (minIdenticalLit >= 0.0 && litShare < minIdenticalLit) {
        std::printf("FAIL: lit-identical share %.6f is below %.6f\n", litShare, minIdenticalLit);
        status = kExitBeyondBound;
    }
    if (maxDiff >= 0 && result.maxChannelDiff > maxDiff) {
        std::printf("FAIL: largest channel difference %d is above %d\n", result.maxChannelDiff,
                    maxDiff);
        status = kExitBeyondBound;
    }
    if (maxBeyond >= 0 && result.beyond > (uint64_t)maxBeyond) {
        std::printf("FAIL: %llu pixels differ by more than %d, above %lld\n",
                    (unsigned long long)result.beyond, tolerance, maxBeyond);
        status = kExitBeyondBound;
    }
    return status;
}
