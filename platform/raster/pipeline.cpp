// The vertex transform, primitive assembly, clipping and culling: from the
// draw's vertices to clip space, and from clip-space vertices to the
// triangles of triangle.cpp and the lines of line.cpp. See raster.h for the
// order of work, and transform_lanes.h for the transform's lanes. Where AVX
// does the transform, eight vertices at a time, the screen positions of a
// draw whose every vertex lands on the target are made with it, from the
// values already in registers, and the draw takes them instead of loading
// its vertices again.
//
// Clip volume (Direct3D 9): -w <= x <= w, -w <= y <= w, 0 < z <= w. For x and
// y the planes used are those of the guard band (|x| <= gx * w, |y| <= gy * w,
// a band of kGuardBandPixels around the target) because the pixel loops stop
// at the target's edges anyway: a triangle inside the band is rasterized from
// its own snapped vertices, which gives the same pixels as cutting it at the
// target's edges would in exact arithmetic, and no rounding of cut points.
// Near and far are the planes z = 0 and z = w.
//
// A projection with a near distance of 0 makes z = w for every vertex, so the
// near plane is the plane w = 0. A triangle crossing it is cut there (each
// new vertex has w = z, both near 0), and then by the guard-band planes, which
// no point with w near 0 passes unless x and y are near 0 too; what is left
// has w > 0 at every vertex. A polygon that still has a vertex with w <= 0 is
// one whose plane passes through the eye (it covers no area on screen) and is
// dropped. Every projected coordinate is checked to be finite and inside the
// band before it is converted to an integer.
#include "raster/raster.h"
#include "raster/transform_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace standin {
namespace raster {

namespace {

// Outcode bits: which plane a vertex is outside of.
enum : uint32_t {
    kOutNear = 1u << 0,   // not 0 < z
    kOutFar = 1u << 1,    // not z <= w
    kOutLeft = 1u << 2,   // x < -gx * w
    kOutRight = 1u << 3,  // x > gx * w
    kOutTop = 1u << 4,    // y > gy * w
    kOutBottom = 1u << 5, // y < -gy * w
    kNotFinite = 1u << 6, // a coordinate is NaN or infinite
};
constexpr int kPlaneCount = 6;

Viewport viewportOf(const Target& target) {
    Viewport v;
    v.halfW = target.width * 0.5;
    v.halfH = target.height * 0.5;
    v.guardX = target.width > 0 ? 1.0 + kGuardBandPixels / v.halfW : 1.0;
    v.guardY = target.height > 0 ? 1.0 + kGuardBandPixels / v.halfH : 1.0;
    v.fHalfW = (float)v.halfW;
    v.fHalfH = (float)v.halfH;
    v.limit = (float)kGuardBandPixels + 2.0f * std::max(v.fHalfW, v.fHalfH) + 1.0f;
    return v;
}

// gx and gy are the band's factors as floats, widened: a float times a
// float is exact in double, so the band's planes do not round the tests.
inline uint32_t outcodeOf(const ClipVertex& v, double gx, double gy) {
    // x - x is 0 for a finite x and NaN for an infinite or NaN one; the sum
    // of the four is 0 only when all four coordinates are finite.
    const float finite = (v.x - v.x) + (v.y - v.y) + (v.z - v.z) + (v.w - v.w);
    if (!(finite == 0.0f)) {
        return kNotFinite;
    }
    const double w = v.w, x = v.x, y = v.y;
    const double bx = gx * w;
    const double by = gy * w;
    return (!(v.z > 0.0f) ? kOutNear : 0u) | (!(v.z <= v.w) ? kOutFar : 0u) |
           (x < -bx ? kOutLeft : 0u) | (x > bx ? kOutRight : 0u) | (y > by ? kOutTop : 0u) |
           (y < -by ? kOutBottom : 0u);
}

void channels(D3DCOLOR color, float* r, float* g, float* b) {
    *r = (float)((color >> 16) & 0xFF);
    *g = (float)((color >> 8) & 0xFF);
    *b = (float)(color & 0xFF);
}

// Target mapping: x_screen = (x/w + 1) * W/2, y_screen = (1 - y/w) * H/2,
// computed as x/w * W/2 + W/2 and -(y/w) * H/2 + H/2 like a viewport
// transform, then snapped to the subpixel grid (round to nearest). Returns
// false when the result is not finite or leaves the guard band.
bool toScreen(double x, double y, double z, double w, double halfW, double halfH,
              ScreenVertex* out) {
    const double sx = x / w * halfW + halfW;
    const double sy = -(y / w) * halfH + halfH;
    const double sz = z / w;
    const double limitLow = -kGuardBandPixels - 1.0;
    if (!(sx >= limitLow && sx <= 2.0 * halfW + kGuardBandPixels + 1.0 && sy >= limitLow &&
          sy <= 2.0 * halfH + kGuardBandPixels + 1.0 && std::isfinite(sz))) {
        return false;
    }
    out->x = (int32_t)std::lround(sx * kSubpixelOne);
    out->y = (int32_t)std::lround(sy * kSubpixelOne);
    out->fx = (float)sx;
    out->fy = (float)sy;
    out->z = (float)sz;
    out->w = (float)w;
    return out->w > 0.0f;
}

// A vertex of a polygon being clipped.
struct PolyVertex {
    double x, y, z, w;
    double r, g, b;
    bool edge; // the edge from this vertex to the next is part of the triangle's
    int side;  // and if so, which: 0 for a -> b, 1 for b -> c, 2 for c -> a
};

// Wireframe draws a triangle's sides in this order, c -> a first; where two
// sides share pixels the later one shows (see line.cpp).
constexpr int kWireframeSides[3] = {2, 0, 1};

double planeDistance(const PolyVertex& v, int plane, double gx, double gy) {
    switch (plane) {
    case 0:
        return v.z; // near
    case 1:
        return v.w - v.z; // far
    case 2:
        return v.x + gx * v.w; // left
    case 3:
        return gx * v.w - v.x; // right
    case 4:
        return gy * v.w - v.y; // top
    default:
        return v.y + gy * v.w; // bottom
    }
}

// Inside the near plane is strictly 0 < z; every other plane includes itself.
inline bool insidePlane(double distance, int plane) {
    return plane == 0 ? distance > 0.0 : distance >= 0.0;
}

// The point where edge inside -> outside meets the plane. Always computed
// from the inside end so a shared edge gives the same point to both sides.
PolyVertex cut(const PolyVertex& in, double dIn, const PolyVertex& out, double dOut) {
    const double t = dIn / (dIn - dOut); // dIn >= 0 > dOut or dIn > 0 >= dOut
    PolyVertex p;
    p.x = in.x + (out.x - in.x) * t;
    p.y = in.y + (out.y - in.y) * t;
    p.z = in.z + (out.z - in.z) * t;
    p.w = in.w + (out.w - in.w) * t;
    p.r = in.r + (out.r - in.r) * t;
    p.g = in.g + (out.g - in.g) * t;
    p.b = in.b + (out.b - in.b) * t;
    p.edge = false;
    p.side = -1;
    return p;
}

constexpr int kMaxPolygon = 3 + kPlaneCount;

// Sutherland-Hodgman against one plane. Returns the new vertex count.
int clipPolygon(const PolyVertex* in, int count, PolyVertex* out, int plane, double gx, double gy) {
    int n = 0;
    for (int k = 0; k < count; ++k) {
        const PolyVertex& cur = in[k];
        const PolyVertex& next = in[(k + 1) % count];
        const double dCur = planeDistance(cur, plane, gx, gy);
        const double dNext = planeDistance(next, plane, gx, gy);
        const bool curIn = insidePlane(dCur, plane);
        const bool nextIn = insidePlane(dNext, plane);
        if (curIn) {
            out[n++] = cur;
        }
        if (curIn != nextIn) {
            PolyVertex p = curIn ? cut(cur, dCur, next, dNext) : cut(next, dNext, cur, dCur);
            // Leaving: the new edge runs along the plane. Entering: the rest
            // of the original edge.
            p.edge = curIn ? false : cur.edge;
            p.side = curIn ? -1 : cur.side;
            out[n++] = p;
        }
    }
    return n;
}

bool culledByMode(D3DCULL mode, int64_t area) {
    // Positive area: clockwise on screen.
    return (mode == D3DCULL_CW && area > 0) || (mode == D3DCULL_CCW && area < 0);
}

// One side of a triangle in wireframe: a line without its last pixel, which
// the next side starts from. D3DRS_LASTPIXEL speaks of line primitives; the
// reference leaves the last pixel of a side out whatever its value.
void drawEdge(const Target& target, const State& state, const ScreenVertex& a,
              const ScreenVertex& b, uint32_t flatColor) {
    State edgeState = state;
    edgeState.lastPixel = false;
    drawLine(target, edgeState, a, b, flatColor);
}

// The set-up of a triangle whose corners are all inside the clip volume:
// its winding from the area on the snapped grid, culling, then its sides or
// its fill.
// cullMode and wireframe are the state's, which the caller reads once a draw.
// area: doubleArea(a, b, c).
inline void insideTriangleOfArea(const Target& target, const State& state, TriangleFill& fill,
                                 D3DCULL cullMode, bool wireframe, const ScreenVertex& a,
                                 const ScreenVertex& b, const ScreenVertex& c, int64_t area,
                                 uint32_t flatColor, Counts* counts) {
    if (area == 0 || culledByMode(cullMode, area)) {
        ++counts->culled;
        return;
    }
    ++counts->drawn;
    if (wireframe) {
        const ScreenVertex* corner[3] = {&a, &b, &c};
        for (int side : kWireframeSides) {
            drawEdge(target, state, *corner[side], *corner[(side + 1) % 3], flatColor);
        }
    } else if (area > 0) {
        fill.triangle(a, b, c, flatColor);
    } else {
        fill.triangle(a, c, b, flatColor);
    }
}
inline void insideTriangle(const Target& target, const State& state, TriangleFill& fill,
                           D3DCULL cullMode, bool wireframe, const ScreenVertex& a,
                           const ScreenVertex& b, const ScreenVertex& c, uint32_t flatColor,
                           Counts* counts) {
    insideTriangleOfArea(target, state, fill, cullMode, wireframe, a, b, c, doubleArea(a, b, c),
                         flatColor, counts);
}

// The vertices of triangle t of a list, a strip or a fan.
template <D3DPRIMITIVETYPE kType>
inline void corners(uint32_t t, uint32_t* ia, uint32_t* ib, uint32_t* ic) {
    if constexpr (kType == D3DPT_TRIANGLELIST) {
        *ia = 3 * t;
        *ib = 3 * t + 1;
        *ic = 3 * t + 2;
    } else if constexpr (kType == D3DPT_TRIANGLESTRIP) {
        // Every second triangle of a strip is taken in reverse order so
        // all of them wind alike; the first vertex stays first.
        *ia = t;
        *ib = (t & 1) ? t + 2 : t + 1;
        *ic = (t & 1) ? t + 1 : t + 2;
    } else {
        // Direct3D 9 takes fan triangle t as v[t+1], v[t+2], v[0]: the
        // same winding as v[0], v[t+1], v[t+2], with v[t+1] first.
        *ia = t + 1;
        *ib = t + 2;
        *ic = 0;
    }
}

// How many of the first primitiveCount triangles have every vertex among
// vertexCount (the device checks counts; this never reads past them).
template <D3DPRIMITIVETYPE kType>
uint32_t completeTriangles(size_t vertexCount, uint32_t primitiveCount) {
    const size_t whole =
        kType == D3DPT_TRIANGLELIST ? vertexCount / 3 : (vertexCount < 2 ? 0 : vertexCount - 2);
    return (uint32_t)std::min<size_t>(whole, primitiveCount);
}

// The triangles 0 to count of a draw whose vertices are all inside (their
// screen positions in prepared[k].screen), culled by kCull. Strips go two
// triangles a step, an even one and an odd one, so that which of the two a
// triangle is needs no test.
template <D3DPRIMITIVETYPE kType, D3DCULL kCull, typename Prepared>
void insideTriangles(const Target& target, const State& state, TriangleFill& fill, bool wireframe,
                     const ClipVertex* vertices, const Prepared* prepared, uint32_t count,
                     Counts* counts) {
    const auto inside = [&](uint32_t t) {
        uint32_t ia, ib, ic;
        corners<kType>(t, &ia, &ib, &ic);
        insideTriangle(target, state, fill, kCull, wireframe, prepared[ia].screen,
                       prepared[ib].screen, prepared[ic].screen, vertices[ia].color, counts);
    };
    uint32_t t = 0;
    if constexpr (kType == D3DPT_TRIANGLESTRIP) {
        // Filled (not in wireframe), triangles 2i (v0, v1, v2) and 2i + 1
        // (v1, v3, v2) share the edge v1 - v2 and wind alike: when both are
        // drawn they are offered to the fill as one pair (clockwise: v2, v0,
        // v1, v3 round the quadrilateral; counter-clockwise, filled turned
        // round: v1, v0, v2, v3), and otherwise go to it one by one.
        for (uint32_t pair = 0; pair < (wireframe ? 0 : count / 2); ++pair) {
            const uint32_t i = 2 * pair;
            const ScreenVertex& v0 = prepared[i].screen;
            const ScreenVertex& v1 = prepared[i + 1].screen;
            const ScreenVertex& v2 = prepared[i + 2].screen;
            const ScreenVertex& v3 = prepared[i + 3].screen;
            const uint32_t colorA = vertices[i].color, colorB = vertices[i + 1].color;
            const int64_t areaA = doubleArea(v0, v1, v2);
            const int64_t areaB = doubleArea(v1, v3, v2);
            if (areaA != 0 && !culledByMode(kCull, areaA) && areaB != 0 &&
                !culledByMode(kCull, areaB) && (areaA > 0) == (areaB > 0) &&
                (areaA > 0 ? fill.pair(v2, v0, v1, v3, areaA + areaB, colorA, colorB)
                           : fill.pair(v1, v0, v2, v3, -(areaA + areaB), colorA, colorB))) {
                counts->drawn += 2;
                continue;
            }
            insideTriangleOfArea(target, state, fill, kCull, false, v0, v1, v2, areaA, colorA,
                                 counts);
            insideTriangleOfArea(target, state, fill, kCull, false, v1, v3, v2, areaB, colorB,
                                 counts);
        }
        t = wireframe ? 0 : count & ~1u;
    }
    for (; t < count; ++t) {
        inside(t);
    }
}

} // namespace

void Pipeline::draw(const Target& target, const State& state, const TransformedDraw& vertices,
                    D3DPRIMITIVETYPE type, uint32_t primitiveCount, Counts* counts) {
    fill_.begin(target, state);
    switch (type) {
    case D3DPT_TRIANGLELIST:
        assemble<D3DPT_TRIANGLELIST>(target, state, vertices, primitiveCount, counts);
        break;
    case D3DPT_TRIANGLESTRIP:
        assemble<D3DPT_TRIANGLESTRIP>(target, state, vertices, primitiveCount, counts);
        break;
    case D3DPT_TRIANGLEFAN:
        assemble<D3DPT_TRIANGLEFAN>(target, state, vertices, primitiveCount, counts);
        break;
    default:
        break;
    }
    fill_.finish();
}

bool Pipeline::lanesHold(const D3DMATRIX& worldView, const D3DMATRIX& projection) const {
    return sameMatrixBits(lanesWorldView_, worldView, lanesProjection_, projection);
}

void Pipeline::lanesOf(const D3DMATRIX& worldView, const D3DMATRIX& projection) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            std::fill_n(matrixLanes_[4 * r + c], 8, worldView.m[r][c]);
            std::fill_n(matrixLanes_[16 + 4 * r + c], 8, projection.m[r][c]);
        }
    }
    lanesWorldView_ = worldView;
    lanesProjection_ = projection;
}

