// The fuzz targets' reader of their input: a cursor over the bytes that
// hands out little-endian integers and floats, and zeros once the bytes run
// out, so every input decodes to some sequence of steps; and what both
// targets set up once.
#pragma once

#include "diagnostics.h"

#include <sanitizer/common_interface_defs.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return offset_ >= size_; }

    uint8_t u8() { return empty() ? 0 : data_[offset_++]; }

    uint16_t u16() {
        const uint16_t low = u8();
        return (uint16_t)(low | (uint16_t)(u8() << 8));
    }

    uint32_t u32() {
        const uint32_t low = u16();
        return low | ((uint32_t)u16() << 16);
    }

    // Any 32 bits as a float: NaNs, infinities and denormals included.
    float f32() {
        const uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    // Any value of a Direct3D enumeration: 0 to 0x7fffffff, the range its
    // _FORCE_DWORD member gives it. (Larger values are no value of the type
    // in C++; a conversion to it would be the harness's fault.)
    uint32_t enumValue() { return u32() & 0x7fffffffu; }

    // A value in [0, bound) for bound > 0.
    uint32_t below(uint32_t bound) { return u32() % bound; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

// The stand-in's refusals are expected by the thousand: a sink that drops
// them keeps stderr for libFuzzer, the sanitizers and fuzzFail.
inline void dropStandinDiagnostics() {
    standin::setDiagnosticSink([](const standin::DiagnosticReport&, void*) {}, nullptr);
}

// A broken rule: said on stderr and in the sanitizer's report, then the
// input ends as a crash.
[[noreturn]] inline void fuzzFail(const char* target, const char* what) {
    char text[256];
    std::snprintf(text, sizeof(text), "%s: %s", target, what);
    std::fprintf(stderr, "%s\n", text);
    __sanitizer_report_error_summary(text);
    std::abort();
}
