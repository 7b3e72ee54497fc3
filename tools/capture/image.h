// RGB images read from and written to PNG files, and their comparison with a
// per-channel tolerance, for the capture tool, the comparison tool and the
// picture tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/output_file.h"

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width * height * 3 bytes, rows top to bottom
};

// Reads a PNG file as 8-bit RGB. On failure returns false and says why.
bool readPng(const std::string& path, Image* image, std::string* error);

// Encodes an image as PNG bytes. Returns false when the encoder fails.
bool encodePng(const Image& image, std::vector<uint8_t>* png);

struct ImageComparison {
    bool sameSize = false;
    uint64_t pixels = 0;
    uint64_t identical = 0; // pixels equal in every channel
    uint64_t beyond = 0;    // pixels with a channel differing by more than the tolerance
    int maxChannelDiff = 0; // largest difference of any channel
    Image diff;             // black where equal, grey within the tolerance, red beyond
    double identicalShare() const { return pixels ? (double)identical / (double)pixels : 0.0; }
};

// Compares two images of the same size channel by channel.
ImageComparison compareImages(const Image& actual, const Image& expected, int tolerance);
