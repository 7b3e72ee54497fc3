// Clears of the software device: colour (with the X byte 0xFF, and the
// coverage counters back to 0) and depth over a rectangle cut to the target.
// A depth clear keeps the depth summary: it becomes uniform on a clear of
// the whole buffer, unknown on a partial one, and a clear to the value the
// whole buffer already holds writes nothing. A colour clear keeps the colour
// summary: a clear of the whole buffer to the value it holds outside what
// was drawn since rewrites only what was drawn (the program's frame covers a
// tenth of the window, and a full clear is most of a frame's memory
// traffic); any other whole clear fills everything, and a partial one counts
// as drawing.
#include "raster/raster.h"
#include "raster/span.h"

#include <algorithm>
#include <cstddef>

#if STANDIN_HAVE_AVX2
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace standin {
namespace raster {

namespace {

// The rectangle cut to the target; false when nothing is left.
bool cutRect(const Target& t, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
    *x1 = std::max<int32_t>(*x1, 0);
    *y1 = std::max<int32_t>(*y1, 0);
    *x2 = std::min<int32_t>(*x2, t.width);
    *y2 = std::min<int32_t>(*y2, t.height);
    return *x1 < *x2 && *y1 < *y2;
}

#if STANDIN_HAVE_AVX2
// Whether each of four rows' extents holds a pixel (end > first), all bits
// set in both its lanes.
__attribute__((target("avx2"))) inline __m256i rowsFull(__m256i extents) {
    return _mm256_shuffle_epi32(_mm256_cmpgt_epi32(_mm256_shuffle_epi32(extents, 0xB1), extents),
                                0xA0);
}

// Four rows' extents c and d (first and end side by side as a RowExtent
// holds them) joined as RowExtent::widen joins them: c where d is empty, d
// where c is, else the smaller first and the larger end.
__attribute__((target("avx2"))) inline __m256i joinRows(__m256i c, __m256i d) {
    const __m256i widened =
        _mm256_blend_epi32(_mm256_min_epi32(c, d), _mm256_max_epi32(c, d), 0xAA);
    return _mm256_blendv_epi8(c, _mm256_blendv_epi8(d, widened, rowsFull(c)), rowsFull(d));
}

// takeChangedRows' rows four at a time: a row's changed extent is its
// cleared and drawn ones joined (joinRows); its cleared extent restarts
// empty. Returns how many rows it did (the rest, fewer than four, are
// left).
__attribute__((target("avx2"))) size_t changedRowsAvx2(RowExtent* cleared, const RowExtent* drawn,
                                                       RowExtent* out, size_t rows) {
    static_assert(sizeof(RowExtent) == 8 && offsetof(RowExtent, end) == 4, "first, then end");
    size_t row = 0;
    for (; row + 4 <= rows; row += 4) {
        __m256i* const at = reinterpret_cast<__m256i*>(cleared + row);
        const __m256i c = _mm256_loadu_si256(at);
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drawn + row));
        _mm256_storeu_si256(at, _mm256_setzero_si256()); // RowExtent(): empty
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + row), joinRows(c, d));
    }
    return row;
}

// clearColor's rewrite of what was drawn, four rows at a time: each row's
// drawn extent joined into its cleared one (joinRows), and the drawn extent
// empty again (RowExtent::none()). Returns how many rows it did (the rest,
// fewer than four, are left).
__attribute__((target("avx2"))) size_t drawnIntoClearedAvx2(RowExtent* cleared, RowExtent* drawn,
                                                            size_t rows) {
    const RowExtent none = RowExtent::none();
    const __m256i noneRows = _mm256_setr_epi32(none.first, none.end, none.first, none.end,
                                               none.first, none.end, none.first, none.end);
    size_t row = 0;
    for (; row + 4 <= rows; row += 4) {
        __m256i* const c = reinterpret_cast<__m256i*>(cleared + row);
        __m256i* const d = reinterpret_cast<__m256i*>(drawn + row);
        _mm256_storeu_si256(c, joinRows(_mm256_loadu_si256(c), _mm256_loadu_si256(d)));
        _mm256_storeu_si256(d, noneRows);
    }
    return row;
}
#endif

#if defined(__wasm_simd128__)
// The WebAssembly twins of the AVX2 helpers above, two rows a vector.

