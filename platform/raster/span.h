// Internal to the rasterizer: what the per-pixel stage (span.cpp)
// needs of a triangle, and the entry to it. The triangle set-up
// (triangle.cpp) fills a TriangleSetup and picks, once a triangle, the
// span function for its render states; that function walks the rows and
// does the depth test and the writes.
#pragma once

#include "raster/raster.h"
#include "raster/walk.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 kernels (compiled for the processors that have it, chosen at run
// time): x86-64 builds only.
#if defined(__GNUC__) && defined(__x86_64__)
#define STANDIN_HAVE_AVX2 1
#include <immintrin.h>
#else
#define STANDIN_HAVE_AVX2 0
#endif

namespace standin {
namespace raster {

// An attribute that is linear on screen: value(i, j) = base + dx * i + dy * j.
// (Not initialised until planeOf sets it: a triangle sets up only the
// planes its shading and depth use.)
struct Plane {
    double base;
    double dx;
    double dy;
    double at(double i, double j) const { return base + dx * i + dy * j; }
};

// 16-bit depth of z (clamped to [0, 1]; NaN gives 0), rounded to nearest.
inline uint16_t depth16(float z) {
    z = z > 0.0f ? z : 0.0f;
    z = z < 1.0f ? z : 1.0f;
    return (uint16_t)(int)(z * 65535.0f + 0.5f);
}

// A colour channel in 0..255 rounded to 8 bits (clamped; NaN gives 0).
inline uint32_t channelByte(float v) {
    v = v > 0.0f ? v : 0.0f;
    v = v < 255.0f ? v : 255.0f;
    return (uint32_t)(int)(v + 0.5f);
}

// The depth test for one pair of values, kFunc a D3DCMPFUNC.
template <int kFunc> inline bool depthPasses(uint16_t incoming, uint16_t stored) {
    switch (kFunc) {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return incoming < stored;
    case D3DCMP_EQUAL:
        return incoming == stored;
    case D3DCMP_LESSEQUAL:
        return incoming <= stored;
    case D3DCMP_GREATER:
        return incoming > stored;
    case D3DCMP_NOTEQUAL:
        return incoming != stored;
    case D3DCMP_GREATEREQUAL:
        return incoming >= stored;
    default:
        return true;
    }
}

// What the span loops need of one triangle.
struct TriangleSetup {
    Plane z;
    Plane q, rq, gq, bq; // Gouraud: 1/w and colour/w, scaled alike
    uint32_t flat = 0;   // 0xFFRRGGBB
    uint16_t constantDepth = 0;
    bool depthWrite = false;
    Level level = Level::kScalar; // the level the loops run at (Options::level)
    bool depthTest = false;       // for the fragments' path (Target::fragments)
    D3DCMPFUNC depthFunc = D3DCMP_ALWAYS;
    ColorSummary* summary = nullptr; // the target's, where kept: gets each span
};

// fillTriangle with the draw's span functions (`spans`, for `target` and
// `state`; those it needs and has not yet are chosen into it).
void fillTriangleWith(DrawSpans& spans, const Target& target, const State& state,
                      const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                      uint32_t flatColor);

#if defined(__SSE2__)
// Whether the span loops take the 128-bit paths (see Options::level): SSE2,
// or in WebAssembly its SIMD128 through the SSE2 header.
inline bool vector128Allowed(Level level) {
    return level != Level::kScalar;
}
#endif

#if STANDIN_HAVE_AVX2
// Whether the span loops take the AVX2 paths (availableLevels() offers
// the level only where the processor has AVX2).
inline bool avx2Allowed(Level level) {
    return level == Level::kX86Avx2;
}

// fillOneColor for a RowWalk inside the target's columns (clampColumns
// false), with AVX2. False, with nothing drawn, for a walk too tall for it.
__attribute__((target("avx2"))) bool fillOneColorRowsAvx2(const Target& target,
                                                          ColorSummary* summary,
                                                          const RowWalk& walk, uint32_t color);
#endif

#if defined(__wasm_simd128__)
// The same with WebAssembly's SIMD.
bool fillOneColorRowsWasm(const Target& target, ColorSummary* summary, const RowWalk& walk,
                          uint32_t color);
#endif

// n >= 1 pixels of one colour, no depth, no counts: the commonest span of
// all, and in the program's frame mostly a few pixels long. With SSE2 every
// length is a few stores: the first and last four (overlapping up to eight
// pixels) and the groups of four between, or for one to three pixels the
// first, middle and last.
inline void fillColor([[maybe_unused]] bool vector, uint32_t* color, int64_t n, uint32_t value) {
#if defined(__SSE2__)
    if (vector) {
        const __m128i splat = _mm_set1_epi32((int)value);
        if (n >= 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(color), splat);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(color + n - 4), splat);
            for (int64_t k = 4; k < n - 4; k += 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(color + k), splat);
            }
        } else {
            // One to three pixels without a further branch: the first, the
            // middle and the last.
            color[0] = value;
            color[n >> 1] = value;
            color[n - 1] = value;
        }
        return;
    }
