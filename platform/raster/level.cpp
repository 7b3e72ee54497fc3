// The instruction-set levels this build of the rasterizer has, and which of
// them this processor runs: decided here once, for every kernel.
#include "raster/raster.h"

namespace standin {
namespace raster {

namespace {

std::vector<Level> levelsOfThisProcessor() {
#if defined(__wasm_simd128__)
    return {Level::kWasmSimd128, Level::kScalar};
// AVX2 not on Windows: GCC keeps the stack there at the ABI's 16-byte
// alignment, and its spills of 32-byte vectors assume 32.
#elif defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx")) {
        return {Level::kX86Avx2, Level::kX86Sse2, Level::kScalar};
    }
    return {Level::kX86Sse2, Level::kScalar};
#elif defined(__SSE2__)
    return {Level::kX86Sse2, Level::kScalar};
#else
    return {Level::kScalar};
#endif
}

} // namespace

const std::vector<Level>& availableLevels() {
    static const std::vector<Level> levels = levelsOfThisProcessor();
    return levels;
}

Level bestLevel() {
    return availableLevels().front();
}

const char* levelName(Level level) {
    switch (level) {
    case Level::kScalar:
        return "scalar";
    case Level::kX86Sse2:
        return "x86 SSE2";
    case Level::kX86Avx2:
        return "x86 AVX2";
    case Level::kWasmSimd128:
        return "WebAssembly SIMD128";
    }
    return "unknown";
}

} // namespace raster
} // namespace standin
