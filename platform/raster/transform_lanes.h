// Internal to the rasterizer: the vertex transform's lanes (included by
// pipeline.cpp alone). Four vertices at a time in the compiler's vector
// types, which every target compiles (x86-64's SSE2, WebAssembly's SIMD128,
// or plain code); and, where the level is x86 AVX2, eight at a time with
// AVX. Every lane does the scalar operations of one vertex, rounding as
// they would, so every path gives the same bits.
#pragma once

#include "raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
// (Not for Windows: GCC there does not align the stack to 32 bytes for the
// AVX values the transform keeps on it.)
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define STANDIN_TRANSFORM_AVX 1
#include <immintrin.h>
#else
#define STANDIN_TRANSFORM_AVX 0
#endif

namespace standin {
namespace raster {

namespace {

// What prepare and transform take of the target's size: the mapping to the
// target (W/2 and H/2, in double and as floats), the limit the float path
// keeps screen positions within, and the guard band's factors.
struct Viewport {
    double halfW, halfH;
    float fHalfW, fHalfH;
    float limit;
    double guardX, guardY;
};

// Four floats (or four 32-bit masks, or integers) side by side. The
// vertices are prepared four at a time, lane i holding the i-th: every lane
// does the scalar operations of one vertex, rounding as they would.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// Bit i set when lane i of a comparison's result is true (all bits set).
inline unsigned laneBits(Int4 mask) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    return (unsigned)_mm_movemask_ps((__m128)mask);
#elif defined(__wasm_simd128__)
    return (unsigned)wasm_i32x4_bitmask((v128_t)mask);
#else
    return (mask[0] != 0 ? 1u : 0u) | (mask[1] != 0 ? 2u : 0u) | (mask[2] != 0 ? 4u : 0u) |
           (mask[3] != 0 ? 8u : 0u);
#endif
}

// Each lane rounded to the nearest integer (ties to even, the rounding mode
// in force) like std::lrint; on x86 the four in one instruction.
// (WebAssembly's SSE2 header builds that instruction from lrint and more
// checks.) In WebAssembly, two: the four rounded to even, then converted
// (saturating), which is what its lrint does for each lane alone.
inline Int4 roundLanes(Float4 v) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    return (Int4)_mm_cvtps_epi32((__m128)v);
#elif defined(__wasm_simd128__)
    return (Int4)wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest((v128_t)v));
#else
    return Int4{(int32_t)std::lrint(v[0]), (int32_t)std::lrint(v[1]), (int32_t)std::lrint(v[2]),
                (int32_t)std::lrint(v[3])};
#endif
}

// Rows a, b, c, d as columns: lane i of the k-th result is lane k of the
// i-th argument.
inline void transpose(Float4 a, Float4 b, Float4 c, Float4 d, Float4 out[4]) {
    const Float4 abLow = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 cdLow = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 abHigh = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 cdHigh = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    out[0] = __builtin_shufflevector(abLow, cdLow, 0, 1, 4, 5);
    out[1] = __builtin_shufflevector(abLow, cdLow, 2, 3, 6, 7);
    out[2] = __builtin_shufflevector(abHigh, cdHigh, 0, 1, 4, 5);
    out[3] = __builtin_shufflevector(abHigh, cdHigh, 2, 3, 6, 7);
}

// The clip positions of four vertices: x, y, z, w of each lane's vertex.
struct Quad {
    Float4 x, y, z, w;
};

inline Quad loadQuad(const ClipVertex* vertices, const size_t index[4]) {
    Float4 rows[4];
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&rows[i], &vertices[index[i]], sizeof(rows[i])); // x, y, z, w
    }
    Float4 columns[4];
    transpose(rows[0], rows[1], rows[2], rows[3], columns);
    return Quad{columns[0], columns[1], columns[2], columns[3]};
}

