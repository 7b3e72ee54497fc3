// Triangle fill, clears and the per-pixel work of the software device.
//
// Coverage: pixel (i, j) is sampled at the point (i, j) of the target. With
// the positions snapped to 1/256 pixel, twice the signed area and the edge
// functions are exact 64-bit integers. For a clockwise triangle (positive
// area on a y-down screen) the inside of edge a -> b is where
//   E(p) = (bx - ax) * (py - ay) - (by - ay) * (px - ax) > 0.
// A sample exactly on an edge (E == 0) belongs to the triangle only when the
// edge is a top edge (horizontal, with the triangle below it: dy == 0 and
// dx > 0) or a left edge (the triangle to its right: dy < 0). Two triangles
// sharing an edge see it with opposite directions, so exactly one of them
// takes the samples on it.
//
// Finding each row's pixels, two ways that give the same pixels:
//   - RowWalk (larger triangles): each edge that is not horizontal bounds the
//     columns of a row from one side,
//       E(i) = E(0) - 256 * dy * i >= t   (t = 0 on a top-left edge, else 1)
//     so i >= ceil((t - E(0)) / (-256 dy)) for dy < 0 and
//     i <= floor((E(0) - t) / (256 dy)) for dy > 0; from one row to the next
//     E(0) grows by 256 * dx, a constant, so each bound is kept as an exact
//     quotient and remainder and stepped without a division. A horizontal
//     edge bounds the rows instead. The rows are walked in two pieces, above
//     and below the middle vertex, with one stepper for each side.
//   - BoxWalk (bounding boxes of up to kSmallBoxPixels): the three edge
//     functions are stepped pixel by pixel across the box, with no division
//     at all, for the tiniest triangles.
//
// Per pixel: the depth test and writes, eight pixels at a time with SSE2 and
// Gouraud colours eight at a time with AVX2 where the processor has it,
// always with the same single-precision operations as the scalar code, so
// every path gives the same bits (tests compare them).
#include "raster.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#define STANDIN_HAVE_AVX2 1
#include <immintrin.h>
#else
#define STANDIN_HAVE_AVX2 0
#endif

namespace standin {
namespace raster {

namespace {

// floor(n / d) kept exact while n grows by a constant step (d > 0).
// (Members are set by start; left uninitialised before it, as the
// rasterizer makes these for every triangle.)
struct FloorStepper {
    int64_t quotient;
    int64_t remainder; // 0 <= remainder < divisor
    int64_t divisor;
    int64_t stepQuotient;
    int64_t stepRemainder;

    void start(int64_t n, int64_t d, int64_t step) {
        divisor = d;
        divide(n, d, &quotient, &remainder);
        divide(step, d, &stepQuotient, &stepRemainder);
    }

    // q = floor(n / d) and r = n - q * d, exactly: a double-precision
    // quotient (its error is far below 1 for the magnitudes here, |n| < 2^58)
    // corrected by whole steps, which is quicker than a 64-bit division.
    static void divide(int64_t n, int64_t d, int64_t* q, int64_t* r) {
        int64_t estimate = (int64_t)((double)n / (double)d);
        int64_t rest = n - estimate * d;
        while (rest < 0) {
            --estimate;
            rest += d;
        }
        while (rest >= d) {
            ++estimate;
            rest -= d;
        }
        *q = estimate;
        *r = rest;
    }
    void advance() {
        quotient += stepQuotient;
        remainder += stepRemainder;
        const int64_t carry = remainder >= divisor ? 1 : 0;
        quotient += carry;
        remainder -= divisor & -carry;
    }
};

// The rows of a triangle and, on each, the columns inside all three edges.
// A horizontal edge only bounds the rows; each other edge bounds the columns
// from the left (dy < 0) or from the right (dy > 0). The rows fall into at
// most two pieces, above and below the vertex where the two edges of one side
// meet; within a piece one edge bounds each side. (The triangle is convex, so
// inside an edge's rows its own bound is the tighter of the two on its side;
// on the row of the shared vertex both give the same column, since both
// edges of a side have the same threshold.)
struct RowWalk {
    struct Piece {
        int64_t firstRow;
        int64_t lastRow;
        FloorStepper left;  // first column: -quotient
        FloorStepper right; // last column: quotient
    };
    int64_t firstRow = 0;
    int64_t lastRow = -1;
    int64_t minX = 0;
    int64_t maxX = -1;
    Piece pieces[2];
    int pieceCount = 0;

    struct Edge {
        int64_t ax, ay, dx, dy;
        int64_t topY, bottomY; // subpixel
    };

    // The bound of edge e from row `row` on: the stepper of E at column 0
    // less the edge's threshold, over 256 |dy|.
    static FloorStepper boundFrom(const Edge& e, int64_t row) {
        const int64_t threshold = e.dy < 0 ? 0 : 1; // a left edge is in
        const int64_t n = e.dx * (row * kSubpixelOne - e.ay) + e.dy * e.ax - threshold;
        FloorStepper stepper;
        stepper.start(n, (e.dy < 0 ? -e.dy : e.dy) * kSubpixelOne, e.dx * kSubpixelOne);
        return stepper;
    }

