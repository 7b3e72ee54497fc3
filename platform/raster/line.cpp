// Lines for D3DFILL_WIREFRAME.
//
// Direct3D 9 documents its non-antialiased lines as GDI's and gives
// D3DRS_LASTPIXEL to draw (TRUE, the default) or leave out the last pixel.
// The rule implemented here is the diamond rule Direct3D documents for
// aliased lines (the one GDI-style lines follow), on the 1/256 grid:
//
//   - Each pixel (i, j) has a diamond |x - i| + |y - j| < 1/2. For an
//     x-major line (|dy| <= |dx|) the diamond also holds its lower-left and
//     lower-right edges and its bottom corner; a y-major line's diamond also
//     holds its right corner. The other edges and corners are left out, so a
//     line that passes exactly between two pixels takes the upper one
//     (x-major) or the left one (y-major).
//   - A pixel is drawn when the segment from the first point to the last
//     passes through its diamond and leaves it again ("diamond exit"): the
//     diamond that holds the last point is not left, so it is drawn only
//     with D3DRS_LASTPIXEL TRUE.
//
// An x-major segment passes through a diamond exactly when it crosses the
// diamond's vertical diagonal or starts or ends inside it, so the walk takes
// every column whose centre line x = i the segment crosses (one pixel per
// column, j = ceil(y(i) - 1/2), computed exactly from the snapped ends) and
// the diamonds of the two end points. A y-major segment is the same with x
// and y exchanged (i = ceil(x(j) - 1/2)).
//
// Depth and colour follow the segment: z/w linearly, Gouraud colours
// perspective-correctly (colour/w and 1/w linear on screen, rounded to
// nearest). The parameter of a pixel along the segment is taken on its major
// axis, from the end points before snapping (as for triangles, see
// triangle.cpp): t = (i - x0) / (x1 - x0) for an x-major segment, (j - y0) /
// (y1 - y0) for a y-major one, clamped to [0, 1]. Not the projection of the
// pixel centre onto the segment.
//
// Wireframe triangles (pipeline.cpp) draw their sides in the order
// c -> a, a -> b, b -> c, each side without its last pixel (the next side
// starts there), whatever D3DRS_LASTPIXEL. With the depth test's default
// LESSEQUAL and equal depths the later side shows where two meet or overlap,
// so a side shared by two triangles of a strip or fan shows the colours of
// the later triangle's side. Clipping keeps that order for what is left of
// each side.
//
// Found by comparing the program's Gouraud wireframe frames with the
// reference (Direct3D 9 on Wine and Mesa's software OpenGL): 6 to 20 of the
// ~18,000 lit pixels differ at the usual views (61 where a cap is seen edge
// on: the reference draws the sides of triangles of zero area, which are
// never drawn here; up to 185 close up, where long, nearly coincident lines
// cross), against up to ~840 with the sides in the order a -> b, b -> c,
// c -> a, their last pixels drawn and the parameter from the snapped ends.
// Taking the parameter from the projection of the pixel centre onto the
// segment, or colours linear on screen, differs in thousands.
#include "raster/raster.h"

#include <algorithm>

namespace standin {
namespace raster {

namespace {

inline int64_t absolute(int64_t v) {
    return v < 0 ? -v : v;
}

inline uint32_t channelByte(double v) {
    if (!(v > 0.0)) {
        return 0;
    }
    if (v >= 255.0) {
        return 255;
    }
    return (uint32_t)(int)(v + 0.5);
}

// Whether point (px, py) lies in the diamond of pixel (i, j), with the edges
// and corners the line's major axis gives it.
bool inDiamond(int64_t px, int64_t py, int64_t i, int64_t j, bool yMajor) {
    const int64_t dx = px - i * kSubpixelOne;
    const int64_t dy = py - j * kSubpixelOne;
    const int64_t half = kSubpixelOne / 2;
    const int64_t sum = absolute(dx) + absolute(dy);
    if (sum < half) {
        return true;
    }
    if (sum > half) {
        return false;
    }
    // On the boundary: the lower edges and the bottom corner belong; the right
    // corner too for a y-major line.
    return dy > 0 || (yMajor && dx == half && dy == 0);
}

// The pixel whose diamond holds (px, py), if any.
bool diamondOf(int64_t px, int64_t py, bool yMajor, int64_t* i, int64_t* j) {
    const int64_t half = kSubpixelOne / 2;
    const int64_t ci = floorDiv(px + half, kSubpixelOne);
    const int64_t cj = floorDiv(py + half, kSubpixelOne);
    for (int64_t di = 0; di <= 1; ++di) {
        for (int64_t dj = 0; dj <= 1; ++dj) {
            if (inDiamond(px, py, ci - di, cj - dj, yMajor)) {
                *i = ci - di;
                *j = cj - dj;
                return true;
            }
        }
    }
    return false;
}

struct LineShader {
    const Target* target;
    ColorSummary* summary; // of the target's colour, where kept
    const State* state;
    const ScreenVertex* a;
    const ScreenVertex* b;
    uint32_t flat;
    double qa, qb; // 1/w at the ends, scaled so the larger is 1
    // The parameter along the major axis: t = (k - origin) * scale at
    // column (or row) k, from the end points before snapping.
    bool yMajor;
    double origin, scale;