TransformedDraw Pipeline::transform(const Target& target, const uint8_t* bytes, size_t count,
                                    const D3DMATRIX& worldView, const D3DMATRIX& projection,
                                    ClipVertex* out) {
    const uint64_t number = ++transforms_;
    heldScreenOf_ = 0;
    if (count >= 8 && transformEightsAllowed(target.options.level)) {
        if (prepared_.size() < count) {
            prepared_.resize(count);
        }
        if (!lanesHold(worldView, projection)) {
            lanesOf(worldView, projection);
        }
        const Viewport view = viewportOf(target);
        if (transformEights(bytes, count, matrixLanes_, view, out, prepared_.data())) {
            guardX_ = view.guardX;
            guardY_ = view.guardY;
            heldScreenOf_ = number;
            return TransformedDraw{out, count, number};
        }
        return TransformedDraw{out, count, 0};
    }
    // The four columns side by side (one lane each): every lane does the
    // scalar sums in the same order, eye = ((x * m0 + y * m1) + z * m2) + m3
    // and clip = ((e0 * p0 + e1 * p1) + e2 * p2) + e3 * p3, so the results
    // are those of one column at a time.
    Float4 m[4], p[4];
    for (int r = 0; r < 4; ++r) {
        std::memcpy(&m[r], worldView.m[r], sizeof(Float4));
        std::memcpy(&p[r], projection.m[r], sizeof(Float4));
    }
    for (size_t k = 0; k < count; ++k) {
        // x, y, z and the colour's bits, loaded at once.
        Float4 in;
        std::memcpy(&in, bytes + k * sizeof(in), sizeof(in));
        const Float4 x = __builtin_shufflevector(in, in, 0, 0, 0, 0);
        const Float4 y = __builtin_shufflevector(in, in, 1, 1, 1, 1);
        const Float4 z = __builtin_shufflevector(in, in, 2, 2, 2, 2);
        const Float4 eye = x * m[0] + y * m[1] + z * m[2] + m[3];
        const Float4 clip = eye[0] * p[0] + eye[1] * p[1] + eye[2] * p[2] + eye[3] * p[3];
        ClipVertex& v = out[k];
        std::memcpy(&v, &clip, sizeof(clip)); // x, y, z, w
        std::memcpy(&v.color, bytes + k * sizeof(in) + 12, sizeof(v.color));
    }
    return TransformedDraw{out, count, 0};
}

