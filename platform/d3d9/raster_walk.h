// Internal to the rasterizer: the walks of a triangle's pixels, which rows
// it covers and, on each, its span.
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
//     E(0) grows by 256 * dx, a constant. For a triangle the target cuts,
//     each bound is kept as an exact quotient and remainder and stepped
//     without a division; inside the target's columns, the numerator is
//     stepped in double precision and divided each row, which is exact
//     there (see Piece) and needs neither a carry nor a clamp. A horizontal
//     edge bounds the rows instead. The rows are walked in two pieces, above
//     and below the middle vertex, with one stepper for each side.
//   - BoxWalk (small bounding boxes): the three edge functions are stepped
//     pixel by pixel across the box, with no division at all, for the
//     tiniest triangles.
//
// Both take a clockwise triangle already cut to the target's bounding box;
// the choice between them (by the box's size, Options::boxScanLimit)
// is fillTriangle's (raster_triangle.cpp). RowWalk::start refuses a triangle
// that does not wind clockwise (it finds no spans).
//
// All of it is inline: the triangle set-up (raster_triangle.cpp) starts a
// walk for every triangle and the span stage (raster_span.cpp) runs its
// loops, and out of line the set-up of the steppers cost the program's
// frame about 2% more instructions.
#pragma once

#include "d3d9/raster.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace standin {
namespace raster {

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
    // A piece's two bounds, one of two ways. Cut by the target
    // (clampColumns): exact integer steppers. Inside the target's columns:
    // in double precision, each bound n / d with n and d whole numbers far
    // below 2^53 (the guard band and the target's size keep |n| below 2^48
    // and d below 2^34), so that n, stepped by adding a whole number, stays
    // exact and the rounded quotient of two exact values never crosses a
    // whole number (the bound is below 2^15, and the quotient's rounding
    // error is below 2^-38 while a quotient short of a whole number is short
    // by at least 1/d > 2^-34): its truncation is the exact floor. Both
    // numerators carry kBias divisors so that the quotients are positive
    // (truncation is the floor) and the left bound is a floor as well:
    // first = -floor(n / d) = floor((d - 1 - n) / d).
    struct Piece {
        int64_t firstRow;
        int64_t lastRow;
        FloorStepper left;                // first column: -quotient
        FloorStepper right;               // last column: quotient
        double leftN, leftStep, leftD;    // first column + kBias: trunc(leftN / leftD)
        double rightN, rightStep, rightD; // last column + kBias: trunc(rightN / rightD)
    };
    // Inside the triangle's own box every bound is at least -1.
    static constexpr int64_t kBias = 64;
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

    // Sets up the walk of the clockwise triangle a, b, c over the columns
    // x0..x1 and rows y0..y1. False when no row is left.
    bool start(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t x0,
               int64_t x1, int64_t y0, int64_t y1);

    // Calls span(row, first, last) for each row with columns inside, top to
    // bottom. The steppers live in locals for the loop.
    // Columns are cut to minX..maxX only where the target cut the
    // triangle's bounding box (clampColumns): inside its own box every
    // bound already lies in it, since on each row of its piece an edge
    // crosses between its two end points.
    template <typename Span> void forEachSpan(Span&& span) const {
        if (clampColumns) {
            walkPieces<true>(span);
        } else {
            walkPieces<false>(span);
        }
    }

    // Whether the target cut the triangle's bounding box across its columns
    // (set by fillTriangle; the walk is right either way, only slower).
    bool clampColumns = true;