    // The depth and colour (0xRRGGBB) at parameter t along a -> b.
    uint16_t depthAt(double t) const {
        return depthValue((float)(a->z + (b->z - (double)a->z) * t));
    }
    uint32_t colorAt(double t) const {
        if (state->flatShading) {
            return flat;
        }
        const double q = qa + (qb - qa) * t;
        const double r = (a->r * qa + (b->r * qb - a->r * qa) * t) / q;
        const double g = (a->g * qa + (b->g * qb - a->g * qa) * t) / q;
        const double bl = (a->b * qa + (b->b * qb - a->b * qa) * t) / q;
        return (channelByte(r) << 16) | (channelByte(g) << 8) | channelByte(bl);
    }

    // Writes the colour of pixel (i, j) and notes it.
    void write(int64_t i, int64_t j, uint32_t rgb) const {
        target->color[j * target->colorPitch + i] = 0xFF000000u | rgb;
        if (summary != nullptr) {
            summary->drawn[j].widen((int32_t)i, (int32_t)i + 1);
        }
        if (target->coverage != nullptr) {
            ++target->coverage[j * target->width + i];
        }
    }

    // Shades pixel (i, j) with the attributes at its parameter along a -> b.
    void pixel(int64_t i, int64_t j) const {
        if (i < 0 || j < 0 || i >= target->width || j >= target->height) {
            return;
        }
        double t = ((double)(yMajor ? j : i) - origin) * scale;
        t = std::min(1.0, std::max(0.0, t));
        if constexpr (kFragmentPaths) {
            if (target->fragments != nullptr) {
                record(i, j, t);
                return;
            }
        }
        if (state->depthTest) {
            const uint16_t incoming = depthAt(t);
            uint16_t& stored = target->depth[j * target->depthPitch + i];
            if (!depthTestPasses(state->depthFunc, incoming, stored)) {
                return;
            }
            if (state->depthWrite) {
                stored = incoming;
            }
        }
        write(i, j, colorAt(t));
    }

