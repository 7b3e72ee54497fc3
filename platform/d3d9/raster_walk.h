// Internal to the rasterizer: finding the pixels of a triangle, row by row.
// Coverage and the fill rule are described in raster_walk.cpp; this header
// holds the steppers and the two walks, whose span loops are templates so
// that the per-pixel code (raster_span.cpp) inlines its work into them.
#pragma once

#include "raster.h"

#include <algorithm>
#include <cstdint>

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

    // Sets up the walk of the clockwise triangle a, b, c over the columns
    // x0..x1 and rows y0..y1. False when no row is left.
    bool start(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t x0,
               int64_t x1, int64_t y0, int64_t y1);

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

  private:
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

} // namespace raster
} // namespace standin
