// Internal to the rasterizer's Highway kernels (included by each kernel
// file after its targets are compiled, where HWY_ONCE holds): which
// target's copy of a kernel each level runs, chosen here once for every
// kernel. AVX2 at the x86 AVX2 level, WebAssembly's SIMD128 at the page's,
// and the portable target at the x86-64 baseline and scalar levels (Highway
// 1.0 has no SSE2 target).
#pragma once

#include "hwy/highway.h"
#include "raster/raster.h"

namespace standin {
namespace raster {

// The target of the x86-64 baseline and scalar levels: Highway's 128-bit
// emulation, or its scalar target where the compiler cannot build the
// emulation (GCC before 12.3).
#if HWY_TARGETS & HWY_EMU128
namespace portable = N_EMU128;
#else
namespace portable = N_SCALAR;
#endif

// The targets of the other levels, where this build has them.
#if HWY_TARGETS & HWY_AVX2
#define STANDIN_AVX2_KERNEL(name) &N_AVX2::name
#else
#define STANDIN_AVX2_KERNEL(name) &portable::name
#endif
#if HWY_TARGETS & HWY_WASM
#define STANDIN_WASM_KERNEL(name) &N_WASM::name
#else
#define STANDIN_WASM_KERNEL(name) &portable::name
#endif

// Which of a kernel's targets a level runs: the one choice for every kernel.
template <typename Kernel> Kernel atLevel(Level level, Kernel avx2, Kernel wasm, Kernel portable) {
    switch (level) {
    case Level::kX86Avx2:
        return avx2;
    case Level::kWasmSimd128:
        return wasm;
    default:
        return portable;
    }
}
#define STANDIN_KERNEL_AT(level, name)                                                             \
    atLevel(level, STANDIN_AVX2_KERNEL(name), STANDIN_WASM_KERNEL(name), &portable::name)

} // namespace raster
} // namespace standin