    void addPiece(int64_t from, int64_t to, const Edge& left, const Edge& right) {
        from = std::max(from, firstRow);
        to = std::min(to, lastRow);
        if (from > to) {
            return;
        }
        Piece& p = pieces[pieceCount++];
        p.firstRow = from;
        p.lastRow = to;
        p.left = boundFrom(left, from);
        p.right = boundFrom(right, from);
    }

    // False when no row is left.
    bool start(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t x0,
               int64_t x1, int64_t y0, int64_t y1) {
        const int64_t xs[3] = {a.x, b.x, c.x};
        const int64_t ys[3] = {a.y, b.y, c.y};
        minX = x0;
        maxX = x1;
        firstRow = y0;
        lastRow = y1;
        pieceCount = 0;
        Edge lefts[2], rights[2];
        int leftCount = 0, rightCount = 0;
        for (int e = 0; e < 3; ++e) {
            Edge edge;
            edge.ax = xs[e];
            edge.ay = ys[e];
            edge.dx = xs[(e + 1) % 3] - edge.ax;
            edge.dy = ys[(e + 1) % 3] - edge.ay;
            edge.topY = std::min(edge.ay, ys[(e + 1) % 3]);
            edge.bottomY = std::max(edge.ay, ys[(e + 1) % 3]);
            if (edge.dy == 0) {
                // Bounds the rows: E = dx * (256 row - ay) - t >= 0.
                const int64_t threshold = edge.dx > 0 ? 0 : 1; // a top edge is in
                const int64_t base = edge.dx * edge.ay + threshold;
                if (edge.dx > 0) {
                    firstRow = std::max(firstRow, ceilDiv(base, edge.dx * kSubpixelOne));
                } else {
                    lastRow = std::min(lastRow, floorDiv(-base, -edge.dx * kSubpixelOne));
                }
            } else if (edge.dy < 0) {
                if (leftCount == 2) {
                    return false; // not a clockwise triangle
                }
                lefts[leftCount++] = edge;
            } else {
                if (rightCount == 2) {
                    return false;
                }
                rights[rightCount++] = edge;
            }
        }
        if (minX > maxX || firstRow > lastRow || leftCount == 0 || rightCount == 0) {
            return false;
        }
        if (leftCount == 1 && rightCount == 1) {
            addPiece(firstRow, lastRow, lefts[0], rights[0]);
            return pieceCount > 0;
        }
        // One side has two edges: the upper one bounds the rows down to the
        // vertex they share (rows at or above it), the lower one the rest.
        Edge* pair = leftCount == 2 ? lefts : rights;
        if (pair[1].topY < pair[0].topY) {
            std::swap(pair[0], pair[1]);
        }
        const int64_t split = floorDiv(pair[0].bottomY, kSubpixelOne);
        addPiece(firstRow, split, lefts[0], rights[0]);
        addPiece(split + 1, lastRow, lefts[leftCount - 1], rights[rightCount - 1]);
        return pieceCount > 0;
    }

    // Calls span(row, first, last) for each row with columns inside, top to
    // bottom. The steppers live in locals for the loop.
    template <typename Span> void forEachSpan(Span&& span) const {
        for (int k = 0; k < pieceCount; ++k) {
            FloorStepper left = pieces[k].left;
            FloorStepper right = pieces[k].right;
            for (int64_t row = pieces[k].firstRow; row <= pieces[k].lastRow; ++row) {
                const int64_t first = std::max(minX, -left.quotient);
                const int64_t last = std::min(maxX, right.quotient);
                left.advance();
                right.advance();
                if (first <= last) {
                    span(row, first, last);
                }
            }
        }
    }
};

// The same spans for a triangle with a small bounding box, without
// divisions: the three edge functions are stepped pixel by pixel across the
// box and each row's span runs from the first pixel inside all three to the
// last (a triangle is convex, so they are contiguous).
struct BoxWalk {
    int64_t firstRow = 0;
    int64_t lastRow = -1;
    int64_t minX = 0;
    int64_t maxX = -1;
    int64_t rowStart[3]; // E - threshold at (minX, current row)
    int64_t columnStep[3];
    int64_t rowStep[3];

    void start(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t x0,
               int64_t x1, int64_t y0, int64_t y1) {
        minX = x0;
        maxX = x1;
        firstRow = y0;
        lastRow = y1;
        const int64_t xs[3] = {a.x, b.x, c.x};
        const int64_t ys[3] = {a.y, b.y, c.y};
        for (int e = 0; e < 3; ++e) {
            const int64_t ax = xs[e], ay = ys[e];
            const int64_t dx = xs[(e + 1) % 3] - ax;
            const int64_t dy = ys[(e + 1) % 3] - ay;
            const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
            rowStart[e] =
                dx * (y0 * kSubpixelOne - ay) - dy * (x0 * kSubpixelOne - ax) - (topLeft ? 0 : 1);
            columnStep[e] = -dy * kSubpixelOne;
            rowStep[e] = dx * kSubpixelOne;
        }
    }

