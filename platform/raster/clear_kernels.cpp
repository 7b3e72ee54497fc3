// The clears' kernels: a run of n pixels of one value, the drawn extents of
// every row set to one value, and the rows' drawn extents joined with
// their cleared ones (for the changed rows a present takes, and for a
// clear's rewrite of what was drawn). Written once with Highway's portable vectors and
// compiled for each target a level runs (foreach_target.h): AVX2, the
// portable target in plain C++ (the x86-64 baseline and the scalar level:
// Highway 1.0 has no SSE2 target) and WebAssembly's SIMD128.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "raster/clear_kernels.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep

#include "hwy/highway.h"
#include "raster/span.h"

#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace standin {
namespace raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// A run of n pixels: whole vectors from the start (eight a step while
// they fit, then one by one) and a last one ending at n (overlapping the
// one before), or for a run shorter than a vector one pixel at a time. No
// store reaches past the run: a masked store (BlendedStore) may read and
// rewrite the whole vector, past the buffer's end for a run at its end.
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
    } else {
        const uint32_t value = hn::GetLane(splat);
        for (int64_t k = 0; k < n; ++k) {
            color[k] = value;
        }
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

#if HWY_TARGET != HWY_SCALAR
// Whether each row's extent (its first and end side by side, as a RowExtent
// holds them, in lanes 2i and 2i + 1) holds a pixel (end > first), all bits
// set in both its lanes.
template <class D> HWY_INLINE hn::Mask<D> RowsFull(D d, hn::Vec<D> extents) {
    const hn::Vec<D> endAbove = hn::VecFromMask(d, hn::Gt(hn::Shuffle2301(extents), extents));
    return hn::MaskFromVec(hn::DupEven(endAbove));
}

// The rows' extents c and e joined as RowExtent::widen joins them: c where
// e is empty, e where c is, else the smaller first and the larger end.
template <class D> HWY_INLINE hn::Vec<D> JoinRows(D d, hn::Vec<D> c, hn::Vec<D> e) {
    const hn::Vec<D> widened = hn::OddEven(hn::Max(c, e), hn::Min(c, e));
    return hn::IfThenElse(RowsFull(d, e), hn::IfThenElse(RowsFull(d, c), widened, e), c);
}

#endif

// takeChangedRows' rows a vector at a time: a row's changed extent is its
// cleared and drawn ones joined; its cleared extent restarts empty
// (RowExtent()). Returns how many rows it did (the rest, fewer than a
// vector holds, are the caller's).
size_t ChangedRows(RowExtent* cleared, const RowExtent* drawn, RowExtent* out, size_t rows) {
#if HWY_TARGET == HWY_SCALAR
    (void)cleared, (void)drawn, (void)out, (void)rows;
    return 0; // one lane: not even one row's extent
#else
    static_assert(sizeof(RowExtent) == 8 && offsetof(RowExtent, end) == 4, "first, then end");
    const hn::ScalableTag<int32_t> d;
    const size_t perVector = hn::Lanes(d) / 2;
    int32_t* const c = &cleared->first;
    const int32_t* const e = &drawn->first;
    int32_t* const o = &out->first;
    size_t row = 0;
    for (; row + perVector <= rows; row += perVector) {
        const hn::Vec<decltype(d)> joined =
            JoinRows(d, hn::LoadU(d, c + 2 * row), hn::LoadU(d, e + 2 * row));
        hn::StoreU(hn::Zero(d), d, c + 2 * row);
        hn::StoreU(joined, d, o + 2 * row);
    }
    return row;
#endif
}

// clearColor's rewrite of what was drawn, a vector of rows at a time: each
// row's drawn extent joined into its cleared one, and the drawn extent empty
// again (RowExtent::none()). Returns how many rows it did (the rest, fewer
// than a vector holds, are the caller's).
size_t DrawnIntoCleared(RowExtent* cleared, RowExtent* drawn, size_t rows) {
#if HWY_TARGET == HWY_SCALAR
    (void)cleared, (void)drawn, (void)rows;
    return 0; // one lane: not even one row's extent
#else
    const hn::ScalableTag<int32_t> d;
    const size_t perVector = hn::Lanes(d) / 2;
    const RowExtent none = RowExtent::none();
    const hn::Vec<decltype(d)> noneRows = hn::OddEven(hn::Set(d, none.end), hn::Set(d, none.first));
    int32_t* const c = &cleared->first;
    int32_t* const e = &drawn->first;
    size_t row = 0;
    for (; row + perVector <= rows; row += perVector) {
        const hn::Vec<decltype(d)> joined =
            JoinRows(d, hn::LoadU(d, c + 2 * row), hn::LoadU(d, e + 2 * row));
        hn::StoreU(joined, d, c + 2 * row);
        hn::StoreU(noneRows, d, e + 2 * row);
    }
    return row;
#endif
}

} // namespace HWY_NAMESPACE
} // namespace raster
} // namespace standin
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "raster/kernel_targets.h"

namespace standin {
namespace raster {

PixelFill pixelFill(Level level) {
    return STANDIN_KERNEL_AT(level, FillRun);
}

void fillExtents(Level level, uint32_t* pixels, size_t pitch, const RowExtent* extents, size_t rows,
                 uint32_t value) {
    STANDIN_KERNEL_AT(level, FillExtents)(pixels, pitch, extents, rows, value);
}

size_t changedRows(Level level, RowExtent* cleared, const RowExtent* drawn, RowExtent* out,
                   size_t rows) {
    return STANDIN_KERNEL_AT(level, ChangedRows)(cleared, drawn, out, rows);
}

size_t drawnIntoCleared(Level level, RowExtent* cleared, RowExtent* drawn, size_t rows) {
    return STANDIN_KERNEL_AT(level, DrawnIntoCleared)(cleared, drawn, rows);
}

} // namespace raster
} // namespace standin
#endif