    // pixel's work for the inspector (Target::fragments): the fragment told
    // to the sink with the pixel before and after.
    void record(int64_t i, int64_t j, double t) const {
        Fragment f;
        f.x = (int32_t)i;
        f.y = (int32_t)j;
        f.depth = depthAt(t);
        uint16_t* stored =
            target->depth != nullptr ? &target->depth[j * target->depthPitch + i] : nullptr;
        f.storedDepth = stored != nullptr ? *stored : 0;
        f.depthTested = state->depthTest;
        f.passed = !state->depthTest || depthTestPasses(state->depthFunc, f.depth, *stored);
        f.color = 0xFF000000u | colorAt(t);
        f.before = target->color[j * target->colorPitch + i];
        if (f.passed) {
            if (state->depthTest && state->depthWrite) {
                *stored = f.depth;
            }
            write(i, j, f.color);
        }
        f.after = target->color[j * target->colorPitch + i];
        target->fragments->fragment(f);
    }
};

} // namespace

void drawLine(const Target& target, const State& state, const ScreenVertex& a,
              const ScreenVertex& b, uint32_t flatColor) {
    const int64_t dx = (int64_t)b.x - a.x;
    const int64_t dy = (int64_t)b.y - a.y;
    if (dx == 0 && dy == 0) {
        return;
    }
    const bool yMajor = absolute(dy) > absolute(dx);
    State lineState = state;
    if (!decideDepthOnceAndMarkSummary(target, a.z == b.z, depthValue(a.z), &lineState)) {
        return;
    }

    LineShader shader;
    shader.target = &target;
    shader.summary = colorSummaryOrMarkUnknown(target);
    shader.state = &lineState;
    shader.a = &a;
    shader.b = &b;
    shader.flat = flatColor & 0x00FFFFFFu;
    const double wMin = std::min((double)a.w, (double)b.w);
    shader.qa = wMin / a.w;
    shader.qb = wMin / b.w;
    shader.yMajor = yMajor;
    shader.origin = yMajor ? a.fy : a.fx;
    const double extent = yMajor ? (double)b.fy - a.fy : (double)b.fx - a.fx;
    // A segment shorter along its major axis before snapping than after
    // (both ends in one spot) shades from the snapped ends.
    if (extent != 0.0) {
        shader.scale = 1.0 / extent;
    } else {
        shader.origin = (yMajor ? a.y : a.x) / (double)kSubpixelOne;
        shader.scale = kSubpixelOne / (double)(yMajor ? dy : dx);
    }

    // Work in (u, v): u along the major axis, v across it.
    const int64_t u0 = yMajor ? a.y : a.x;
    const int64_t v0 = yMajor ? a.x : a.y;
    const int64_t u1 = yMajor ? b.y : b.x;
    int64_t du = yMajor ? dy : dx;
    int64_t dv = yMajor ? dx : dy;
    const int64_t majorLimit = yMajor ? target.height : target.width;
    auto toPixel = [yMajor](int64_t u, int64_t v, int64_t* i, int64_t* j) {
        *i = yMajor ? v : u;
        *j = yMajor ? u : v;
    };

    // The end diamonds: which pixels hold the end points.
    int64_t startI = 0, startJ = 0, endI = 0, endJ = 0;
    const bool startInside = diamondOf(a.x, a.y, yMajor, &startI, &startJ);
    const bool endInside = diamondOf(b.x, b.y, yMajor, &endI, &endJ);
    // A diamond is left unless it holds the last point.
    auto leaves = [&](int64_t i, int64_t j) {
        return state.lastPixel || !endInside || i != endI || j != endJ;
    };

    // Columns whose centre line the segment crosses, first point to last.
    const int64_t uMin = std::min(u0, u1);
    const int64_t uMax = std::max(u0, u1);
    int64_t kFirst = std::max<int64_t>(ceilDiv(uMin, kSubpixelOne), 0);
    int64_t kLast = std::min<int64_t>(floorDiv(uMax, kSubpixelOne), majorLimit - 1);
    // v(k) = v0 + (256 k - u0) dv / du; the pixel is ceil(v(k)/256 - 1/2).
    if (du < 0) {
        du = -du;
        dv = -dv;
    }
    bool startCrossed = false;
    bool endCrossed = false;
    const int64_t half = kSubpixelOne / 2;
    const int64_t count = kLast - kFirst + 1;
    const bool forward = u1 >= u0;
    for (int64_t n = 0; n < count; ++n) {
        const int64_t k = forward ? kFirst + n : kLast - n;
        const int64_t numerator = v0 * du + (k * kSubpixelOne - u0) * dv - half * du;
        const int64_t m = ceilDiv(numerator, kSubpixelOne * du);
        int64_t i, j;
        toPixel(k, m, &i, &j);
        startCrossed = startCrossed || (startInside && i == startI && j == startJ);
        endCrossed = endCrossed || (endInside && i == endI && j == endJ);
        if (leaves(i, j)) {
            shader.pixel(i, j);
        }
    }
    // A start diamond whose centre line lies behind the first point.
    if (startInside && !startCrossed && leaves(startI, startJ)) {
        shader.pixel(startI, startJ);
    }
    // An end diamond whose centre line lies beyond the last point.
    if (endInside && !endCrossed && state.lastPixel &&
        !(startInside && startI == endI && startJ == endJ)) {
        shader.pixel(endI, endJ);
    }
}

} // namespace raster
} // namespace standin