    // Calls span(row, first, last) for each row with columns inside.
    template <typename Span> void forEachSpan(Span&& span) const {
        int64_t r0 = rowStart[0], r1 = rowStart[1], r2 = rowStart[2];
        const int64_t c0 = columnStep[0], c1 = columnStep[1], c2 = columnStep[2];
        for (int64_t row = firstRow; row <= lastRow; ++row) {
            int64_t e0 = r0, e1 = r1, e2 = r2;
            int64_t i = minX;
            // Up to the first pixel inside all three (all >= 0), then on to
            // the first one outside.
            while (i <= maxX && (e0 | e1 | e2) < 0) {
                e0 += c0;
                e1 += c1;
                e2 += c2;
                ++i;
            }
            const int64_t first = i;
            while (i <= maxX && (e0 | e1 | e2) >= 0) {
                e0 += c0;
                e1 += c1;
                e2 += c2;
                ++i;
            }
            if (first < i) {
                span(row, first, i - 1);
            }
            r0 += rowStep[0];
            r1 += rowStep[1];
            r2 += rowStep[2];
        }
    }
};

// Bounding boxes up to this many pixels take BoxWalk; larger ones RowWalk.
// (Measured on the program's frame: with RowWalk's steppers kept in
// registers the two cost the same up to about 16 pixels, and BoxWalk loses
// beyond 32.)
constexpr int64_t kSmallBoxPixels = 16;
int64_t gBoxScanLimit = kSmallBoxPixels;

// An attribute that is linear on screen: value(i, j) = base + dx * i + dy * j.
// (Not initialised until planeOf sets it: a triangle sets up only the
// planes its shading and depth use.)
struct Plane {
    double base;
    double dx;
    double dy;
    double at(double i, double j) const { return base + dx * i + dy * j; }
};

// The plane through three values at the triangle's vertices. x*, y* are the
// vertex positions relative to vertex a, in pixels; inverseDet is 1 over
// their cross product.
Plane planeOf(double a0, double a1, double a2, double ax, double ay, double x1, double y1,
              double x2, double y2, double inverseDet) {
    Plane p;
    const double d1 = a1 - a0;
    const double d2 = a2 - a0;
    p.dx = (d1 * y2 - d2 * y1) * inverseDet;
    p.dy = (d2 * x1 - d1 * x2) * inverseDet;
    p.base = a0 - p.dx * ax - p.dy * ay;
    return p;
}

// A colour channel in 0..255 rounded to 8 bits (clamped; NaN gives 0).
inline uint32_t channelByte(float v) {
    v = v > 0.0f ? v : 0.0f;
    v = v < 255.0f ? v : 255.0f;
    return (uint32_t)(int)(v + 0.5f);
}

// 16-bit depth of z (clamped to [0, 1]; NaN gives 0), rounded to nearest.
inline uint16_t depth16(float z) {
    z = z > 0.0f ? z : 0.0f;
    z = z < 1.0f ? z : 1.0f;
    return (uint16_t)(int)(z * 65535.0f + 0.5f);
}

// The values of linear attributes at pixels k = 0 .. n-1 of a span are
// value0 + step * k, in single precision. The SSE2 and AVX2 paths below do
// exactly the scalar operations, four or eight pixels at a time, so they give
// the same bits. They work in whole groups, writing past n up to the next
// multiple of 8 (the scratch arrays have room; what lies past n is never
// used), so short spans need no scalar tail.

// Which SIMD paths the span loops take (see setKernels).
Kernels gKernels = Kernels::kBest;

inline bool sse2Allowed() {
    return gKernels != Kernels::kScalar;
}

// Gouraud colours: (c/w)(k) / (1/w)(k) per channel, rounded, X byte 0xFF.
void gouraudColorsSse2(float q0, float dq, float r0, float dr, float g0, float dg, float b0,
                       float db, int n, uint32_t* out) {
    int k = 0;
#if defined(__SSE2__)
    if (sse2Allowed()) {
        const __m128 lanes = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
        const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
        const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
        const __m128 vq0 = _mm_set1_ps(q0), vdq = _mm_set1_ps(dq);
        const __m128 vr0 = _mm_set1_ps(r0), vdr = _mm_set1_ps(dr);
        const __m128 vg0 = _mm_set1_ps(g0), vdg = _mm_set1_ps(dg);
        const __m128 vb0 = _mm_set1_ps(b0), vdb = _mm_set1_ps(db);
        const __m128i alpha = _mm_set1_epi32((int)0xFF000000u);
        auto channel = [&](__m128 base, __m128 step, __m128 fk, __m128 w) {
            __m128 v = _mm_mul_ps(_mm_add_ps(base, _mm_mul_ps(step, fk)), w);
            v = _mm_min_ps(_mm_max_ps(v, zero), top); // max first: NaN gives 0
            return _mm_cvttps_epi32(_mm_add_ps(v, half));
        };
        for (; k < n; k += 4) { // whole groups: out has room
            const __m128 fk = _mm_add_ps(_mm_set1_ps((float)k), lanes);
            const __m128 w = _mm_div_ps(one, _mm_add_ps(vq0, _mm_mul_ps(vdq, fk)));
            const __m128i r = channel(vr0, vdr, fk, w);
            const __m128i g = channel(vg0, vdg, fk, w);
            const __m128i b = channel(vb0, vdb, fk, w);
            const __m128i pixel = _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(r, 16)),
                                               _mm_or_si128(_mm_slli_epi32(g, 8), b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), pixel);
        }
    }
#endif
    for (; k < n; ++k) {
        const float fk = (float)k;
        const float w = 1.0f / (q0 + dq * fk);
        out[k] = 0xFF000000u | (channelByte((r0 + dr * fk) * w) << 16) |
                 (channelByte((g0 + dg * fk) * w) << 8) | channelByte((b0 + db * fk) * w);
    }
}

#if STANDIN_HAVE_AVX2
__attribute__((target("avx2"))) inline __m256i channelAvx2(__m256 base, __m256 step, __m256 fk,
                                                           __m256 w) {
    __m256 v = _mm256_mul_ps(_mm256_add_ps(base, _mm256_mul_ps(step, fk)), w);
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}

// The same with AVX2, eight pixels at a time (the division is most of the
// cost of a Gouraud pixel).
__attribute__((target("avx2"))) void gouraudColorsAvx2(float q0, float dq, float r0, float dr,
                                                       float g0, float dg, float b0, float db,
                                                       int n, uint32_t* out) {
    const __m256 lanes = _mm256_set_ps(7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 vq0 = _mm256_set1_ps(q0), vdq = _mm256_set1_ps(dq);
    const __m256 vr0 = _mm256_set1_ps(r0), vdr = _mm256_set1_ps(dr);
    const __m256 vg0 = _mm256_set1_ps(g0), vdg = _mm256_set1_ps(dg);
    const __m256 vb0 = _mm256_set1_ps(b0), vdb = _mm256_set1_ps(db);
    const __m256i alpha = _mm256_set1_epi32((int)0xFF000000u);
    int k = 0;
    for (; k < n; k += 8) { // whole groups: out has room
        const __m256 fk = _mm256_add_ps(_mm256_set1_ps((float)k), lanes);
        const __m256 w = _mm256_div_ps(one, _mm256_add_ps(vq0, _mm256_mul_ps(vdq, fk)));
        const __m256i r = channelAvx2(vr0, vdr, fk, w);
        const __m256i g = channelAvx2(vg0, vdg, fk, w);
        const __m256i b = channelAvx2(vb0, vdb, fk, w);
        const __m256i pixel = _mm256_or_si256(_mm256_or_si256(alpha, _mm256_slli_epi32(r, 16)),
                                              _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), pixel);
    }
}

bool avx2Allowed() {
    static const bool present = __builtin_cpu_supports("avx2");
    return present && gKernels == Kernels::kBest;
}
#endif

void gouraudColors(float q0, float dq, float r0, float dr, float g0, float dg, float b0, float db,
                   int n, uint32_t* out) {
#if STANDIN_HAVE_AVX2
    if (avx2Allowed()) {
        gouraudColorsAvx2(q0, dq, r0, dr, g0, dg, b0, db, n, out);
        return;
    }
#endif
    gouraudColorsSse2(q0, dq, r0, dr, g0, dg, b0, db, n, out);
}

// Depths z(k) rounded to 16 bits.
void spanDepths(float z0, float dz, int n, uint16_t* out) {
    int k = 0;
#if defined(__SSE2__)
    const __m128 lanes = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(65535.0f);
    const __m128 vz0 = _mm_set1_ps(z0), vdz = _mm_set1_ps(dz);
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16((short)0x8000);
    auto four = [&](int at) {
        const __m128 fk = _mm_add_ps(_mm_set1_ps((float)at), lanes);
        __m128 z = _mm_add_ps(vz0, _mm_mul_ps(vdz, fk));
        z = _mm_min_ps(_mm_max_ps(z, zero), one); // max first: NaN gives 0
        // 0..65535, less 32768 so that the signed pack below is exact.
        return _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(z, scale), half)), bias32);
    };
    for (; sse2Allowed() && k < n; k += 8) { // whole groups: out has room
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(four(k), four(k + 4)), bias16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), packed);
    }
