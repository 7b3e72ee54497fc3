// Triangle set-up of the software device: the bounding box cut to the
// target, the choice of walk, the depth test decided once from the depth
// summary where it can be, and the planes of depth and colour; the walk
// (walk.h) and the span function (span.cpp) do the rest.
// Refuses nothing: a triangle that does not wind clockwise (doubleArea <= 0)
// or misses the target draws no pixel.
#include "raster/span.h"
#include "raster/walk.h"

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

namespace {

// A polygon's pixel box: the pixel centres inside its corners' extremes
// (ceil and floor over 2^kSubpixelBits, as arithmetic shifts), cut to the
// target, and whether the cut narrowed its columns.
struct PixelBox {
    int64_t minX, maxX, minY, maxY;
    bool cutColumns;

    template <int kCorners>
    PixelBox(const Target& target, const int64_t (&xs)[kCorners], const int64_t (&ys)[kCorners]) {
        int64_t loX = xs[0], hiX = xs[0], loY = ys[0], hiY = ys[0];
        for (int k = 1; k < kCorners; ++k) {
            loX = std::min(loX, xs[k]);
            hiX = std::max(hiX, xs[k]);
            loY = std::min(loY, ys[k]);
            hiY = std::max(hiY, ys[k]);
        }
        const int64_t boxMinX = -(-loX >> kSubpixelBits);
        const int64_t boxMaxX = hiX >> kSubpixelBits;
        minX = std::max<int64_t>(0, boxMinX);
        maxX = std::min<int64_t>(target.width - 1, boxMaxX);
        minY = std::max<int64_t>(0, -(-loY >> kSubpixelBits));
        maxY = std::min<int64_t>(target.height - 1, hiY >> kSubpixelBits);
        cutColumns = minX != boxMinX || maxX != boxMaxX;
    }
    bool empty() const { return minX > maxX || minY > maxY; }
    // Small enough for the pixel-by-pixel walk.
    bool small(const Target& target) const {
        return (maxX - minX + 1) * (maxY - minY + 1) <= target.options.boxScanLimit;
    }
};

// The strictly convex polygon of kCorners snapped corners in clockwise order
// in one colour (0xFFRRGGBB), no depth test, no counts, no fragment sink.
template <int kCorners>
__attribute__((always_inline)) inline void
fillOneColorPolygon(const Target& target, ColorSummary* summary, const PixelBox& box,
                    const int64_t (&xs)[kCorners], const int64_t (&ys)[kCorners], uint32_t color) {
    if (box.small(target)) {
        BoxWalkOf<kCorners> walk;
        walk.startPolygon(xs, ys, box.minX, box.maxX, box.minY, box.maxY);
        fillOneColor(target, summary, walk, color);
        return;
    }
    RowWalk walk;
    walk.clampColumns = box.cutColumns;
    if (walk.startPolygon<kCorners>(xs, ys, box.minX, box.maxX, box.minY, box.maxY)) {
        fillOneColor(target, summary, walk, color);
    }
}

} // namespace

void fillTriangle(const Target& target, const State& state, const ScreenVertex& a,
                  const ScreenVertex& b, const ScreenVertex& c, uint32_t flatColor) {
    DrawSpans spans;
    fillTriangleWith(spans, target, state, a, b, c, flatColor);
}

void fillTriangleWith(DrawSpans& spans, const Target& target, const State& state,
                      const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                      uint32_t flatColor) {
    const int64_t area = doubleArea(a, b, c);
    if (area <= 0 || target.width <= 0 || target.height <= 0) {
        return;
    }
    const int64_t xs[3] = {a.x, b.x, c.x};
    const int64_t ys[3] = {a.y, b.y, c.y};
    const PixelBox box(target, xs, ys);
    if (box.empty()) {
        return;
    }

    const bool constantDepth = a.z == b.z && a.z == c.z;
    const uint16_t oneDepth = constantDepth ? depth16(a.z) : 0;
    State rowState = state;
    if (!decideDepthOnceAndMarkSummary(target, constantDepth, oneDepth, &rowState)) {
        return;
    }
    ColorSummary* const summary = colorSummaryOrMarkUnknown(target);
    const uint32_t color = 0xFF000000u | (flatColor & 0x00FFFFFFu);
    // One colour, no depth test and no counts (the program's triangles):
    // no planes and no span function.
    if (state.flatShading && !rowState.depthTest && target.fragments == nullptr &&
        target.coverage == nullptr) {
        fillOneColorPolygon(target, summary, box, xs, ys, color);
        return;
    }
    TriangleSetup setup;
    setup.flat = color;
    setup.depthWrite = state.depthWrite;
    setup.level = target.options.level;
    setup.constantDepth = oneDepth;
    setup.summary = summary;
    setup.depthTest = rowState.depthTest;
    setup.depthFunc = rowState.depthFunc;
    setUpPlanes(state, a, b, c, area, constantDepth, &setup);
    if (box.small(target)) {
        BoxWalk walk;
        walk.start(a, b, c, box.minX, box.maxX, box.minY, box.maxY);
        spans.box.forTriangle(target, state, rowState.depthTest, constantDepth)(target, setup,
                                                                                walk);
    } else {
        RowWalk walk;
        walk.clampColumns = box.cutColumns;
        if (walk.start(a, b, c, box.minX, box.maxX, box.minY, box.maxY)) {
            spans.rows.forTriangle(target, state, rowState.depthTest, constantDepth)(target, setup,
                                                                                     walk);
        }
    }
}