uint32_t Pipeline::prepare(const Target& target, const TransformedDraw& draw) {
    // Made by the transform that made the vertices and still held, every
    // vertex on the target (the guard band's factors set there).
    if (draw.made != 0 && draw.made == heldScreenOf_) {
        return 0;
    }
    heldScreenOf_ = 0; // prepared_ gets this draw's own
    const ClipVertex* const vertices = draw.vertices;
    const size_t vertexCount = draw.count;
    const Viewport view = viewportOf(target);
    guardX_ = view.guardX;
    guardY_ = view.guardY;
    const double bandX = (float)guardX_;
    const double bandY = (float)guardY_;

    if (prepared_.size() < vertexCount) {
        prepared_.resize(vertexCount);
    }
    Prepared* prepared = prepared_.data();
    // Four vertices, vertices[index[i]] for each bit i of `valid`: their
    // outcodes and, for those inside, their screen positions. Returns their
    // outcodes or-ed together. (Inlined twice: for whole groups of four,
    // where most vertices are on the target and all four lanes are written
    // at once, and for the last, shorter group.)
    const auto group = [&](const size_t index[4], unsigned valid) __attribute__((always_inline))
                           ->uint32_t {
        const Quad q = loadQuad(vertices, index);
        const unsigned onTargetLanes = onTarget(q) & valid;
        if (onTargetLanes == valid) {
            projectInside(q, vertices, index, view, valid, prepared);
            return 0;
        }
        // Any other vertex gets the full outcode.
        uint32_t any = 0;
        unsigned inside = 0;
        for (int i = 0; i < 4; ++i) {
            if ((valid & (1u << i)) != 0) {
                const uint32_t outcode = (onTargetLanes & (1u << i)) != 0
                                             ? 0u
                                             : outcodeOf(vertices[index[i]], bandX, bandY);
                if (outcode != 0) {
                    prepared[index[i]].outcode = outcode; // projectInside writes the 0s
                }
                any |= outcode;
                inside |= outcode == 0 ? 1u << i : 0u;
            }
        }
        projectInside(q, vertices, index, view, inside, prepared);
        return any;
    };
    uint32_t anyOutside = 0;
    size_t k = 0;
    for (; k + 4 <= vertexCount; k += 4) {
        const size_t index[4] = {k, k + 1, k + 2, k + 3};
        anyOutside |= group(index, 0xFu);
    }
    if (k < vertexCount) {
        // The last vertex again in the lanes past the end (not written).
        const size_t last = vertexCount - 1;
        const size_t index[4] = {k, std::min(k + 1, last), std::min(k + 2, last),
                                 std::min(k + 3, last)};
        anyOutside |= group(index, (1u << (vertexCount - k)) - 1);
    }
    return anyOutside;
}

