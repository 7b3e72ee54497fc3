// Primitive assembly, clipping and culling: from clip-space vertices to the
// triangles of raster_triangle.cpp and the lines of raster_line.cpp. See raster.h for
// the order of work.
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
#include "d3d9/raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
#endif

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

// Four floats (or four 32-bit masks) side by side: the projection of one
// vertex does its x, y and z (and the three colour channels) in one
// operation each, every lane rounding as the scalar operation would.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// Whether every lane of a comparison's result is true (all bits set).
inline bool allLanes(Int4 mask) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    return _mm_movemask_ps((__m128)mask) == 0xF;
#else
    mask &= __builtin_shufflevector(mask, mask, 2, 3, 0, 1);
    mask &= __builtin_shufflevector(mask, mask, 1, 0, 3, 2);
    return mask[0] != 0;
#endif
}

// Whether a vertex is on the target: |x| <= w, |y| <= w and 0 < z <= w with
// a finite w put it inside every plane (the band's factors are at least 1,
// and NaN fails every comparison); these tests in float are exact.
inline bool onTarget(Float4 v) {
    const Float4 w = __builtin_shufflevector(v, v, 3, 3, 3, 3);
    // |x|, |y|, z, w against w, w, w, the largest float; and z against 0.
    const Float4 magnitude = (Float4)((Int4)v & Int4{0x7FFFFFFF, 0x7FFFFFFF, -1, -1});
    const Float4 largest = {0.0f, 0.0f, 0.0f, std::numeric_limits<float>::max()};
    const Float4 bound = __builtin_shufflevector(w, largest, 0, 1, 2, 7);
    const Float4 z = __builtin_shufflevector(v, v, 2, 2, 2, 2);
    return allLanes((magnitude <= bound) & (z > Float4{}));
}

// projectInside writes x, y and then fx, fy, z, w each as one block.
static_assert(offsetof(ScreenVertex, x) == 0 && offsetof(ScreenVertex, y) == 4,
              "x and y side by side at the start");
static_assert(offsetof(ScreenVertex, fy) == offsetof(ScreenVertex, fx) + 4 &&
                  offsetof(ScreenVertex, z) == offsetof(ScreenVertex, fx) + 8 &&
                  offsetof(ScreenVertex, w) == offsetof(ScreenVertex, fx) + 12,
              "fx, fy, z, w side by side");

// The snapped position: lanes 0 and 1 of v rounded to the nearest integers
// (ties to even, the rounding mode in force) like std::lrint, as out's x and
// y (the first two members of a ScreenVertex); on x86 both in one
// instruction. (WebAssembly's SSE2 header builds that instruction from lrint
// and more checks.)
inline void snapPosition(Float4 v, ScreenVertex* out) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_cvtps_epi32((__m128)v));
#else
    out->x = (int32_t)std::lrint(v[0]);
    out->y = (int32_t)std::lrint(v[1]);
#endif
}

// The target's mapping for projectInside, lane by lane: x/w * W/2 + W/2,
// (y/w) * -(H/2) + H/2 (which is -(y/w) * H/2 + H/2, sign and all),
// z/w * 1 + 0 and w * 1 + 0 (both positive, so adding 0 changes neither),
// the first two bounded by `limit` as the guard band bounds them (every
// vertex that gets here is inside it), the last two not bounded.
struct Viewport {
    Float4 scale;
    Float4 offset;
    Float4 high;
    Float4 low;

    Viewport(float halfW, float halfH, float limit) {
        const float inf = std::numeric_limits<float>::infinity();
        scale = Float4{halfW, -halfH, 1.0f, 1.0f};
        offset = Float4{halfW, halfH, 0.0f, 0.0f};
        high = Float4{limit, limit, inf, inf};
        low = -high;
    }
};

// The float path for vertices inside every plane, as the reference projects
// them: single-precision division, then the viewport transform.
inline void projectInside(Float4 v, D3DCOLOR color, const Viewport& viewport, ScreenVertex* out) {
    // x/w, y/w, z/w and w.
    const Float4 divisor = __builtin_shufflevector(v, Float4{1.0f, 1.0f, 1.0f, 1.0f}, 3, 3, 3, 4);
    const Float4 s = v / divisor * viewport.scale + viewport.offset;
    // std::min(std::max(s, low), high), NaN and all.
    const Float4 above = viewport.low > s ? viewport.low : s;
    const Float4 c = viewport.high < above ? viewport.high : above;
    snapPosition(c * Float4{(float)kSubpixelOne, (float)kSubpixelOne, 0.0f, 0.0f}, out);
    // fx, fy, z, w are side by side in the vertex.
    std::memcpy(&out->fx, &c, sizeof(c));
    // r * 2^16, g * 2^8 and b as integers, then exactly r, g and b.
    const Int4 channels = Int4{(int32_t)color, (int32_t)color, (int32_t)color, (int32_t)color} &
                          Int4{0xFF0000, 0xFF00, 0xFF, 0};
    const Float4 rgb = __builtin_convertvector(channels, Float4) *
                       Float4{1.0f / 65536.0f, 1.0f / 256.0f, 1.0f, 0.0f};
    out->r = rgb[0];
    out->g = rgb[1];
    out->b = rgb[2];
}