// The lanes (F: four or eight floats, I: as many 32-bit integers) whose
// vertex is on the target, all bits set: |x| <= w, |y| <= w and 0 < z <= w
// with a finite w put a vertex inside every plane (the band's factors are at
// least 1, and NaN fails every comparison); these tests in float are exact.
// (References and a pointer, not values: eight floats are passed as they
// are only between functions that use AVX.)
template <typename F, typename I>
__attribute__((always_inline)) inline void onTargetLanes(const F& x, const F& y, const F& z,
                                                         const F& w, I* lanes) {
    const I magnitude = (I{} == I{}) & 0x7FFFFFFF;
    const F absX = (F)((I)x & magnitude);
    const F absY = (F)((I)y & magnitude);
    *lanes = (absX <= w) & (absY <= w) & (z > 0.0f) & (z <= w) &
             (w <= std::numeric_limits<float>::max());
}

// The float path for lanes of vertices inside every plane, as the reference
// projects them: single-precision division, then the viewport transform,
// x_screen = x/w * W/2 + W/2 and y_screen = -(y/w) * H/2 + H/2 (computed as
// (y/w) * -(H/2) + H/2, the same to the bit), both kept within the limit as
// the guard band keeps them (every vertex that gets here is inside it), and
// z/w. F: four or eight floats.
// What projectLanes takes of the viewport, in every lane (F: four or eight
// floats).
template <typename F> struct ViewLanes {
    F halfW, negativeHalfH, halfH, low, high; // W/2, -(H/2), H/2, -limit, limit
};

template <typename F> ViewLanes<F> viewLanes(const Viewport& view) {
    const F one = F{} + 1.0f; // times a value: the value in every lane, to the bit
    return ViewLanes<F>{one * view.fHalfW, one * -view.fHalfH, one * view.fHalfH, one * -view.limit,
                        one * view.limit};
}

template <typename F>
__attribute__((always_inline)) inline void projectLanes(const F& x, const F& y, const F& z,
                                                        const F& w, const ViewLanes<F>& view, F* sx,
                                                        F* sy, F* zw) {
    const F fx = x / w * view.halfW + view.halfW;
    const F fy = y / w * view.negativeHalfH + view.halfH;
    *zw = z / w;
    // std::min(std::max(s, -limit), limit), NaN and all.
    const F aboveX = view.low > fx ? view.low : fx;
    const F aboveY = view.low > fy ? view.low : fy;
    *sx = view.high < aboveX ? view.high : aboveX;
    *sy = view.high < aboveY ? view.high : aboveY;
}

// Bit i set when vertex i is on the target (onTargetLanes).
inline unsigned onTarget(const Quad& q) {
    Int4 lanes;
    onTargetLanes(q.x, q.y, q.z, q.w, &lanes);
    return laneBits(lanes);
}

// The colour channels of lanes of vertices (their D3DCOLORs' bits in
// `colors`) in 0..255 as floats: r * 2^16, g * 2^8 and b as integers, then
// exactly r, g and b. F, I: four or eight floats and 32-bit integers.
template <typename F, typename I>
__attribute__((always_inline)) inline void channelLanes(const I& colors, F* r, F* g, F* b) {
    *r = __builtin_convertvector(colors & 0xFF0000, F) * (1.0f / 65536.0f);
    *g = __builtin_convertvector(colors & 0xFF00, F) * (1.0f / 256.0f);
    *b = __builtin_convertvector(colors & 0xFF, F);
}

// r, g, b and the outcode after them are written as one block.
template <typename Prepared> constexpr size_t channelsOffset() {
    static_assert(offsetof(Prepared, outcode) ==
                      offsetof(Prepared, screen) + offsetof(ScreenVertex, r) + 3 * sizeof(float),
                  "r, g, b, outcode side by side");
    static_assert(offsetof(ScreenVertex, g) == offsetof(ScreenVertex, r) + 4 &&
                      offsetof(ScreenVertex, b) == offsetof(ScreenVertex, r) + 8,
                  "r, g, b side by side");
    return offsetof(Prepared, screen) + offsetof(ScreenVertex, r);
}