template <D3DPRIMITIVETYPE kType>
void Pipeline::assemble(const Target& target, const State& state, const TransformedDraw& draw,
                        uint32_t primitiveCount, Counts* counts) {
    const ClipVertex* const vertices = draw.vertices;
    const uint32_t count = completeTriangles<kType>(draw.count, primitiveCount);
    // The whole draw is tested first: when every vertex is inside, no
    // triangle needs its outcodes looked at.
    const bool allInside = prepare(target, draw) == 0;
    const Prepared* prepared = prepared_.data();
    // Read once for the whole draw, not again after every triangle's call.
    FragmentSink* const fragments = target.fragments;
    const D3DCULL cullMode = state.cullMode;
    const bool wireframe = state.wireframe;
    if (allInside && fragments == nullptr) {
        // The program's usual draw: every triangle goes straight to its
        // set-up, with the draw's cull mode a constant.
        Counts local;
        switch (cullMode) {
        case D3DCULL_CW:
            insideTriangles<kType, D3DCULL_CW>(target, state, fill_, wireframe, vertices, prepared,
                                               count, &local);
            break;
        case D3DCULL_CCW:
            insideTriangles<kType, D3DCULL_CCW>(target, state, fill_, wireframe, vertices, prepared,
                                                count, &local);
            break;
        default:
            insideTriangles<kType, D3DCULL_NONE>(target, state, fill_, wireframe, vertices,
                                                 prepared, count, &local);
            break;
        }
        counts->culled += local.culled;
        counts->clipped += local.clipped;
        counts->drawn += local.drawn;
        return;
    }
    for (uint32_t t = 0; t < count; ++t) {
        uint32_t ia, ib, ic;
        corners<kType>(t, &ia, &ib, &ic);
        if (fragments != nullptr) {
            fragments->primitive = t;
        }
        if (allInside) {
            insideTriangle(target, state, fill_, cullMode, wireframe, prepared[ia].screen,
                           prepared[ib].screen, prepared[ic].screen, vertices[ia].color, counts);
        } else {
            triangle(target, state, vertices, ia, ib, ic, counts);
        }
    }
}