namespace {

// A corner's snapped position as one 64-bit key (x in the low half, y in the
// high half): two corners are at one place exactly when their keys are equal.
inline uint64_t cornerKey(const ScreenVertex& v) {
    return (uint64_t)(uint32_t)v.x | (uint64_t)(uint32_t)v.y << 32;
}
inline int64_t keyX(uint64_t key) {
    return (int32_t)(uint32_t)key;
}
inline int64_t keyY(uint64_t key) {
    return (int32_t)(uint32_t)(key >> 32);
}

} // namespace

void TriangleFill::begin(const Target& target, const State& state) {
    target_ = &target;
    state_ = &state;
    held_.present = false;
    pairing_ = state.flatShading && target.fragments == nullptr && target.coverage == nullptr &&
               target.width > 0 && target.height > 0;
    summary_ = pairing_ ? colorSummaryOrMarkUnknown(target) : nullptr;
    depthSummary_ = pairing_ && state.depthTest ? depthSummaryOrMarkUnknown(target) : nullptr;
    noDepthTest_ = !state.depthTest;
    passingDepth_.known = false;
    spans_ = DrawSpans();
}

// Whether the triangle a, b, c, with the state's depth test on, needs none:
// one depth throughout that passes everywhere and changes no depth value, as
// decideDepthOnceAndMarkSummary decides it from the depth summary taken once a draw.
inline bool TriangleFill::depthOff(const ScreenVertex& a, const ScreenVertex& b,
                                   const ScreenVertex& c) {
    if (!(a.z == b.z && a.z == c.z)) {
        return false;
    }
    if (passingDepth_.known && a.z == passingDepth_.z) {
        return true; // decided for an earlier triangle, the summary unchanged since
    }
    if (depthSummary_ == nullptr || !depthSummary_->uniform) {
        return false;
    }
    const uint16_t incoming = depth16(a.z);
    const uint16_t stored = depthSummary_->value;
    if (!depthTestPasses(state_->depthFunc, incoming, stored) ||
        !keepsEveryDepth(*state_, incoming, stored)) {
        return false;
    }
    passingDepth_ = PassingDepth{true, a.z};
    return true;
}

void TriangleFill::triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                            uint32_t flatColor) {
    if (!pairing_) {
        fillTriangleWith(spans_, *target_, *state_, a, b, c, flatColor);
        return;
    }
    if (doubleArea(a, b, c) <= 0) {
        return; // draws nothing
    }
    // Only a triangle without a depth test pairs: no test at all, or one
    // decided once for the whole triangle from the depth summary.
    if (!noDepthTest_ && !depthOff(a, b, c)) {
        fillWithDepthTest(a, b, c, flatColor);
        return;
    }
    const uint32_t color = 0xFF000000u | (flatColor & 0x00FFFFFFu);
    if (held_.present) {
        pairOrHold(cornerKey(a), cornerKey(b), cornerKey(c), color);
        return;
    }
    held_ = HeldTriangle{true, {cornerKey(a), cornerKey(b), cornerKey(c)}, color};
}

void TriangleFill::fillWithDepthTest(const ScreenVertex& a, const ScreenVertex& b,
                                     const ScreenVertex& c, uint32_t flatColor) {
    finish();
    // Its fill may write depths and so change the summary.
    passingDepth_.known = false;
    fillTriangleWith(spans_, *target_, *state_, a, b, c, flatColor);
}

void TriangleFill::pairOrHold(uint64_t a, uint64_t b, uint64_t c, uint32_t color) {
    const uint64_t next[3] = {a, b, c};
    if (held_.color == color && pairs(next)) {
        held_.present = false;
        return;
    }
    finish();
    held_ = HeldTriangle{true, {a, b, c}, color};
}