// projectLanes for four vertices: for each bit i of `lanes`, out[index[i]]
// gets the screen position of vertices[index[i]] and the outcode 0.
template <typename Prepared>
inline void projectInside(const Quad& q, const ClipVertex* vertices, const size_t index[4],
                          const Viewport& view, unsigned lanes, Prepared* out) {
    Float4 cx, cy, z;
    projectLanes(q.x, q.y, q.z, q.w, viewLanes<Float4>(view), &cx, &cy, &z);
    const Int4 ix = roundLanes(cx * (float)kSubpixelOne);
    const Int4 iy = roundLanes(cy * (float)kSubpixelOne);
    // x, y of vertices 0 and 1, then of 2 and 3.
    const Int4 xy[2] = {__builtin_shufflevector(ix, iy, 0, 4, 1, 5),
                        __builtin_shufflevector(ix, iy, 2, 6, 3, 7)};
    Float4 position[4]; // fx, fy, z, w of each vertex
    transpose(cx, cy, z, q.w, position);
    Float4 r, g, b;
    channelLanes(Int4{(int32_t)vertices[index[0]].color, (int32_t)vertices[index[1]].color,
                      (int32_t)vertices[index[2]].color, (int32_t)vertices[index[3]].color},
                 &r, &g, &b);
    // r, g, b and the outcode 0 (+0.0f) of each vertex.
    Float4 channels[4];
    transpose(r, g, b, Float4{}, channels);
    for (int i = 0; i < 4; ++i) {
        if ((lanes & (1u << i)) == 0) {
            continue;
        }
        Prepared& p = out[index[i]];
        const Int4 pair =
            i % 2 == 0 ? xy[i / 2] : __builtin_shufflevector(xy[i / 2], xy[i / 2], 2, 3, 2, 3);
        std::memcpy(&p.screen, &pair, 2 * sizeof(int32_t)); // x, y
        std::memcpy(&p.screen.fx, &position[i], sizeof(position[i]));
        std::memcpy(reinterpret_cast<char*>(&p) + channelsOffset<Prepared>(), &channels[i],
                    sizeof(channels[i]));
    }
}

#if STANDIN_TRANSFORM_AVX
typedef float Float8 __attribute__((vector_size(32)));
typedef int32_t Int8 __attribute__((vector_size(32)));

// Eight vertices' four values from a, b, c and d (lane i of each is vertex
// i's) to four values a vertex: vertex j in the low half of rows[j], vertex
// j + 4 in its high half.
__attribute__((target("avx"))) inline void interleaveEight(__m256 a, __m256 b, __m256 c, __m256 d,
                                                           __m256 rows[4]) {
    const __m256 ab01 = _mm256_unpacklo_ps(a, b);
    const __m256 ab23 = _mm256_unpackhi_ps(a, b);
    const __m256 cd01 = _mm256_unpacklo_ps(c, d);
    const __m256 cd23 = _mm256_unpackhi_ps(c, d);
    rows[0] = _mm256_shuffle_ps(ab01, cd01, 0x44);
    rows[1] = _mm256_shuffle_ps(ab01, cd01, 0xEE);
    rows[2] = _mm256_shuffle_ps(ab23, cd23, 0x44);
    rows[3] = _mm256_shuffle_ps(ab23, cd23, 0xEE);
}

// The bits of lane kLane of v, stored at `at`.
template <int kLane> __attribute__((target("avx"))) inline void storeLane(__m128 v, void* at) {
    const int bits = _mm_extract_ps(v, kLane);
    std::memcpy(at, &bits, sizeof(bits));
}