#endif
    for (; k < n; ++k) {
        out[k] = depth16(z0 + dz * (float)k);
    }
}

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

#if defined(__SSE2__)
// depthPasses for eight 16-bit depths at once: all ones where the test passes.
template <int kFunc> inline __m128i depthPassMask(__m128i incoming, __m128i stored) {
    // Unsigned 16-bit order through the signed compares: flip the top bits.
    const __m128i bias = _mm_set1_epi16((short)0x8000);
    const __m128i a = _mm_xor_si128(incoming, bias);
    const __m128i b = _mm_xor_si128(stored, bias);
    const __m128i ones = _mm_set1_epi32(-1);
    switch (kFunc) {
    case D3DCMP_NEVER:
        return _mm_setzero_si128();
    case D3DCMP_LESS:
        return _mm_cmplt_epi16(a, b);
    case D3DCMP_EQUAL:
        return _mm_cmpeq_epi16(a, b);
    case D3DCMP_LESSEQUAL:
        return _mm_xor_si128(_mm_cmpgt_epi16(a, b), ones);
    case D3DCMP_GREATER:
        return _mm_cmpgt_epi16(a, b);
    case D3DCMP_NOTEQUAL:
        return _mm_xor_si128(_mm_cmpeq_epi16(a, b), ones);
    case D3DCMP_GREATEREQUAL:
        return _mm_xor_si128(_mm_cmplt_epi16(a, b), ones);
    default:
        return ones;
    }
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
#endif

// writeSpan's work for pixels from .. n-1, one at a time.
template <int kFunc, bool kCount, bool kDepthArray, bool kColorArray>
inline void writeSpanScalar(uint32_t* color, uint16_t* depth, uint32_t* coverage, int64_t from,
                            int64_t n, const uint16_t* depths, uint16_t oneDepth,
                            const uint32_t* colors, uint32_t oneColor, bool depthWrite) {
    for (int64_t k = from; k < n; ++k) {
        if (kFunc != 0) {
            const uint16_t incoming = kDepthArray ? depths[k] : oneDepth;
            if (!depthPasses<kFunc>(incoming, depth[k])) {
                continue;
            }
            if (depthWrite) {
                depth[k] = incoming;
            }
        }
        color[k] = kColorArray ? colors[k] : oneColor;
        if (kCount) {
            ++coverage[k];
        }
    }
}

// Writes n pixels of a row from its pointers on: the depth test (kFunc 0 for
// none) against depths[k] (kDepthArray) or one depth, the depth write, the
// colour colors[k] (kColorArray) or one colour, and the coverage count.
// Eight pixels at a time with SSE2, the same tests and writes as the scalar
// loop that takes the rest.
template <int kFunc, bool kCount, bool kDepthArray, bool kColorArray>
void writeSpan(uint32_t* color, uint16_t* depth, uint32_t* coverage, int64_t n,
               const uint16_t* depths, uint16_t oneDepth, const uint32_t* colors, uint32_t oneColor,
               bool depthWrite) {
    int64_t k = 0;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i depthSplat = _mm_set1_epi16((short)oneDepth);
    const __m128i colorSplat = _mm_set1_epi32((int)oneColor);
    for (; sse2Allowed() && k + 8 <= n; k += 8) {
        __m128i pass = ones;
        if (kFunc != 0) {
            __m128i* at = reinterpret_cast<__m128i*>(depth + k);
            const __m128i stored = _mm_loadu_si128(at);
            const __m128i incoming =
                kDepthArray ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(depths + k))
                            : depthSplat;
            pass = depthPassMask<kFunc>(incoming, stored);
            if (depthWrite) {
                _mm_storeu_si128(at, select(pass, incoming, stored));
            }
        }
        const __m128i passLow = _mm_unpacklo_epi16(pass, pass); // 16 -> 32 bits
        const __m128i passHigh = _mm_unpackhi_epi16(pass, pass);
        __m128i* out = reinterpret_cast<__m128i*>(color + k);
        const __m128i c0 = kColorArray
                               ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + k))
                               : colorSplat;
        const __m128i c1 = kColorArray
                               ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + k + 4))
                               : colorSplat;
        if (kFunc == 0) {
            _mm_storeu_si128(out, c0);
            _mm_storeu_si128(out + 1, c1);
        } else {
            _mm_storeu_si128(out, select(passLow, c0, _mm_loadu_si128(out)));
            _mm_storeu_si128(out + 1, select(passHigh, c1, _mm_loadu_si128(out + 1)));
        }
        if (kCount) {
            __m128i* count = reinterpret_cast<__m128i*>(coverage + k);
            // A passing lane is -1: subtracting it adds one.
            _mm_storeu_si128(count, _mm_sub_epi32(_mm_loadu_si128(count), passLow));
            _mm_storeu_si128(count + 1, _mm_sub_epi32(_mm_loadu_si128(count + 1), passHigh));
        }
    }
