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
//     there (see Bound) and needs neither a carry nor a clamp. A horizontal
//     edge bounds the rows instead. Each side is a chain of edges from the
//     top corner down, walked with one stepper at a time.
//   - BoxWalk (small bounding boxes): the edge functions are stepped pixel
//     by pixel across the box, with no division at all, for the tiniest
//     triangles.
//
// Both take a clockwise triangle (or a strictly convex quadrilateral, the
// pairs TriangleFill makes) already cut to the target's bounding box; the
// choice between them (by the box's size, Options::boxScanLimit) is the
// triangle set-up's (triangle.cpp). A triangle that does not wind
// clockwise gets no spans.
//
// All of it is inline: the triangle set-up (triangle.cpp) starts a
// walk for every triangle and the span stage (span.cpp) runs its
// loops, and out of line the set-up of the steppers cost the program's
// frame about 2% more instructions.
#pragma once

#include "raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace standin {
namespace raster {

// Calls f(0), f(1), ... f(kCount - 1) in turn, each call with its index a
// constant once inlined: a loop unrolled, whatever the compiler's own
// choice.
template <typename F, int... kIndex>
inline void unrolledOver(F& f, std::integer_sequence<int, kIndex...>) {
    (f(kIndex), ...);
}
template <int kCount, typename F> inline void unrolled(F&& f) {
    unrolledOver(f, std::make_integer_sequence<int, kCount>());
}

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

// The rows of a triangle (or of a convex quadrilateral) and, on each, the
// columns inside all its edges. A horizontal edge only bounds the rows; each
// other edge bounds the columns from the left (dy < 0) or from the right
// (dy > 0). Each side is one chain of edges from the top corner to the
// bottom one (the polygon is convex), and each edge of a chain bounds its
// side on the rows down to its lower corner's row, the next edge the rows
// after it. (Inside an edge's rows its own bound is the tighter of those on
// its side; on the row of a shared corner both give the same column, since
// both edges of a side have the same threshold.)
struct RowWalk {
    // One edge's bound on its side, from its first row to lastRow, one of
    // two ways. Cut by the target (clampColumns): an exact integer stepper.
    // Inside the target's columns: in double precision, n / d with n and d
    // whole numbers far below 2^53 (the guard band and the target's size
    // keep |n| below 2^48 and d below 2^34), so that n, stepped by adding a
    // whole number, stays exact and the rounded quotient of two exact values
    // never crosses a whole number (the bound is below 2^15, and the
    // quotient's rounding error is below 2^-38 while a quotient short of a
    // whole number is short by at least 1/d > 2^-34): its truncation is the
    // exact floor. The numerators carry kBias divisors so that the quotients
    // are positive (truncation is the floor) and a left bound is a floor as
    // well: first = -floor(n / d) = floor((d - 1 - n) / d).
    struct Bound {
        int64_t lastRow;
        double n, step, d;    // column + kBias: trunc(n / d) at the first row
        FloorStepper stepper; // left: first column -quotient; right: last column quotient
    };
    // Inside the polygon's own box every bound is at least -1.
    static constexpr int64_t kBias = 64;
    // The same floor(n / d) of a Bound inside the target's columns by a
    // multiplication with 1 / d, where a division costs several
    // multiplications (WebAssembly's): floor(n * (1 / d) + kQuotientNudge).
    // 1 / d and the product are each rounded by at most 2^-53 of their
    // value, so with the quotient below 2^16 the product is within 2^-36 of
    // n / d, and the nudged sum's own rounding is at most 2^-37. Where n / d
    // is a whole number m the sum lies above m; otherwise n / d is at least
    // 1 / d > 2^-34 from a whole number, and the sum stays below the next.
    static constexpr double kQuotientNudge = 0x1p-35;
    static double floorQuotient(double n, double reciprocal) {
        return std::floor(n * reciprocal + kQuotientNudge);
    }
    int64_t firstRow = 0;
    int64_t lastRow = -1;
    int64_t minX = 0;
    int64_t maxX = -1;
    // Each side's chain from the top down.
    Bound lefts[3];
    Bound rights[3];