// Pipeline::transform with AVX for count >= 8 vertices: groups of eight,
// lane i of a group its i-th vertex, the last group ending at count (the
// vertices it shares with the one before are done again, to the same
// bits). Every lane does the sums of one vertex in the same order as the
// four-lane loop, eye_c = ((x * m0c + y * m1c) + z * m2c) + m3c and
// clip_c = ((e0 * p0c + e1 * p1c) + e2 * p2c) + e3 * p3c. While every group
// so far has been on the target, each group's screen positions go to
// prepared[] as prepare makes them (projectLanes, eight at a time); returns
// whether every vertex was on the target.
template <typename Prepared>
__attribute__((target("avx"))) bool transformEights(const uint8_t* bytes, size_t count,
                                                    const float (*lanes)[8], const Viewport& view,
                                                    ClipVertex* out, Prepared* prepared) {
    static_assert(offsetof(Prepared, screen) == 0, "the screen position first");
    // The matrices' elements eight times over (Pipeline::matrixLanes_),
    // read from memory where they are used.
    const __m256* const m = reinterpret_cast<const __m256*>(lanes);
    const __m256* const p = m + 16;
    constexpr size_t kStride = 16;
    // Made once: the stores below cannot change them.
    const ViewLanes<Float8> viewEight = viewLanes<Float8>(view);
    bool allOnTarget = true;
    for (size_t group = 0; group < count; group += 8) {
        const size_t k = std::min(group, count - 8);
        // Row j: vertex k + j (x, y, z, colour) in the low half, k + j + 4 in
        // the high half; the halves are transposed side by side.
        __m256 row[4];
        for (int j = 0; j < 4; ++j) {
            const float* low = reinterpret_cast<const float*>(bytes + (k + j) * kStride);
            const float* high = reinterpret_cast<const float*>(bytes + (k + j + 4) * kStride);
            row[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)),
                                          _mm_loadu_ps(high), 1);
        }
        const __m256 xy01 = _mm256_unpacklo_ps(row[0], row[1]);
        const __m256 zc01 = _mm256_unpackhi_ps(row[0], row[1]);
        const __m256 xy23 = _mm256_unpacklo_ps(row[2], row[3]);
        const __m256 zc23 = _mm256_unpackhi_ps(row[2], row[3]);
        const __m256 x = _mm256_shuffle_ps(xy01, xy23, 0x44);
        const __m256 y = _mm256_shuffle_ps(xy01, xy23, 0xEE);
        const __m256 z = _mm256_shuffle_ps(zc01, zc23, 0x44);
        const __m256 colors = _mm256_shuffle_ps(zc01, zc23, 0xEE);
        __m256 eye[4], clip[4];
        for (int c = 0; c < 4; ++c) {
            eye[c] = _mm256_add_ps(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, m[c]), _mm256_mul_ps(y, m[4 + c])),
                              _mm256_mul_ps(z, m[8 + c])),
                m[12 + c]);
        }
        for (int c = 0; c < 4; ++c) {
            clip[c] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(eye[0], p[c]),
                                                                _mm256_mul_ps(eye[1], p[4 + c])),
                                                  _mm256_mul_ps(eye[2], p[8 + c])),
                                    _mm256_mul_ps(eye[3], p[12 + c]));
        }
        __m256 vertex[4]; // x, y, z, w
        interleaveEight(clip[0], clip[1], clip[2], clip[3], vertex);
        for (int j = 0; j < 4; ++j) {
            ClipVertex& low = out[k + j];
            ClipVertex& high = out[k + j + 4];
            _mm_storeu_ps(reinterpret_cast<float*>(&low), _mm256_castps256_ps128(vertex[j]));
            _mm_storeu_ps(reinterpret_cast<float*>(&high), _mm256_extractf128_ps(vertex[j], 1));
        }
        // The colours from their lanes.
        const __m128 colorsLow = _mm256_castps256_ps128(colors);
        const __m128 colorsHigh = _mm256_extractf128_ps(colors, 1);
        storeLane<0>(colorsLow, &out[k].color);
        storeLane<1>(colorsLow, &out[k + 1].color);
        storeLane<2>(colorsLow, &out[k + 2].color);
        storeLane<3>(colorsLow, &out[k + 3].color);
        storeLane<0>(colorsHigh, &out[k + 4].color);
        storeLane<1>(colorsHigh, &out[k + 5].color);
        storeLane<2>(colorsHigh, &out[k + 6].color);
        storeLane<3>(colorsHigh, &out[k + 7].color);
        if (!allOnTarget) {
            continue;
        }
        const Float8 cx = (Float8)clip[0], cy = (Float8)clip[1], cz = (Float8)clip[2],
                     cw = (Float8)clip[3];
        Int8 lanes;
        onTargetLanes(cx, cy, cz, cw, &lanes);
        if (_mm256_movemask_ps((__m256)lanes) != 0xFF) {
            allOnTarget = false; // prepare makes them all
            continue;
        }
        Float8 sx, sy, zw;
        projectLanes(cx, cy, cz, cw, viewEight, &sx, &sy, &zw);
        // x, y as integers: of vertices 0, 1 (low half) and 4, 5 (high),
        // then of 2, 3 and 6, 7.
        const __m256 ix =
            _mm256_castsi256_ps(_mm256_cvtps_epi32((__m256)(sx * (float)kSubpixelOne)));
        const __m256 iy =
            _mm256_castsi256_ps(_mm256_cvtps_epi32((__m256)(sy * (float)kSubpixelOne)));
        const __m256 pairs[2] = {_mm256_unpacklo_ps(ix, iy), _mm256_unpackhi_ps(ix, iy)};
        __m256 position[4]; // fx, fy, z, w
        interleaveEight((__m256)sx, (__m256)sy, (__m256)zw, clip[3], position);
        Float8 r, g, b;
        channelLanes((Int8)colors, &r, &g, &b);
        __m256 channels[4]; // r, g, b and the outcode 0 (+0.0f)
        interleaveEight((__m256)r, (__m256)g, (__m256)b, _mm256_setzero_ps(), channels);
        for (int j = 0; j < 4; ++j) {
            Prepared& low = prepared[k + j];
            Prepared& high = prepared[k + j + 4];
            const __m128 pairLow = _mm256_castps256_ps128(pairs[j / 2]);
            const __m128 pairHigh = _mm256_extractf128_ps(pairs[j / 2], 1);
            if (j % 2 == 0) {
                _mm_storel_pi(reinterpret_cast<__m64*>(&low.screen), pairLow);
                _mm_storel_pi(reinterpret_cast<__m64*>(&high.screen), pairHigh);
            } else {
                _mm_storeh_pi(reinterpret_cast<__m64*>(&low.screen), pairLow);
                _mm_storeh_pi(reinterpret_cast<__m64*>(&high.screen), pairHigh);
            }
            _mm_storeu_ps(&low.screen.fx, _mm256_castps256_ps128(position[j]));
            _mm_storeu_ps(&high.screen.fx, _mm256_extractf128_ps(position[j], 1));
            _mm_storeu_ps(reinterpret_cast<float*>(reinterpret_cast<char*>(&low) +
                                                   channelsOffset<Prepared>()),
                          _mm256_castps256_ps128(channels[j]));
            _mm_storeu_ps(reinterpret_cast<float*>(reinterpret_cast<char*>(&high) +
                                                   channelsOffset<Prepared>()),
                          _mm256_extractf128_ps(channels[j], 1));
        }
    }
    return allOnTarget;
}