#endif
    writeSpanScalar<kFunc, kCount, kDepthArray, kColorArray>(
        color, depth, coverage, k, n, depths, oneDepth, colors, oneColor, depthWrite);
}

// What the span loops need of one triangle.
struct TriangleSetup {
    Plane z;
    Plane q, rq, gq, bq; // Gouraud: 1/w and colour/w, scaled alike
    uint32_t flat = 0;   // 0xFFRRGGBB
    uint16_t constantDepth = 0;
    bool depthWrite = false;
};

// Spans longer than this are done in pieces (the size of the scratch arrays).
constexpr int kChunk = 64;
static_assert(kChunk % 8 == 0, "the kernels write whole groups of 8");

// n pixels of one colour, no depth, no counts: the commonest span of all.
inline void fillColor(uint32_t* color, int64_t n, uint32_t value) {
#if defined(__SSE2__)
    if (n >= 4 && sse2Allowed()) {
        // Groups of four, the last one overlapping the one before it.
        const __m128i splat = _mm_set1_epi32((int)value);
        for (int64_t k = 0; k + 4 < n; k += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(color + k), splat);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(color + n - 4), splat);
        return;
    }
#endif
    for (int64_t k = 0; k < n; ++k) {
        color[k] = value;
    }
}

// Fills the rows of one triangle. kFunc: 0 for no depth test, else the
// D3DCMPFUNC. kConstantDepth: the triangle's z/w is the same everywhere (as
// under a projection with a near distance of 0), so one depth value serves.
template <bool kGouraud, int kFunc, bool kCount, bool kConstantDepth, typename Walk>
void fillRows(const Target& t, const TriangleSetup& s, const Walk& walk) {
    constexpr bool kDepthArray = kFunc != 0 && !kConstantDepth;
    walk.forEachSpan([&](int64_t row, int64_t first, int64_t last) {
        uint32_t* color = t.color + row * t.colorPitch + first;
        uint16_t* depth = kFunc != 0 ? t.depth + row * t.depthPitch + first : nullptr;
        uint32_t* coverage = kCount ? t.coverage + row * t.width + first : nullptr;
        if (!kGouraud && !kDepthArray) {
            // One colour, one depth (or none): the whole span at once; the
            // short spans of small triangles without a call.
            const int64_t n = last - first + 1;
            if (kFunc == 0 && !kCount) {
                fillColor(color, n, s.flat);
            } else if (n < 8) {
                writeSpanScalar<kFunc, kCount, false, false>(color, depth, coverage, 0, n, nullptr,
                                                             s.constantDepth, nullptr, s.flat,
                                                             s.depthWrite);
            } else {
                writeSpan<kFunc, kCount, false, false>(color, depth, coverage, n, nullptr,
                                                       s.constantDepth, nullptr, s.flat,
                                                       s.depthWrite);
            }
            return;
        }
        const double j = (double)row;
        for (int64_t done = 0; first + done <= last; done += kChunk) {
            const int64_t start = first + done;
            const int n = (int)std::min<int64_t>(kChunk, last - start + 1);
            uint16_t depths[kChunk];
            uint32_t colors[kChunk];
            if (kDepthArray) {
                spanDepths((float)s.z.at((double)start, j), (float)s.z.dx, n, depths);
            }
            if (kGouraud) {
                const double i0 = (double)start;
                gouraudColors((float)s.q.at(i0, j), (float)s.q.dx, (float)s.rq.at(i0, j),
                              (float)s.rq.dx, (float)s.gq.at(i0, j), (float)s.gq.dx,
                              (float)s.bq.at(i0, j), (float)s.bq.dx, n, colors);
            }
            writeSpan<kFunc, kCount, kDepthArray, kGouraud>(
                color + done, kFunc != 0 ? depth + done : nullptr,
                kCount ? coverage + done : nullptr, n, depths, s.constantDepth, colors, s.flat,
                s.depthWrite);
        }
    });
}

