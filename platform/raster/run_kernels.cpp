// The clears' runs: n pixels of one value, and the drawn extents of every
// row set to one value. Written once with Highway's portable vectors and
// compiled for each target a level runs (foreach_target.h): AVX2, the
// portable target in plain C++ (the x86-64 baseline and the scalar level:
// Highway 1.0 has no SSE2 target) and WebAssembly's SIMD128.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "raster/run_kernels.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep

#include "hwy/highway.h"
#include "raster/span.h"

HWY_BEFORE_NAMESPACE();
namespace standin {
namespace raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// A run of n pixels: whole vectors from the start (eight a step while
// they fit, then one by one) and a last one ending at n (overlapping the
// one before), or for a run shorter than a vector its first n lanes.
template <class D>
HWY_INLINE void FillRunOf(D d, uint32_t* HWY_RESTRICT color, int64_t n, hn::Vec<D> splat) {
    const int64_t lanes = (int64_t)hn::Lanes(d);
    if (n >= lanes) {
        int64_t k = 0;
        for (; k + 8 * lanes <= n; k += 8 * lanes) {
            for (int64_t group = 0; group < 8 * lanes; group += lanes) {
                hn::StoreU(splat, d, color + k + group);
            }
        }
        for (; k + lanes <= n; k += lanes) {
            hn::StoreU(splat, d, color + k);
        }
        if (k < n) {
            hn::StoreU(splat, d, color + n - lanes);
        }
    } else if (n > 0) {
        hn::BlendedStore(splat, hn::FirstN(d, (size_t)n), d, color);
    }
}

void FillRun(uint32_t* color, int64_t n, uint32_t value) {
    const hn::ScalableTag<uint32_t> d;
    FillRunOf(d, color, n, hn::Set(d, value));
}

void FillExtents(uint32_t* pixels, size_t pitch, const RowExtent* extents, size_t rows,
                 uint32_t value) {
    const hn::ScalableTag<uint32_t> d;
    const hn::Vec<decltype(d)> splat = hn::Set(d, value);
    for (size_t row = 0; row < rows; ++row) {
        const RowExtent extent = extents[row];
        if (!extent.empty()) {
            FillRunOf(d, pixels + row * pitch + extent.first, extent.end - extent.first, splat);
        }
    }
}

} // namespace HWY_NAMESPACE
} // namespace raster
} // namespace standin
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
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

PixelFill pixelFill(Level level) {
    switch (level) {
#if HWY_TARGETS & HWY_AVX2
    case Level::kX86Avx2:
        return N_AVX2::FillRun;
#endif
#if HWY_TARGETS & HWY_WASM
    case Level::kWasmSimd128:
        return N_WASM::FillRun;
#endif
    default:
        return portable::FillRun;
    }
}

void fillExtents(Level level, uint32_t* pixels, size_t pitch, const RowExtent* extents, size_t rows,
                 uint32_t value) {
    switch (level) {
#if HWY_TARGETS & HWY_AVX2
    case Level::kX86Avx2:
        N_AVX2::FillExtents(pixels, pitch, extents, rows, value);
        return;
#endif
#if HWY_TARGETS & HWY_WASM
    case Level::kWasmSimd128:
        N_WASM::FillExtents(pixels, pitch, extents, rows, value);
        return;
#endif
    default:
        portable::FillExtents(pixels, pitch, extents, rows, value);
        return;
    }
}

} // namespace raster
} // namespace standin
#endif