// Whether a holds the bits of b and c those of d.
inline __attribute__((target("avx"))) bool sameMatrixBits(const D3DMATRIX& a, const D3DMATRIX& b,
                                                          const D3DMATRIX& c, const D3DMATRIX& d) {
    __m256 differ = _mm256_setzero_ps();
    for (int half = 0; half < 2; ++half) {
        differ = _mm256_or_ps(differ, _mm256_xor_ps(_mm256_loadu_ps(&a.m[2 * half][0]),
                                                    _mm256_loadu_ps(&b.m[2 * half][0])));
        differ = _mm256_or_ps(differ, _mm256_xor_ps(_mm256_loadu_ps(&c.m[2 * half][0]),
                                                    _mm256_loadu_ps(&d.m[2 * half][0])));
    }
    const __m256i bits = _mm256_castps_si256(differ);
    return _mm256_testz_si256(bits, bits) != 0;
}

// Whether the transform takes its eight lanes at `level` (availableLevels()
// offers the AVX2 level only where the processor has AVX as well).
inline bool transformEightsAllowed(Level level) {
    return level == Level::kX86Avx2;
}
#else
// Builds without the eight lanes: never allowed, so that the two below,
// which keep the pipeline's code one for every build, are never called.
inline bool transformEightsAllowed(Level) {
    return false;
}
template <typename Prepared>
bool transformEights(const uint8_t*, size_t, const float (*)[8], const Viewport&, ClipVertex*,
                     Prepared*) {
    return false;
}
inline bool sameMatrixBits(const D3DMATRIX& a, const D3DMATRIX& b, const D3DMATRIX& c,
                           const D3DMATRIX& d) {
    return std::memcmp(&a, &b, sizeof(a)) == 0 && std::memcmp(&c, &d, sizeof(c)) == 0;
}
#endif

} // namespace

} // namespace raster
} // namespace standin