// A vertex of a polygon being clipped.
struct PolyVertex {
    double x, y, z, w;
    double r, g, b;
    bool edge; // the edge from this vertex to the next is part of the triangle's
    int side;  // and if so, which: 0 for a -> b, 1 for b -> c, 2 for c -> a
};

// Wireframe draws a triangle's sides in this order, c -> a first; where two
// sides share pixels the later one shows (see raster_line.cpp).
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
inline void insideTriangle(const Target& target, const State& state, D3DCULL cullMode,
                           bool wireframe, const ScreenVertex& a, const ScreenVertex& b,
                           const ScreenVertex& c, uint32_t flatColor, Counts* counts) {
    const int64_t area = doubleArea(a, b, c);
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
        fillTriangle(target, state, a, b, c, flatColor);
    } else {
        fillTriangle(target, state, a, c, b, flatColor);
    }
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

} // namespace

void Pipeline::draw(const Target& target, const State& state, const ClipVertex* vertices,
                    size_t vertexCount, D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                    Counts* counts) {
    switch (type) {
    case D3DPT_TRIANGLELIST:
        assemble<D3DPT_TRIANGLELIST>(target, state, vertices, vertexCount, primitiveCount, counts);
        break;
    case D3DPT_TRIANGLESTRIP:
        assemble<D3DPT_TRIANGLESTRIP>(target, state, vertices, vertexCount, primitiveCount, counts);
        break;
    case D3DPT_TRIANGLEFAN:
        assemble<D3DPT_TRIANGLEFAN>(target, state, vertices, vertexCount, primitiveCount, counts);
        break;
    default:
        break;
    }
}

uint32_t Pipeline::prepare(const Target& target, const ClipVertex* vertices, size_t vertexCount) {
    const double halfW = target.width * 0.5;
    const double halfH = target.height * 0.5;
    guardX_ = target.width > 0 ? 1.0 + kGuardBandPixels / halfW : 1.0;
    guardY_ = target.height > 0 ? 1.0 + kGuardBandPixels / halfH : 1.0;
    const double bandX = (float)guardX_;
    const double bandY = (float)guardY_;
    const float fHalfW = (float)halfW;
    const float fHalfH = (float)halfH;
    const float limit = (float)kGuardBandPixels + 2.0f * std::max(fHalfW, fHalfH) + 1.0f;

    if (prepared_.size() < vertexCount) {
        prepared_.resize(vertexCount);
    }
    Prepared* prepared = prepared_.data();
    const Viewport viewport(fHalfW, fHalfH, limit);
    uint32_t anyOutside = 0;
    for (size_t k = 0; k < vertexCount; ++k) {
        Prepared& p = prepared[k];
        const ClipVertex& v = vertices[k];
        Float4 position;
        std::memcpy(&position, &v.x, sizeof(position));
        // Most vertices are on the target; any other vertex gets the full
        // outcode.
        p.outcode = onTarget(position) ? 0u : outcodeOf(v, bandX, bandY);
        anyOutside |= p.outcode;
        if (p.outcode == 0) {
            projectInside(position, v.color, viewport, &p.screen);
        }
    }
    return anyOutside;
}

template <D3DPRIMITIVETYPE kType>
void Pipeline::assemble(const Target& target, const State& state, const ClipVertex* vertices,
                        size_t vertexCount, uint32_t primitiveCount, Counts* counts) {
    const uint32_t count = completeTriangles<kType>(vertexCount, primitiveCount);
    // The whole draw is tested first: when every vertex is inside, no
    // triangle needs its outcodes looked at.
    const bool allInside = prepare(target, vertices, vertexCount) == 0;
    const Prepared* prepared = prepared_.data();
    // Read once for the whole draw, not again after every triangle's call.
    FragmentSink* const fragments = target.fragments;
    const D3DCULL cullMode = state.cullMode;
    const bool wireframe = state.wireframe;
    if (allInside && fragments == nullptr) {
        // The program's usual draw: every triangle goes straight to its
        // set-up. Strips go two triangles a step, an even one and an odd one,
        // so that which of the two a triangle is needs no test.
        Counts local;
        const auto inside = [&](uint32_t t) {
            uint32_t ia, ib, ic;
            corners<kType>(t, &ia, &ib, &ic);
            insideTriangle(target, state, cullMode, wireframe, prepared[ia].screen,
                           prepared[ib].screen, prepared[ic].screen, vertices[ia].color, &local);
        };
        uint32_t t = 0;
        if constexpr (kType == D3DPT_TRIANGLESTRIP) {
            for (uint32_t pair = 0; pair < count / 2; ++pair) {
                inside(2 * pair);
                inside(2 * pair + 1);
            }
            t = count & ~1u;
        }
        for (; t < count; ++t) {
            inside(t);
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
            insideTriangle(target, state, cullMode, wireframe, prepared[ia].screen,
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
    insideTriangle(target, state, state.cullMode, state.wireframe, a.screen, b.screen, c.screen,
                   flatColor, counts);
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
            fillTriangle(target, state, screen[0], screen[k], screen[k + 1], flatColor);
        } else if (area < 0 && part < 0) {
            fillTriangle(target, state, screen[0], screen[k + 1], screen[k], flatColor);
        }
    }
}

} // namespace raster
} // namespace standin