void Pipeline::triangle(const Target& target, const State& state, const ClipVertex* v, uint32_t ia,
                        uint32_t ib, uint32_t ic, Counts* counts) {
    const Prepared& a = prepared_[ia];
    const Prepared& b = prepared_[ib];
    const Prepared& c = prepared_[ic];
    const uint32_t flatColor = v[ia].color;
    const uint32_t any = a.outcode | b.outcode | c.outcode;
    const uint32_t all = a.outcode & b.outcode & c.outcode;
    if ((any & kNotFinite) != 0 || all != 0) {
        ++counts->clipped;
        return;
    }
    if (any != 0) {
        clippedTriangle(target, state, v, ia, ib, ic, any, flatColor, counts);
        return;
    }
    insideTriangle(target, state, fill_, state.cullMode, state.wireframe, a.screen, b.screen,
                   c.screen, flatColor, counts);
}

void Pipeline::clippedTriangle(const Target& target, const State& state, const ClipVertex* v,
                               uint32_t ia, uint32_t ib, uint32_t ic, uint32_t planes,
                               uint32_t flatColor, Counts* counts) {
    PolyVertex bufferA[kMaxPolygon];
    PolyVertex bufferB[kMaxPolygon];
    const uint32_t index[3] = {ia, ib, ic};
    for (int k = 0; k < 3; ++k) {
        const ClipVertex& s = v[index[k]];
        PolyVertex& p = bufferA[k];
        p.x = s.x;
        p.y = s.y;
        p.z = s.z;
        p.w = s.w;
        float r, g, b;
        channels(s.color, &r, &g, &b);
        p.r = r;
        p.g = g;
        p.b = b;
        p.edge = true;
        p.side = k;
    }
    PolyVertex* in = bufferA;
    PolyVertex* out = bufferB;
    int count = 3;
    for (int plane = 0; plane < kPlaneCount && count > 0; ++plane) {
        if ((planes & (1u << plane)) == 0) {
            continue;
        }
        count = clipPolygon(in, count, out, plane, guardX_, guardY_);
        std::swap(in, out);
    }
    if (count < 3) {
        ++counts->clipped;
        return;
    }

    const double halfW = target.width * 0.5;
    const double halfH = target.height * 0.5;
    ScreenVertex screen[kMaxPolygon];
    for (int k = 0; k < count; ++k) {
        const PolyVertex& p = in[k];
        if (!(p.w > 0.0) || !toScreen(p.x, p.y, p.z, p.w, halfW, halfH, &screen[k])) {
            ++counts->clipped; // the plane passes through the eye: no area
            return;
        }
        screen[k].r = (float)p.r;
        screen[k].g = (float)p.g;
        screen[k].b = (float)p.b;
    }

    // The winding of what is left, from its area on the snapped grid.
    int64_t area = 0;
    for (int k = 1; k + 1 < count; ++k) {
        area += doubleArea(screen[0], screen[k], screen[k + 1]);
    }
    if (area == 0 || culledByMode(state.cullMode, area)) {
        ++counts->culled;
        return;
    }
    ++counts->drawn;
    if (state.wireframe) {
        // What is left of each side is one piece (the clip volume is convex).
        for (int side : kWireframeSides) {
            for (int k = 0; k < count; ++k) {
                if (in[k].edge && in[k].side == side) {
                    drawEdge(target, state, screen[k], screen[(k + 1) % count], flatColor);
                }
            }
        }
        return;
    }
    for (int k = 1; k + 1 < count; ++k) {
        const int64_t part = doubleArea(screen[0], screen[k], screen[k + 1]);
        // Rounding to the grid can fold a sliver over; such a part is left out.
        if (area > 0 && part > 0) {
            fill_.triangle(screen[0], screen[k], screen[k + 1], flatColor);
        } else if (area < 0 && part < 0) {
            fill_.triangle(screen[0], screen[k + 1], screen[k], flatColor);
        }
    }
}

} // namespace raster
} // namespace standin