// fillRows for the render states, chosen once a triangle.
template <typename Walk> struct Rows {
    typedef void (*Function)(const Target&, const TriangleSetup&, const Walk&);

    template <bool kGouraud, bool kCount, bool kConstantDepth>
    static Function forDepth(const State& state) {
        if (!state.depthTest) {
            return fillRows<kGouraud, 0, kCount, kConstantDepth, Walk>;
        }
        switch (state.depthFunc) {
        case D3DCMP_NEVER:
            return fillRows<kGouraud, D3DCMP_NEVER, kCount, kConstantDepth, Walk>;
        case D3DCMP_LESS:
            return fillRows<kGouraud, D3DCMP_LESS, kCount, kConstantDepth, Walk>;
        case D3DCMP_EQUAL:
            return fillRows<kGouraud, D3DCMP_EQUAL, kCount, kConstantDepth, Walk>;
        case D3DCMP_LESSEQUAL:
            return fillRows<kGouraud, D3DCMP_LESSEQUAL, kCount, kConstantDepth, Walk>;
        case D3DCMP_GREATER:
            return fillRows<kGouraud, D3DCMP_GREATER, kCount, kConstantDepth, Walk>;
        case D3DCMP_NOTEQUAL:
            return fillRows<kGouraud, D3DCMP_NOTEQUAL, kCount, kConstantDepth, Walk>;
        case D3DCMP_GREATEREQUAL:
            return fillRows<kGouraud, D3DCMP_GREATEREQUAL, kCount, kConstantDepth, Walk>;
        default:
            return fillRows<kGouraud, D3DCMP_ALWAYS, kCount, kConstantDepth, Walk>;
        }
    }

    template <bool kGouraud, bool kCount>
    static Function forShading(const State& state, bool constantDepth) {
        return constantDepth ? forDepth<kGouraud, kCount, true>(state)
                             : forDepth<kGouraud, kCount, false>(state);
    }

    static Function choose(const Target& target, const State& state, bool constantDepth) {
        const bool count = target.coverage != nullptr;
        if (state.flatShading) {
            return count ? forShading<false, true>(state, constantDepth)
                         : forShading<false, false>(state, constantDepth);
        }
        return count ? forShading<true, true>(state, constantDepth)
                     : forShading<true, false>(state, constantDepth);
    }
};

} // namespace

