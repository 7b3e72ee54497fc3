// The walks of a triangle's pixels: which rows it covers and, on each, its span.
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
//   - BoxWalk (small bounding boxes): the three edge functions are stepped
//     pixel by pixel across the box, with no division at all, for the
//     tiniest triangles.
//
// Both take a clockwise triangle already cut to the target's bounding box;
// the choice between them (by the box's size, Options::boxScanLimit)
// is fillTriangle's (raster_triangle.cpp). RowWalk::start refuses a triangle
// that does not wind clockwise (it finds no spans).
#include "raster_walk.h"

namespace standin {
namespace raster {

// The bound of edge e from row `row` on: the stepper of E at column 0
// less the edge's threshold, over 256 |dy|.
FloorStepper RowWalk::boundFrom(const Edge& e, int64_t row) {
    const int64_t threshold = e.dy < 0 ? 0 : 1; // a left edge is in
    const int64_t n = e.dx * (row * kSubpixelOne - e.ay) + e.dy * e.ax - threshold;
    FloorStepper stepper;
    stepper.start(n, (e.dy < 0 ? -e.dy : e.dy) * kSubpixelOne, e.dx * kSubpixelOne);
    return stepper;
}

void RowWalk::addPiece(int64_t from, int64_t to, const Edge& left, const Edge& right) {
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

bool RowWalk::start(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t x0,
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

void BoxWalk::start(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int64_t x0,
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

} // namespace raster
} // namespace standin