    // Sets up the walk of the clockwise triangle a, b, c over the columns
    // x0..x1 and rows y0..y1. False when no row is left.
    bool start(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t x0,
               int64_t x1, int64_t y0, int64_t y1) {
        const int64_t xs[3] = {a.x, b.x, c.x};
        const int64_t ys[3] = {a.y, b.y, c.y};
        return startPolygon<3>(xs, ys, x0, x1, y0, y1);
    }
    // The same for a strictly convex polygon of kCorners (3 or 4) snapped
    // corners in clockwise order. (Always inlined: left to itself the
    // compiler kept the triangles' copy out of line, about 7,000
    // instructions a frame more.)
    template <int kCorners>
    __attribute__((always_inline)) bool startPolygon(const int64_t (&xs)[kCorners],
                                                     const int64_t (&ys)[kCorners], int64_t x0,
                                                     int64_t x1, int64_t y0, int64_t y1);

    // Calls span(row, first, last) for each row with columns inside, top to
    // bottom. The bounds live in locals for the loop.
    // Columns are cut to minX..maxX only where the target cut the
    // polygon's bounding box (clampColumns): inside its own box every bound
    // already lies in it, since on each of its rows an edge crosses between
    // its two end points.
    template <typename Span> void forEachSpan(Span&& span) const {
        if (clampColumns) {
            walkClamped(span);
        } else {
            walkInside(span);
        }
    }

    // Whether the target cut the polygon's bounding box across its columns
    // (set by the caller before start; the walk is right either way, only
    // slower).
    bool clampColumns = true;