// Whether each of two rows' extents holds a pixel (end > first), all bits
// set in both its lanes.
inline v128_t rowsFullWasm(v128_t extents) {
    const v128_t full = wasm_i32x4_gt(wasm_i32x4_shuffle(extents, extents, 1, 0, 3, 2), extents);
    return wasm_i32x4_shuffle(full, full, 0, 0, 2, 2);
}

// Two rows' extents c and d joined as joinRows joins four.
inline v128_t joinRowsWasm(v128_t c, v128_t d) {
    const v128_t widened =
        wasm_i32x4_shuffle(wasm_i32x4_min(c, d), wasm_i32x4_max(c, d), 0, 5, 2, 7);
    return wasm_v128_bitselect(wasm_v128_bitselect(widened, d, rowsFullWasm(c)), c,
                               rowsFullWasm(d));
}

// changedRowsAvx2 four rows at a time, two a vector.
size_t changedRowsWasm(RowExtent* cleared, const RowExtent* drawn, RowExtent* out, size_t rows) {
    static_assert(sizeof(RowExtent) == 8 && offsetof(RowExtent, end) == 4, "first, then end");
    const v128_t empty = wasm_i32x4_splat(0); // RowExtent()
    size_t row = 0;
    for (; row + 4 <= rows; row += 4) {
        const v128_t c0 = wasm_v128_load(cleared + row);
        const v128_t c1 = wasm_v128_load(cleared + row + 2);
        const v128_t d0 = wasm_v128_load(drawn + row);
        const v128_t d1 = wasm_v128_load(drawn + row + 2);
        wasm_v128_store(cleared + row, empty);
        wasm_v128_store(cleared + row + 2, empty);
        wasm_v128_store(out + row, joinRowsWasm(c0, d0));
        wasm_v128_store(out + row + 2, joinRowsWasm(c1, d1));
    }
    return row;
}

// drawnIntoClearedAvx2 four rows at a time, two a vector.
size_t drawnIntoClearedWasm(RowExtent* cleared, RowExtent* drawn, size_t rows) {
    const RowExtent none = RowExtent::none();
    const v128_t noneRows = wasm_i32x4_make(none.first, none.end, none.first, none.end);
    size_t row = 0;
    for (; row + 4 <= rows; row += 4) {
        const v128_t c0 = wasm_v128_load(cleared + row);
        const v128_t c1 = wasm_v128_load(cleared + row + 2);
        const v128_t d0 = wasm_v128_load(drawn + row);
        const v128_t d1 = wasm_v128_load(drawn + row + 2);
        wasm_v128_store(cleared + row, joinRowsWasm(c0, d0));
        wasm_v128_store(cleared + row + 2, joinRowsWasm(c1, d1));
        wasm_v128_store(drawn + row, noneRows);
        wasm_v128_store(drawn + row + 2, noneRows);
    }
    return row;
}
#endif

} // namespace

void ColorSummary::reset(int rows, uint32_t fill) {
    known = true;
    value = fill;
    drawn.assign((size_t)rows, RowExtent::none());
    cleared.assign((size_t)rows, RowExtent());
    allChanged = true;
}

bool takeChangedRows(ColorSummary* summary, std::vector<RowExtent>* changed, Level level) {
    const bool some = !summary->allChanged;
    summary->allChanged = false;
    if (!some) {
        std::fill(summary->cleared.begin(), summary->cleared.end(), RowExtent());
        return false;
    }
    const size_t rows = summary->drawn.size();
    changed->resize(rows);
    const RowExtent* const drawnRows = summary->drawn.data();
    RowExtent* const clearedRows = summary->cleared.data();
    RowExtent* const out = changed->data();
    size_t row = 0;
#if STANDIN_HAVE_AVX2
    if (avx2Allowed(level)) {
        row = changedRowsAvx2(clearedRows, drawnRows, out, rows);
    }
#elif defined(__wasm_simd128__)
    if (vector128Allowed(level)) {
        row = changedRowsWasm(clearedRows, drawnRows, out, rows);
    }
#else
    (void)level;
#endif
    for (; row < rows; ++row) {
        RowExtent extent = clearedRows[row];
        clearedRows[row] = RowExtent(); // the next gathering starts empty
        const RowExtent& drawn = drawnRows[row];
        if (!drawn.empty()) {
            extent.widen(drawn.first, drawn.end);
        }
        out[row] = extent;
    }
    return true;
}