uint16_t depthValue(float z) {
    return depth16(z);
}

bool depthTestPasses(D3DCMPFUNC func, uint16_t incoming, uint16_t stored) {
    switch (func) {
    case D3DCMP_NEVER:
        return depthPasses<D3DCMP_NEVER>(incoming, stored);
    case D3DCMP_LESS:
        return depthPasses<D3DCMP_LESS>(incoming, stored);
    case D3DCMP_EQUAL:
        return depthPasses<D3DCMP_EQUAL>(incoming, stored);
    case D3DCMP_LESSEQUAL:
        return depthPasses<D3DCMP_LESSEQUAL>(incoming, stored);
    case D3DCMP_GREATER:
        return depthPasses<D3DCMP_GREATER>(incoming, stored);
    case D3DCMP_NOTEQUAL:
        return depthPasses<D3DCMP_NOTEQUAL>(incoming, stored);
    case D3DCMP_GREATEREQUAL:
        return depthPasses<D3DCMP_GREATEREQUAL>(incoming, stored);
    default:
        return true;
    }
}

namespace {

bool gUseDepthSummaries = true;

} // namespace

bool setDepthSummaries(bool on) {
    const bool previous = gUseDepthSummaries;
    gUseDepthSummaries = on;
    return previous;
}

DepthSummary* depthSummaryOf(const Target& target) {
    DepthSummary* summary = target.depthSummary;
    if (summary != nullptr && !gUseDepthSummaries) {
        // Writes made while summaries are ignored are not followed.
        summary->uniform = false;
        return nullptr;
    }
    return summary;
}

bool decideDepthOnce(const Target& target, bool constantDepth, uint16_t incoming, State* state) {
    if (!state->depthTest) {
        return true;
    }
    DepthSummary* summary = depthSummaryOf(target);
    if (summary == nullptr || !summary->uniform) {
        return true;
    }
    if (constantDepth) {
        if (!depthTestPasses(state->depthFunc, incoming, summary->value)) {
            return false; // fails at every pixel: nothing to draw
        }
        if (!state->depthWrite || incoming == summary->value) {
            state->depthTest = false; // passes everywhere and changes no depth
            return true;
        }
    }
    if (state->depthWrite) {
        summary->uniform = false;
    }
    return true;
}

int64_t setBoxScanLimit(int64_t pixels) {
    const int64_t previous = gBoxScanLimit;
    gBoxScanLimit = pixels < 0 ? kSmallBoxPixels : pixels;
    return previous;
}

bool setKernels(Kernels kernels) {
#if !defined(__SSE2__)
    if (kernels == Kernels::kSse2) {
        return false;
    }
#endif
    gKernels = kernels;
    return true;
}

int64_t doubleArea(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    return ((int64_t)b.x - a.x) * ((int64_t)c.y - a.y) -
           ((int64_t)c.x - a.x) * ((int64_t)b.y - a.y);
}