void TriangleFill::finish() {
    if (!held_.present) {
        return;
    }
    held_.present = false;
    const uint64_t* v = held_.corners;
    const int64_t xs[3] = {keyX(v[0]), keyX(v[1]), keyX(v[2])};
    const int64_t ys[3] = {keyY(v[0]), keyY(v[1]), keyY(v[2])};
    const PixelBox box(*target_, xs, ys);
    if (!box.empty()) {
        fillOneColorPolygon(*target_, summary_, box, xs, ys, held_.color);
    }
}

bool TriangleFill::fillConvexQuadrilateral(int64_t tx, int64_t ty, int64_t px, int64_t py,
                                           int64_t sx, int64_t sy, int64_t qx, int64_t qy,
                                           uint32_t color) {
    const int64_t xs[4] = {tx, px, sx, qx};
    const int64_t ys[4] = {ty, py, sy, qy};
    ++pairsFilled_;
    const PixelBox box(*target_, xs, ys);
    if (!box.empty()) {
        fillOneColorPolygon(*target_, summary_, box, xs, ys, color);
    }
    return true;
}

inline bool TriangleFill::fillQuadrilateral(int64_t tx, int64_t ty, int64_t px, int64_t py,
                                            int64_t sx, int64_t sy, int64_t qx, int64_t qy,
                                            int64_t area, uint32_t color) {
    // Strictly convex at s (p, s, q) and at t (q, t, p), the two triangles
    // on the other diagonal, whose doubleAreas also sum to the
    // quadrilateral's.
    const int64_t atS = doubleArea(px, py, sx, sy, qx, qy);
    if (atS <= 0 || area - atS <= 0) {
        return false;
    }
    return fillConvexQuadrilateral(tx, ty, px, py, sx, sy, qx, qy, color);
}

// The held triangle A and the new one B (its corners' keys `next`), both
// clockwise and of one colour: when they share an edge (s -> t in A is
// t -> s in B) and A's third corner p and B's q make t, p, s, q a strictly
// convex quadrilateral, fills it and returns true. Its pixels are exactly
// those of A and B: the top-left rule takes a sample on an edge as it would
// take the sample moved by (e, e^2) for a vanishing e > 0 (an edge function
// zero there grows by -dy e + dx e^2, positive exactly on a left or top
// edge), and that moved point is never on the diagonal (no edge of
// whole-number slope runs along (1, e)), so it is inside the quadrilateral
// exactly when it is inside A or B. Two clockwise triangles share at most
// one edge this way.
bool TriangleFill::pairs(const uint64_t (&next)[3]) {
    const uint64_t* held = held_.corners;
    // A strip's two triangles share the held one's edge from its second
    // corner: tried first.
    for (const int k : {1, 2, 0}) {
        const uint64_t s = held[k];
        const uint64_t t = held[k == 2 ? 0 : k + 1];
        for (int m = 0; m < 3; ++m) {
            if (next[m] != t || next[m == 2 ? 0 : m + 1] != s) {
                continue;
            }
            const uint64_t p = held[k == 0 ? 2 : k - 1];
            const uint64_t q = next[m == 0 ? 2 : m - 1];
            const int64_t tx = keyX(t), ty = keyY(t), px = keyX(p), py = keyY(p);
            const int64_t sx = keyX(s), sy = keyY(s), qx = keyX(q), qy = keyY(q);
            const int64_t area =
                doubleArea(sx, sy, tx, ty, px, py) + doubleArea(tx, ty, sx, sy, qx, qy);
            return fillQuadrilateral(tx, ty, px, py, sx, sy, qx, qy, area, held_.color);
        }
    }
    return false;
}

// The two triangles as pairs() takes them, known to share s - t: they pair
// when of one colour, with no depth test (none at all, or one depth at all
// four corners that depthOff lets pass) and strictly convex together.
// (Not given to triangle() here: the caller's order of corners is kept
// where they are filled one by one, since the planes of a triangle filled
// with its depth test are built from its first corner.)
bool TriangleFill::pair(const ScreenVertex& t, const ScreenVertex& p, const ScreenVertex& s,
                        const ScreenVertex& q, int64_t area, uint32_t colorA, uint32_t colorB) {
    if (!pairing_ || ((colorA ^ colorB) & 0x00FFFFFFu) != 0 ||
        !(noDepthTest_ || (q.z == s.z && depthOff(s, t, p)))) {
        return false;
    }
    finish();
    return fillQuadrilateral(t.x, t.y, p.x, p.y, s.x, s.y, q.x, q.y, area,
                             0xFF000000u | (colorA & 0x00FFFFFFu));
}

} // namespace raster
} // namespace standin