void clearColor(const Target& target, D3DCOLOR color, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2) {
    if (!cutRect(target, &x1, &y1, &x2, &y2)) {
        return;
    }
    const uint32_t value = 0xFF000000u | (color & 0x00FFFFFFu);
    ColorSummary* summary = colorSummaryOrMarkUnknown(target);
    const bool whole = x1 == 0 && y1 == 0 && x2 == target.width && y2 == target.height;
    if (summary != nullptr && whole && summary->known && summary->value == value) {
        // Only what was drawn differs from the value: rewrite that.
        uint32_t* const pixels = target.color;
        const size_t pitch = (size_t)target.colorPitch;
        uint32_t* const coverage = target.coverage;
        RowExtent* const drawnRows = summary->drawn.data();
        RowExtent* const clearedRows = summary->cleared.data();
        const size_t rows = (size_t)target.height;
        fillExtents(target.options.level, pixels, pitch, drawnRows, rows, value);
        if (coverage != nullptr) {
            for (size_t row = 0; row < rows; ++row) {
                const RowExtent& drawn = drawnRows[row];
                if (!drawn.empty()) {
                    std::fill(coverage + row * target.width + drawn.first,
                              coverage + row * target.width + drawn.end, 0u);
                }
            }
        }
        // What was drawn has been rewritten (it changed), and nothing is
        // drawn now.
        size_t row = 0;
#if STANDIN_HAVE_AVX2
        if (avx2Allowed(target.options.level)) {
            row = drawnIntoClearedAvx2(clearedRows, drawnRows, rows);
        }
#elif defined(__wasm_simd128__)
        if (vector128Allowed(target.options.level)) {
            row = drawnIntoClearedWasm(clearedRows, drawnRows, rows);
        }
#endif
        for (; row < rows; ++row) {
            RowExtent& drawn = drawnRows[row];
            if (!drawn.empty()) {
                clearedRows[row].widen(drawn.first, drawn.end);
            }
            drawn = RowExtent::none();
        }
        return;
    }
    if (summary != nullptr) {
        if (whole) {
            summary->known = true;
            summary->value = value;
            std::fill(summary->drawn.begin(), summary->drawn.end(), RowExtent::none());
            summary->allChanged = true;
        } else if (!summary->known || summary->value != value) {
            summary->noteDrawn(y1, y2, x1, x2);
        }
    }
    const PixelFill fill = pixelFill(target.options.level);
    if (x1 == 0 && x2 == target.width && target.colorPitch == target.width) {
        const size_t count = (size_t)(y2 - y1) * target.width;
        fill(target.color + (size_t)y1 * target.width, (int64_t)count, value);
        if (target.coverage != nullptr) {
            std::fill_n(target.coverage + (size_t)y1 * target.width, count, 0u);
        }
        return;
    }
    for (int32_t row = y1; row < y2; ++row) {
        fill(target.color + (size_t)row * target.colorPitch + x1, x2 - x1, value);
        if (target.coverage != nullptr) {
            std::fill_n(target.coverage + (size_t)row * target.width + x1, x2 - x1, 0u);
        }
    }
}

void clearDepth(const Target& target, float z, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (target.depth == nullptr || !cutRect(target, &x1, &y1, &x2, &y2)) {
        return;
    }
    const uint16_t value = depthValue(z);
    const bool whole = x1 == 0 && y1 == 0 && x2 == target.width && y2 == target.height;
    DepthSummary* summary = depthSummaryOrMarkUnknown(target);
    if (summary != nullptr) {
        if (summary->uniform && summary->value == value) {
            return; // every value is this one already
        }
        summary->uniform = whole;
        summary->value = value;
    }
    if (x1 == 0 && x2 == target.width && target.depthPitch == target.width) {
        std::fill_n(target.depth + (size_t)y1 * target.width, (size_t)(y2 - y1) * target.width,
                    value);
        return;
    }
    for (int32_t row = y1; row < y2; ++row) {
        std::fill_n(target.depth + (size_t)row * target.depthPitch + x1, x2 - x1, value);
    }
}

} // namespace raster
} // namespace standin