#endif
    for (int64_t k = 0; k < n; ++k) {
        color[k] = value;
    }
}

// The drawn extent of a row (of ColorSummary::drawn, empty as
// RowExtent::none()) grown to hold first <= x < end.
inline void noteSpan(RowExtent* drawn, int64_t first, int64_t end) {
    drawn->first = std::min(drawn->first, (int32_t)first);
    drawn->end = std::max(drawn->end, (int32_t)end);
}

// One colour, no depth test and no counts: each span is a fill, and the
// colour summary (where kept) gets its extent.
template <bool kSummary, bool kVector, typename Walk>
inline void fillFlatRows(const Target& t, ColorSummary* summary, const Walk& walk, uint32_t value) {
    RowExtent* const drawn = kSummary ? summary->drawn.data() : nullptr;
    uint32_t* const color = t.color;
    const int64_t pitch = t.colorPitch;
    walk.forEachSpan([&](int64_t row, int64_t first, int64_t last) {
        if (kSummary) {
            noteSpan(drawn + row, first, last + 1);
        }
        fillColor(kVector, color + row * pitch + first, last - first + 1, value);
    });
}

// fillOneColor's spans one by one, for the walks and kernels the AVX2 row
// path does not take. Out of line: inlined, its loops' register set-up was
// paid by every polygon, the most of which take that path.
template <typename Walk>
__attribute__((noinline)) void fillOneColorSpans(const Target& target, ColorSummary* summary,
                                                 const Walk& walk, uint32_t color) {
#if defined(__SSE2__)
    if (vector128Allowed(target.options.level)) {
        if (summary != nullptr) {
            fillFlatRows<true, true>(target, summary, walk, color);
        } else {
            fillFlatRows<false, true>(target, summary, walk, color);
        }
        return;
    }
#endif
    if (summary != nullptr) {
        fillFlatRows<true, false>(target, summary, walk, color);
    } else {
        fillFlatRows<false, false>(target, summary, walk, color);
    }
}

// The spans of a walk in one colour (0xFFRRGGBB) with no depth test, no
// coverage counts and no fragment sink: the program's commonest triangle,
// filled without a TriangleSetup or a span function. summary: the target's
// colour summary (colorSummaryOrMarkUnknown), which gets each row's drawn extent, or
// null.
template <typename Walk>
inline void fillOneColor(const Target& target, ColorSummary* summary, const Walk& walk,
                         uint32_t color) {
#if STANDIN_HAVE_AVX2
    if constexpr (std::is_same_v<Walk, RowWalk>) {
        if (!walk.clampColumns && avx2Allowed(target.options.level) &&
            fillOneColorRowsAvx2(target, summary, walk, color)) {
            return;
        }
    }
#endif
#if defined(__wasm_simd128__)
    if constexpr (std::is_same_v<Walk, RowWalk>) {
        if (!walk.clampColumns && vector128Allowed(target.options.level) &&
            fillOneColorRowsWasm(target, summary, walk, color)) {
            return;
        }
    }
#endif
    fillOneColorSpans(target, summary, walk, color);
}

// Sets n pixels (none when n <= 0) to one value.
typedef void (*PixelFill)(uint32_t* color, int64_t n, uint32_t value);
// The fill with the widest stores `level` allows: the colour clears' fill,
// chosen once for all the rows of a clear.
PixelFill pixelFill(Level level);
// The extent of each of `rows` rows (pitch pixels apart; empty extents
// left alone) set to one value, as pixelFill's fill sets them: the rewrite
// of what was drawn.
void fillExtents(Level level, uint32_t* pixels, size_t pitch, const RowExtent* extents, size_t rows,
                 uint32_t value);
// The depths z0 + dz * k of a span's pixels k = 0 .. n-1 as depth16 rounds
// them, into out: whole groups of up to 8, so out must have room up to the
// next multiple of 8.
void spanDepths(Level level, float z0, float dz, int n, uint16_t* out);

// The Gouraud colours of a span's pixels k = 0 .. n-1, (c/w)(k) / (1/w)(k)
// per channel with each value linear in k (q0 + dq * k, ...), rounded as
// channelByte rounds, X byte 0xFF, into out: whole groups of up to 8, so out
// must have room up to the next multiple of 8.
void gouraudColors(Level level, float q0, float dq, float r0, float dr, float g0, float dg,
                   float b0, float db, int n, uint32_t* out);

// The rows' extents joined as RowExtent::widen joins them, a vector of rows
// at a time: the first rows of `rows` done, the rest (fewer than a vector
// holds, or all of them at a level without the kernel) left to the caller.
// changedRows: out[row] is cleared[row] and drawn[row] joined, cleared[row]
// empty again (RowExtent()). drawnIntoCleared: drawn[row] joined into
// cleared[row], drawn[row] empty again (RowExtent::none()).
size_t changedRows(Level level, RowExtent* cleared, const RowExtent* drawn, RowExtent* out,
                   size_t rows);
size_t drawnIntoCleared(Level level, RowExtent* cleared, RowExtent* drawn, size_t rows);

} // namespace raster
} // namespace standin