  private:
    template <bool kClamp, typename Span> void walkPieces(Span& span) const {
        if (!kClamp) {
            for (int k = 0; k < pieceCount; ++k) {
                const Piece& p = pieces[k];
                const int64_t lastRow = p.lastRow; // a local: the span's stores cannot change it
#if defined(__SSE2__)
                // Both sides' divisions in one instruction: the same
                // operations on each lane as the scalar loop below.
                __m128d n = _mm_set_pd(p.rightN, p.leftN);
                const __m128d step = _mm_set_pd(p.rightStep, p.leftStep);
                const __m128d d = _mm_set_pd(p.rightD, p.leftD);
                for (int64_t row = p.firstRow; row <= lastRow; ++row) {
                    const __m128d q = _mm_div_pd(n, d);
                    const int64_t first = (int64_t)_mm_cvtsd_f64(q) - kBias;
                    const int64_t last = (int64_t)_mm_cvtsd_f64(_mm_unpackhi_pd(q, q)) - kBias;
                    n = _mm_add_pd(n, step);
                    if (first <= last) {
                        span(row, first, last);
                    }
                }
#else
                double leftN = p.leftN, rightN = p.rightN;
                const double leftStep = p.leftStep, rightStep = p.rightStep;
                const double leftD = p.leftD, rightD = p.rightD;
                for (int64_t row = p.firstRow; row <= lastRow; ++row) {
                    const int64_t first = (int64_t)(leftN / leftD) - kBias;
                    const int64_t last = (int64_t)(rightN / rightD) - kBias;
                    leftN += leftStep;
                    rightN += rightStep;
                    if (first <= last) {
                        span(row, first, last);
                    }
                }
#endif
            }
            return;
        }
        for (int k = 0; k < pieceCount; ++k) {
            FloorStepper left = pieces[k].left;
            FloorStepper right = pieces[k].right;
            for (int64_t row = pieces[k].firstRow; row <= pieces[k].lastRow; ++row) {
                const int64_t first = kClamp ? std::max(minX, -left.quotient) : -left.quotient;
                const int64_t last = kClamp ? std::min(maxX, right.quotient) : right.quotient;
                left.advance();
                right.advance();
                if (first <= last) {
                    span(row, first, last);
                }
            }
        }
    }
    static FloorStepper boundFrom(const Edge& e, int64_t row);
    void addPiece(int64_t from, int64_t to, const Edge& left, const Edge& right);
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
               int64_t x1, int64_t y0, int64_t y1);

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

// The bound of edge e from row `row` on: the stepper of E at column 0
// less the edge's threshold, over 256 |dy|.
inline FloorStepper RowWalk::boundFrom(const Edge& e, int64_t row) {
    const int64_t threshold = e.dy < 0 ? 0 : 1; // a left edge is in
    const int64_t n = e.dx * (row * kSubpixelOne - e.ay) + e.dy * e.ax - threshold;
    FloorStepper stepper;
    stepper.start(n, (e.dy < 0 ? -e.dy : e.dy) * kSubpixelOne, e.dx * kSubpixelOne);
    return stepper;
}

inline void RowWalk::addPiece(int64_t from, int64_t to, const Edge& left, const Edge& right) {
    from = std::max(from, firstRow);
    to = std::min(to, lastRow);
    if (from > to) {
        return;
    }
    Piece& p = pieces[pieceCount++];
    p.firstRow = from;
    p.lastRow = to;
    if (clampColumns) {
        p.left = boundFrom(left, from);
        p.right = boundFrom(right, from);
        return;
    }
    // The same numerators and divisors as boundFrom, as doubles.
    const int64_t leftD = (left.dy < 0 ? -left.dy : left.dy) * kSubpixelOne;
    const int64_t leftN =
        left.dx * (from * kSubpixelOne - left.ay) + left.dy * left.ax - (left.dy < 0 ? 0 : 1);
    const int64_t rightD = (right.dy < 0 ? -right.dy : right.dy) * kSubpixelOne;
    const int64_t rightN =
        right.dx * (from * kSubpixelOne - right.ay) + right.dy * right.ax - (right.dy < 0 ? 0 : 1);
    p.leftN = (double)(leftD - 1 - leftN + kBias * leftD);
    p.leftStep = (double)(-left.dx * kSubpixelOne);
    p.leftD = (double)leftD;
    p.rightN = (double)(rightN + kBias * rightD);
    p.rightStep = (double)(right.dx * kSubpixelOne);
    p.rightD = (double)rightD;
}

inline bool RowWalk::start(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                           int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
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
    const int64_t split = pair[0].bottomY >> kSubpixelBits; // floor, as an arithmetic shift
    addPiece(firstRow, split, lefts[0], rights[0]);
    addPiece(split + 1, lastRow, lefts[leftCount - 1], rights[rightCount - 1]);
    return pieceCount > 0;
}

inline void BoxWalk::start(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                           int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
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

} // namespace raster
} // namespace standin
