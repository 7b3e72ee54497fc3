// frame_digests: the SHA-256 of each PNG picture's decoded pixels, so that
// two builds' frames compare by what they show, not by how their PNG
// encoders packed it:
//
//   frame_digests FILE.png...
//
// prints one line "HEX WIDTHxHEIGHT FILE" a picture, HEX being the SHA-256
// of its 8-bit RGB pixels, rows top to bottom. Exit codes: 0 every picture
// read, 2 no file named or one unreadable (its line on stderr says why;
// nothing is printed for it or after it).

#include "tools/capture/image.h"

#include <openssl/evp.h>

#include <cstdio>
#include <string>

namespace {

// Lower-case hex of the SHA-256 of `bytes`; empty when OpenSSL fails.
std::string sha256Hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        return "";
    }
    std::string hex;
    const char* digits = "0123456789abcdef";
    for (unsigned int i = 0; i < length; i++) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: frame_digests FILE.png...\n");
        return 2;
    }
    for (int i = 1; i < argc; i++) {
        Image image;
        std::string error;
        if (!readPng(argv[i], &image, &error)) {
            std::fprintf(stderr, "frame_digests: %s\n", error.c_str());
            return 2;
        }
        std::string hex = sha256Hex(image.rgb);
        if (hex.empty()) {
            std::fprintf(stderr, "frame_digests: %s: SHA-256 failed\n", argv[i]);
            return 2;
        }
        std::printf("%s %dx%d %s\n", hex.c_str(), image.width, image.height, argv[i]);
    }
    return 0;
}
