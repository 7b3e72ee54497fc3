// Triangle set-up of the software device: the bounding box cut to the
// target, the choice of walk, the depth test decided once from the depth
// summary where it can be, and the planes of depth and colour; the walk
// (raster_walk.h) and the span function (raster_span.cpp) do the rest.
// Refuses nothing: a triangle that does not wind clockwise (doubleArea <= 0)
// or misses the target draws no pixel.
#include "d3d9/raster_span.h"
#include "d3d9/raster_walk.h"

#include <algorithm>
#include <cmath>

namespace standin {
namespace raster {

namespace {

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

// The planes of depth (unless constantDepth) and of Gouraud colours (unless
// flat shading) of the triangle a, b, c of twice the area `area`.
void setUpPlanes(const State& state, const ScreenVertex& a, const ScreenVertex& b,
                 const ScreenVertex& c, int64_t area, bool constantDepth, TriangleSetup* setup) {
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
            setup->z = planeOf(a.z, b.z, c.z, ax, ay, x1, y1, x2, y2, inverseDet);
        }
        if (!state.flatShading) {
            // Perspective-correct colours: colour/w and 1/w are linear on
            // screen. Each 1/w is scaled by the smallest w of the three, so
            // the largest is 1 and none overflows; the ratio colour =
            // (colour/w) / (1/w) is unchanged by the common scale.
            const double wMin = std::min({(double)a.w, (double)b.w, (double)c.w});
            const double qa = wMin / a.w, qb = wMin / b.w, qc = wMin / c.w;
            setup->q = planeOf(qa, qb, qc, ax, ay, x1, y1, x2, y2, inverseDet);
            setup->rq = planeOf(a.r * qa, b.r * qb, c.r * qc, ax, ay, x1, y1, x2, y2, inverseDet);
            setup->gq = planeOf(a.g * qa, b.g * qb, c.g * qc, ax, ay, x1, y1, x2, y2, inverseDet);
            setup->bq = planeOf(a.b * qa, b.b * qb, c.b * qc, ax, ay, x1, y1, x2, y2, inverseDet);
        }
    }
}

} // namespace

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

void fillTriangle(const Target& target, const State& state, const ScreenVertex& a,
                  const ScreenVertex& b, const ScreenVertex& c, uint32_t flatColor) {
    const int64_t area = doubleArea(a, b, c);
    if (area <= 0 || target.width <= 0 || target.height <= 0) {
        return;
    }
    // Bounding box in whole pixels (the pixel centres inside the vertices'
    // extremes: ceil and floor over 2^kSubpixelBits, as arithmetic shifts),
    // cut to the target.
    const int64_t boxMinX = -(-(int64_t)std::min({a.x, b.x, c.x}) >> kSubpixelBits);
    const int64_t boxMaxX = (int64_t)std::max({a.x, b.x, c.x}) >> kSubpixelBits;
    const int64_t minX = std::max<int64_t>(0, boxMinX);
    const int64_t maxX = std::min<int64_t>(target.width - 1, boxMaxX);
    const int64_t minY =
        std::max<int64_t>(0, -(-(int64_t)std::min({a.y, b.y, c.y}) >> kSubpixelBits));
    const int64_t maxY =
        std::min<int64_t>(target.height - 1, (int64_t)std::max({a.y, b.y, c.y}) >> kSubpixelBits);
    if (minX > maxX || minY > maxY) {
        return;
    }
    const bool small = (maxX - minX + 1) * (maxY - minY + 1) <= target.options.boxScanLimit;

    const bool constantDepth = a.z == b.z && a.z == c.z;
    const uint16_t oneDepth = constantDepth ? depth16(a.z) : 0;
    State rowState = state;
    if (!decideDepthOnce(target, constantDepth, oneDepth, &rowState)) {
        return;
    }
    ColorSummary* const summary = colorSummaryOf(target);
    // One colour, no depth test and no counts (the program's triangles):
    // no planes and no span function.
    const bool oneColor = state.flatShading && !rowState.depthTest && target.fragments == nullptr &&
                          target.coverage == nullptr;
    const uint32_t color = 0xFF000000u | (flatColor & 0x00FFFFFFu);
    TriangleSetup setup;
    if (!oneColor) {
        setup.flat = color;
        setup.depthWrite = state.depthWrite;
        setup.kernels = target.options.kernels;
        setup.constantDepth = oneDepth;
        setup.summary = summary;
        setup.depthTest = rowState.depthTest;
        setup.depthFunc = rowState.depthFunc;
        setUpPlanes(state, a, b, c, area, constantDepth, &setup);
    }
    if (small) {
        BoxWalk walk;
        walk.start(a, b, c, minX, maxX, minY, maxY);
        if (oneColor) {
            fillOneColor(target, summary, walk, color);
        } else {
            spanFunction<BoxWalk>(target, rowState, constantDepth)(target, setup, walk);
        }
    } else {
        RowWalk walk;
        walk.clampColumns = minX != boxMinX || maxX != boxMaxX;
        if (walk.start(a, b, c, minX, maxX, minY, maxY)) {
            if (oneColor) {
                fillOneColor(target, summary, walk, color);
            } else {
                spanFunction<RowWalk>(target, rowState, constantDepth)(target, setup, walk);
            }
        }
    }
}

} // namespace raster
} // namespace standin