void fillTriangle(const Target& target, const State& state, const ScreenVertex& a,
                  const ScreenVertex& b, const ScreenVertex& c, uint32_t flatColor) {
    const int64_t area = doubleArea(a, b, c);
    if (area <= 0 || target.width <= 0 || target.height <= 0) {
        return;
    }
    // Bounding box in whole pixels, cut to the target.
    const int64_t minX = std::max<int64_t>(0, ceilDiv(std::min({a.x, b.x, c.x}), kSubpixelOne));
    const int64_t maxX =
        std::min<int64_t>(target.width - 1, floorDiv(std::max({a.x, b.x, c.x}), kSubpixelOne));
    const int64_t minY = std::max<int64_t>(0, ceilDiv(std::min({a.y, b.y, c.y}), kSubpixelOne));
    const int64_t maxY =
        std::min<int64_t>(target.height - 1, floorDiv(std::max({a.y, b.y, c.y}), kSubpixelOne));
    if (minX > maxX || minY > maxY) {
        return;
    }
    const bool small = (maxX - minX + 1) * (maxY - minY + 1) <= gBoxScanLimit;

    TriangleSetup setup;
    setup.flat = 0xFF000000u | (flatColor & 0x00FFFFFFu);
    setup.depthWrite = state.depthWrite;
    const bool constantDepth = a.z == b.z && a.z == c.z;
    if (constantDepth) {
        setup.constantDepth = depth16(a.z);
    }
    State rowState = state;
    if (!decideDepthOnce(target, constantDepth, setup.constantDepth, &rowState)) {
        return;
    }
    if (!constantDepth || !state.flatShading) {
        // Depth and colours are planes through the vertices' positions
        // before snapping: that is what the reference does (building them
        // from the snapped positions moves Gouraud colours by up to a few
        // hundredths of a level, enough to round 2% of the pixels of the
        // program's Gouraud frame the other way). A sliver whose unsnapped
        // positions have no area, or wind the other way, takes the snapped
        // ones.
        double ax = a.fx, ay = a.fy;
        double x1 = (double)b.fx - a.fx, y1 = (double)b.fy - a.fy;
        double x2 = (double)c.fx - a.fx, y2 = (double)c.fy - a.fy;
        double det = x1 * y2 - x2 * y1;
        if (!(det > 0.0) || !std::isfinite(det)) {
            const double scale = 1.0 / kSubpixelOne;
            ax = a.x * scale;
            ay = a.y * scale;
            x1 = (b.x - (int64_t)a.x) * scale;
            y1 = (b.y - (int64_t)a.y) * scale;
            x2 = (c.x - (int64_t)a.x) * scale;
            y2 = (c.y - (int64_t)a.y) * scale;
            det = (double)area * scale * scale;
        }
        const double inverseDet = 1.0 / det;
        if (!constantDepth) {
            setup.z = planeOf(a.z, b.z, c.z, ax, ay, x1, y1, x2, y2, inverseDet);
        }
        if (!state.flatShading) {
            // Perspective-correct colours: colour/w and 1/w are linear on
            // screen. Each 1/w is scaled by the smallest w of the three, so
            // the largest is 1 and none overflows; the ratio colour =
            // (colour/w) / (1/w) is unchanged by the common scale.
            const double wMin = std::min({(double)a.w, (double)b.w, (double)c.w});
            const double qa = wMin / a.w, qb = wMin / b.w, qc = wMin / c.w;
            setup.q = planeOf(qa, qb, qc, ax, ay, x1, y1, x2, y2, inverseDet);
            setup.rq = planeOf(a.r * qa, b.r * qb, c.r * qc, ax, ay, x1, y1, x2, y2, inverseDet);
            setup.gq = planeOf(a.g * qa, b.g * qb, c.g * qc, ax, ay, x1, y1, x2, y2, inverseDet);
            setup.bq = planeOf(a.b * qa, b.b * qb, c.b * qc, ax, ay, x1, y1, x2, y2, inverseDet);
        }
    }
    if (small) {
        BoxWalk walk;
        walk.start(a, b, c, minX, maxX, minY, maxY);
        Rows<BoxWalk>::choose(target, rowState, constantDepth)(target, setup, walk);
    } else {
        RowWalk walk;
        if (walk.start(a, b, c, minX, maxX, minY, maxY)) {
            Rows<RowWalk>::choose(target, rowState, constantDepth)(target, setup, walk);
        }
    }
}

namespace {

// The rectangle cut to the target; false when nothing is left.
bool cutRect(const Target& t, LONG* x1, LONG* y1, LONG* x2, LONG* y2) {
    *x1 = std::max<LONG>(*x1, 0);
    *y1 = std::max<LONG>(*y1, 0);
    *x2 = std::min<LONG>(*x2, t.width);
    *y2 = std::min<LONG>(*y2, t.height);
    return *x1 < *x2 && *y1 < *y2;
}

} // namespace

void clearColor(const Target& target, D3DCOLOR color, LONG x1, LONG y1, LONG x2, LONG y2) {
    if (!cutRect(target, &x1, &y1, &x2, &y2)) {
        return;
    }
    const uint32_t value = 0xFF000000u | (color & 0x00FFFFFFu);
    if (x1 == 0 && x2 == target.width && target.colorPitch == target.width) {
        const size_t count = (size_t)(y2 - y1) * target.width;
        std::fill_n(target.color + (size_t)y1 * target.width, count, value);
        if (target.coverage != nullptr) {
            std::fill_n(target.coverage + (size_t)y1 * target.width, count, 0u);
        }
        return;
    }
    for (LONG row = y1; row < y2; ++row) {
        std::fill_n(target.color + (size_t)row * target.colorPitch + x1, x2 - x1, value);
        if (target.coverage != nullptr) {
            std::fill_n(target.coverage + (size_t)row * target.width + x1, x2 - x1, 0u);
        }
    }
}

void clearDepth(const Target& target, float z, LONG x1, LONG y1, LONG x2, LONG y2) {
    if (target.depth == nullptr || !cutRect(target, &x1, &y1, &x2, &y2)) {
        return;
    }
    const uint16_t value = depthValue(z);
    const bool whole = x1 == 0 && y1 == 0 && x2 == target.width && y2 == target.height;
    DepthSummary* summary = depthSummaryOf(target);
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
    for (LONG row = y1; row < y2; ++row) {
        std::fill_n(target.depth + (size_t)row * target.depthPitch + x1, x2 - x1, value);
    }
}

} // namespace raster
} // namespace standin