  private:
    template <typename Span> void walkInside(Span& span) const {
        const Bound* left = lefts;
        const Bound* right = rights;
        int64_t row = firstRow;
        const int64_t last = lastRow; // a local: the span's stores cannot change it
        // Both sides' divisions in one vector (left in lane 0, right in
        // lane 1): the same operations on each lane as one side alone.
        typedef double Double2 __attribute__((vector_size(16)));
        Double2 n = {left->n, right->n};
        Double2 step = {left->step, right->step};
        Double2 d = {left->d, right->d};
        for (;;) {
            const int64_t end = std::min({left->lastRow, right->lastRow, last});
            for (; row <= end; ++row) {
                const Double2 q = n / d;
                const int64_t first = (int64_t)q[0] - kBias;
                const int64_t lastColumn = (int64_t)q[1] - kBias;
                n += step;
                if (first <= lastColumn) {
                    span(row, first, lastColumn);
                }
            }
            if (row > last) {
                return;
            }
            // The next edge of the side (or sides) whose edge ended.
            if (left->lastRow < row) {
                ++left;
                n[0] = left->n;
                step[0] = left->step;
                d[0] = left->d;
            }
            if (right->lastRow < row) {
                ++right;
                n[1] = right->n;
                step[1] = right->step;
                d[1] = right->d;
            }
        }
    }
    template <typename Span> void walkClamped(Span& span) const {
        const Bound* leftBound = lefts;
        const Bound* rightBound = rights;
        FloorStepper left = leftBound->stepper;
        FloorStepper right = rightBound->stepper;
        int64_t row = firstRow;
        for (;;) {
            const int64_t end = std::min({leftBound->lastRow, rightBound->lastRow, lastRow});
            for (; row <= end; ++row) {
                const int64_t first = std::max(minX, -left.quotient);
                const int64_t last = std::min(maxX, right.quotient);
                left.advance();
                right.advance();
                if (first <= last) {
                    span(row, first, last);
                }
            }
            if (row > lastRow) {
                return;
            }
            if (leftBound->lastRow < row) {
                left = (++leftBound)->stepper;
            }
            if (rightBound->lastRow < row) {
                right = (++rightBound)->stepper;
            }
        }
    }
    // The bound of the edge from (ax, ay) by (dx, dy) on its side from row
    // `from` on: E at column 0 less the edge's threshold (0 on a left edge,
    // 1 on a right one) over 256 |dy|.
    // With kClamp (the walk's clampColumns) the exact integer stepper, else
    // the double-precision quotient.
    template <bool kClamp>
    static void setBound(Bound* bound, int64_t ax, int64_t ay, int64_t dx, int64_t dy,
                         int64_t from);
};

// The same spans for a triangle (kEdges 3) or a convex quadrilateral (4)
// with a small bounding box, without divisions: the edge functions are
// stepped pixel by pixel across the box and each row's span runs from the
// first pixel inside all of them to the last (the polygon is convex, so they
// are contiguous).
template <int kEdges> struct BoxWalkOf {
    int64_t firstRow = 0;
    int64_t lastRow = -1;
    int64_t minX = 0;
    int64_t maxX = -1;
    int64_t rowStart[kEdges]; // E - threshold at (minX, current row)
    int64_t columnStep[kEdges];
    int64_t rowStep[kEdges];

    void start(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t x0,
               int64_t x1, int64_t y0, int64_t y1) {
        static_assert(kEdges == 3, "a triangle's walk");
        const int64_t xs[3] = {a.x, b.x, c.x};
        const int64_t ys[3] = {a.y, b.y, c.y};
        startPolygon(xs, ys, x0, x1, y0, y1);
    }
    // The walk of the polygon of kEdges snapped corners in clockwise order.
    void startPolygon(const int64_t (&xs)[kEdges], const int64_t (&ys)[kEdges], int64_t x0,
                      int64_t x1, int64_t y0, int64_t y1) {
        minX = x0;
        maxX = x1;
        firstRow = y0;
        lastRow = y1;
        for (int e = 0; e < kEdges; ++e) {
            const int next = e + 1 == kEdges ? 0 : e + 1;
            const int64_t ax = xs[e], ay = ys[e];
            const int64_t dx = xs[next] - ax;
            const int64_t dy = ys[next] - ay;
            const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
            rowStart[e] =
                dx * (y0 * kSubpixelOne - ay) - dy * (x0 * kSubpixelOne - ax) - (topLeft ? 0 : 1);
            columnStep[e] = -dy * kSubpixelOne;
            rowStep[e] = dx * kSubpixelOne;
        }
    }

    // Calls span(row, first, last) for each row with columns inside.
    template <typename Span> void forEachSpan(Span&& span) const {
        int64_t r[kEdges], c[kEdges];
        for (int e = 0; e < kEdges; ++e) {
            r[e] = rowStart[e];
            c[e] = columnStep[e];
        }
        // Or-ed together, the edge values are negative when any is.
        auto outside = [](const int64_t(&values)[kEdges]) {
            int64_t any = values[0];
            for (int e = 1; e < kEdges; ++e) {
                any |= values[e];
            }
            return any < 0;
        };
        for (int64_t row = firstRow; row <= lastRow; ++row) {
            int64_t v[kEdges];
            for (int e = 0; e < kEdges; ++e) {
                v[e] = r[e];
            }
            int64_t i = minX;
            // Up to the first pixel inside all of them (all >= 0), then on
            // to the first one outside.
            while (i <= maxX && outside(v)) {
                for (int e = 0; e < kEdges; ++e) {
                    v[e] += c[e];
                }
                ++i;
            }
            const int64_t first = i;
            while (i <= maxX && !outside(v)) {
                for (int e = 0; e < kEdges; ++e) {
                    v[e] += c[e];
                }
                ++i;
            }
            if (first < i) {
                span(row, first, i - 1);
            }
            for (int e = 0; e < kEdges; ++e) {
                r[e] += rowStep[e];
            }
        }
    }
};

template <bool kClamp>
inline void RowWalk::setBound(Bound* bound, int64_t ax, int64_t ay, int64_t dx, int64_t dy,
                              int64_t from) {
    if (dy < 0) {
        const int64_t d = -dy * kSubpixelOne;
        const int64_t n = dx * (from * kSubpixelOne - ay) + dy * ax;
        if (kClamp) {
            bound->stepper.start(n, d, dx * kSubpixelOne);
            return;
        }
        bound->n = (double)(d - 1 - n + kBias * d);
        bound->step = (double)(-dx * kSubpixelOne);
        bound->d = (double)d;
        return;
    }
    const int64_t d = dy * kSubpixelOne;
    const int64_t n = dx * (from * kSubpixelOne - ay) + dy * ax - 1;
    if (kClamp) {
        bound->stepper.start(n, d, dx * kSubpixelOne);
        return;
    }
    bound->n = (double)(n + kBias * d);
    bound->step = (double)(dx * kSubpixelOne);
    bound->d = (double)d;
}

template <int kCorners>
inline bool RowWalk::startPolygon(const int64_t (&xs)[kCorners], const int64_t (&ys)[kCorners],
                                  int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    static_assert(kCorners == 3 || kCorners == 4, "triangles and quadrilaterals");
    minX = x0;
    maxX = x1;
    firstRow = y0;
    lastRow = y1;
    // The corners from the top one round, and the top one again: a
    // clockwise convex polygon's right edges come first, top to bottom,
    // then its left edges, bottom to top (with a horizontal edge at the top
    // or the bottom where it has one).
    int top = 0;
    int64_t topY = ys[0];
    for (int k = 1; k < kCorners; ++k) {
        top = ys[k] < topY ? k : top;
        topY = std::min(topY, ys[k]);
    }
    // (One unrolled copy for each top corner: every index a constant.)
    int64_t x[kCorners + 1], y[kCorners + 1];
    unrolled<kCorners>([&](int first) {
        if (first == top) {
            unrolled<kCorners + 1>([&](int k) {
                const int e = first + k < kCorners ? first + k : first + k - kCorners;
                x[k] = xs[e];
                y[k] = ys[e];
            });
        }
    });
    unrolled<kCorners>([&](int k) {
        if (y[k + 1] == y[k]) {
            // Bounds the rows: E = dx * (256 row - ay) - t >= 0.
            const int64_t dx = x[k + 1] - x[k];
            const int64_t threshold = dx > 0 ? 0 : 1; // a top edge is in
            const int64_t base = dx * y[k] + threshold;
            if (dx > 0) {
                firstRow = std::max(firstRow, ceilDiv(base, dx * kSubpixelOne));
            } else {
                lastRow = std::min(lastRow, floorDiv(-base, -dx * kSubpixelOne));
            }
        }
    });
    if (minX > maxX || firstRow > lastRow) {
        return false;
    }
    // Each edge bounds its side from the first row, or from the row after
    // its upper corner's where an edge above it on the side ends there (at
    // a corner below the top), down to its lower corner's row (floors, as
    // arithmetic shifts); the walk stops at the last row. From the top
    // corner round, the right edges are the first (after a horizontal top
    // edge) and the left ones the last (before one), and the top corner's
    // edge is never a left edge nor the last edge a right one: each edge's
    // place in its chain is known without counting.
    // (Each loop unrolled, so that the corners stay in registers.)
    const auto from = [&](int64_t upper) {
        return upper == y[0] ? firstRow : std::max(firstRow, (upper >> kSubpixelBits) + 1);
    };
    const int rightSkip = y[1] == y[0] ? 1 : 0;
    const int leftSkip = y[kCorners - 1] == y[0] ? 1 : 0;
    // (The edges' loops once for each kind of bound, so that the choice is
    // made once, not at every edge.)
    const auto bounds = [&](auto clamp) __attribute__((always_inline)) {
        constexpr bool kClamp = decltype(clamp)::value;
        bool right = false, left = false;
        unrolled<kCorners - 1>([&](int k) {
            if (y[k + 1] > y[k]) {
                Bound& bound = rights[k - rightSkip];
                bound.lastRow = y[k + 1] >> kSubpixelBits;
                setBound<kClamp>(&bound, x[k], y[k], x[k + 1] - x[k], y[k + 1] - y[k], from(y[k]));
                right = true;
            }
        });
        unrolled<kCorners - 1>([&](int j) {
            const int k = kCorners - 1 - j;
            if (y[k + 1] < y[k]) {
                Bound& bound = lefts[j - leftSkip];
                bound.lastRow = y[k] >> kSubpixelBits;
                setBound<kClamp>(&bound, x[k], y[k], x[k + 1] - x[k], y[k + 1] - y[k],
                                 from(y[k + 1]));
                left = true;
            }
        });
        return left && right;
    };
    return clampColumns ? bounds(std::true_type()) : bounds(std::false_type());
}

} // namespace raster
} // namespace standin
