// Internal to the software device: the fixed-function back end that turns
// clip-space vertices into pixels. No COM, no windows: the device feeds it,
// and the rasterizer tests can feed it directly.
//
// Order of work for one draw (Pipeline::draw):
//   1. Per vertex: the clip-space position is classified against the clip
//      volume (0 < z <= w) and a guard band around the target for x and y;
//      a vertex inside every plane is projected once (x/w, y/w, z/w), mapped
//      to the target (x_screen = (x/w + 1) * W/2, y_screen = (1 - y/w) * H/2,
//      pixel (i, j) sampled at (i, j)) and snapped to a grid of
//      1/2^kSubpixelBits pixel. When every vertex of the draw is inside, its
//      triangles skip the outcode tests of step 2 (the program's usual case).
//      (Pipeline::transform, which makes the clip-space vertices, may have
//      made these screen positions already: see there.)
//   2. Per triangle, assembled as Direct3D 9 does (list i: 3i, 3i+1, 3i+2;
//      strip i: i, i+1, i+2 for even i and i, i+2, i+1 for odd i; fan i:
//      i+1, i+2, 0), the first of the three giving the flat colour:
//      a triangle with a vertex that is not finite is dropped; one wholly
//      outside a plane is dropped; one partly outside is clipped in
//      homogeneous space (in double precision, each crossing edge cut from
//      its inside end so neighbours get the same point) and split into a fan.
//   3. Culling by the winding of the snapped screen positions (twice the
//      signed area in 64-bit integers): positive is clockwise on screen
//      (y down). Zero area is never drawn.
//   4. Solid: the edge functions in 64-bit integers with the top-left rule,
//      each row's span found by exact bounds a side (or, for small
//      bounding boxes, pixel by pixel; see walk.h). Wireframe: the
//      triangle's edges (and not edges made by clipping) as lines with the
//      diamond rule, c -> a, a -> b, b -> c, each without its last pixel;
//      see line.cpp.
//   5. Per pixel: depth z/w interpolated linearly on screen (planes through
//      the unsnapped positions) and rounded to 16 bits, the depth test, then
//      the colour (flat, or Gouraud perspective-correct and rounded to 8 bits
//      per channel) written with the X byte 0xFF.
#pragma once

#include "raster/row_extent.h"
#include "raster/fixed_function.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {
namespace raster {

// floor(n / d) and ceil(n / d) for d > 0, for snapped coordinates of either sign.
inline int64_t floorDiv(int64_t n, int64_t d) {
    int64_t q = n / d;
    if ((n % d) < 0) {
        --q;
    }
    return q;
}

inline int64_t ceilDiv(int64_t n, int64_t d) {
    return -floorDiv(-n, d);
}

// Screen positions are snapped to 1/2^kSubpixelBits of a pixel.
constexpr int kSubpixelBits = 8;
constexpr int32_t kSubpixelOne = int32_t(1) << kSubpixelBits;

// The largest target side the device accepts.
constexpr int kMaxTargetSide = 16384;

// Triangles are clipped against x and y only where they leave this many
// pixels around the target; inside it they are rasterized whole and the
// pixel loops stop at the target's edges. Keeps snapped positions below
// 2^25 so every edge-function product fits in 64 bits with room to spare.
constexpr double kGuardBandPixels = 65536.0;

// What is known of a whole depth buffer: when `uniform`, every value in it is
// `value` (as after a full clear). Kept by the buffer's owner and passed in
// the Target; every write to the depth buffer through the rasterizer keeps it
// true or clears it. While it holds, a triangle of one depth throughout (as
// every triangle under a projection with a near distance of 0) is decided
// once: it passes everywhere or nowhere, and when it would write the value
// already there the depth buffer is not touched at all.
struct DepthSummary {
    bool uniform = false;
    uint16_t value = 0;
};

// What is known of a whole colour buffer, kept by its owner like the depth
// summary and passed in the Target; every colour write through the
// rasterizer keeps it true. When `known`, every pixel outside the rows'
// `drawn` extents holds `value` (as after a full clear), so a full clear to
// that value rewrites only those extents. It also gathers, for presentation,
// where pixels may have changed since the owner last took the changes
// (takeChangedRows): the extents drawn, and those rewritten by clears.
struct ColorSummary {
    bool known = false;
    uint32_t value = 0;
    // per row: written since the last full clear; an empty row is
    // RowExtent::none(), so that a span widens it by a plain min and max
    std::vector<RowExtent> drawn;
    std::vector<RowExtent> cleared; // per row: rewritten by clears since the last take
    bool allChanged = true;         // any pixel may have changed since the last take

    // A buffer of `rows` rows whose every pixel holds `fill`.
    void reset(int rows, uint32_t fill);
    // Pixels first <= x < end of rows rowFirst <= y < rowEnd may be written.
    void noteDrawn(int64_t rowFirst, int64_t rowEnd, int64_t first, int64_t end) {
        for (int64_t row = rowFirst; row < rowEnd; ++row) {
            drawn[row].widen((int32_t)first, (int32_t)end);
        }
    }
};

// The instruction-set level the rasterizer's kernels run at, each named for
// what runs. Every level gives the same bits; tests run each in turn.
enum class Level {
    kScalar,      // plain C++, no vector paths
    kX86Sse2,     // the x86-64 baseline: SSE2
    kX86Avx2,     // SSE2, and AVX2 (AVX in the transform) where a kernel has it
    kWasmSimd128, // WebAssembly's 128-bit SIMD (the page)
};

// The levels this build can run on this processor, best first and scalar
// last (the processor is asked once). A level not among them must not be
// set: its instructions would fault.
const std::vector<Level>& availableLevels();
// The best of them: what a device runs at, chosen when it is made.
Level bestLevel();
// The level's name as the enumerator says it ("x86 AVX2", ...).
const char* levelName(Level level);

// The rows' extents (one per row) holding every pixel that may have changed
// since the last take, and starts the next gathering. False when any pixel
// may have changed (after a clear of the whole buffer that was not a
// rewrite of what was drawn, or writes made while summaries were ignored):
// `changed` is then not filled. `level` as for the span loops (the same
// extents at every level).
bool takeChangedRows(ColorSummary* summary, std::vector<RowExtent>* changed, Level level);

// Bounding boxes up to this many pixels take the pixel-by-pixel walk, larger
// ones the per-row walk (walk.h). (Measured on the program's frame:
// with the row walk's steppers kept in registers the two cost the same up to
// about 16 pixels, and the box walk loses beyond 32.)
constexpr int64_t kSmallBoxPixels = 16;

// How the rasterizer does its work, never what it draws: every choice gives
// the same pixels, depths and counts, and tests and the fuzzer compare them.
// The device draws with the defaults.
struct Options {
    // Triangles whose bounding box (cut to the target) has at most this many
    // pixels find their spans by stepping the edge functions pixel by pixel;
    // larger ones by exact per-row bounds.
    int64_t boxScanLimit = kSmallBoxPixels;
    // The level the kernels run at (one of availableLevels()).
    Level level = bestLevel();
    // Whether the target's depth summary is used, or ignored (and marked
    // unknown) so that every depth value is read and written.
    bool depthSummaries = true;
    // Whether the target's colour summary is used, or ignored (and marked
    // unknown, every pixel changed) so that every clear fills every pixel.
    bool colorSummaries = true;
};

// One fragment: a pixel a primitive covers, with what the depth test and
// the colour write made of it.
struct Fragment {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t depth = 0;       // the fragment's 16-bit depth
    uint16_t storedDepth = 0; // the depth buffer's value before the test (0 without one)
    bool depthTested = false; // the depth test was on
    bool passed = false;      // the fragment was written (test passed or off)
    uint32_t color = 0;       // 0xFFRRGGBB computed for it
    uint32_t before = 0;      // the pixel before
    uint32_t after = 0;       // the pixel after
};

// Whether this build of the rasterizer has the fragment paths at all. The
// page's program leaves them out (-DSTANDIN_FRAGMENT_SINK=0: they would only
// weigh on its first load); every other build, the page's replay module
// included, has them. Without them a sink is refused (setFragmentSink).
#ifndef STANDIN_FRAGMENT_SINK
#define STANDIN_FRAGMENT_SINK 1
#endif
constexpr bool kFragmentPaths = STANDIN_FRAGMENT_SINK != 0;

// Where the inspector's replay takes every fragment (Target::fragments). The
// pipeline sets `primitive` to the index in its draw of the primitive whose
// fragments follow.
class FragmentSink {
  public:
    uint32_t primitive = 0;
    virtual void fragment(const Fragment& fragment) = 0;

  protected:
    ~FragmentSink() = default;
};

// Where pixels go. The colour target is X8R8G8B8; depth is D16 (or absent).
struct Target {
    uint32_t* color = nullptr;
    int colorPitch = 0; // in pixels
    uint16_t* depth = nullptr;
    int depthPitch = 0; // in values
    int width = 0;
    int height = 0;
    // When not null: one counter per pixel (width * height, rows of width),
    // incremented on every colour write.
    uint32_t* coverage = nullptr;
    // When not null: the depth buffer's summary, read and kept up to date.
    DepthSummary* depthSummary = nullptr;
    // When not null: the colour buffer's summary (its vectors have one entry
    // per row), read and kept up to date.
    ColorSummary* colorSummary = nullptr;
    // When not null: every fragment goes to it, through span and line paths
    // of their own that the program's draws never take (the inspector's).
    // The depth test is then done pixel by pixel only with `options` that
    // ignore the summaries.
    FragmentSink* fragments = nullptr;
    Options options;
};

// The render states the back end honours, already validated by the device.
struct State {
    bool depthTest = true; // D3DRS_ZENABLE with a depth buffer
    bool depthWrite = true;
    D3DCMPFUNC depthFunc = D3DCMP_LESSEQUAL;
    bool flatShading = false;
    bool wireframe = false;
    bool lastPixel = true;
    D3DCULL cullMode = D3DCULL_CCW;
};

// One vertex after the world, view and projection transforms.
struct ClipVertex {
    float x, y, z, w;
    D3DCOLOR color;
};

// What happened to the triangles of one draw.
struct Counts {
    uint32_t culled = 0;  // dropped by the cull mode or for zero area
    uint32_t clipped = 0; // wholly outside the clip volume, or not finite
    uint32_t drawn = 0;   // reached the rasterizer
};

// A vertex on the target: snapped position (coverage), position before
// snapping (the planes of depth and colour, as the reference renderer builds
// them), depth, clip w and colour channels in 0..255.
struct ScreenVertex {
    int32_t x, y; // 1/2^kSubpixelBits pixel
    float fx, fy; // pixels
    float z;      // z/w, 0..1
    float w;      // > 0; only ratios of the three w of a triangle are used
    float r, g, b;
};

// Twice the signed area of a, b, c on the snapped grid; positive when the
// three wind clockwise on screen (y down).
// (Inline: the pipeline's culling and every triangle's set-up take it.)
inline int64_t doubleArea(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
    return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
}
inline int64_t doubleArea(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    return doubleArea(a.x, a.y, b.x, b.y, c.x, c.y);
}

// Fills the triangle a, b, c, which must wind clockwise (doubleArea > 0),
// with the top-left rule. flatColor (0xRRGGBB) is used with flat shading.
void fillTriangle(const Target& target, const State& state, const ScreenVertex& a,
                  const ScreenVertex& b, const ScreenVertex& c, uint32_t flatColor);

// The walks that find a polygon's spans (walk.h) and what the span loops
// take of a triangle (span.h).
struct RowWalk;
template <int kEdges> struct BoxWalkOf;
using BoxWalk = BoxWalkOf<3>;
struct TriangleSetup;

// Fills the spans of one triangle found by a walk.
template <typename Walk>
using SpanFunction = void (*)(const Target&, const TriangleSetup&, const Walk&);

// The span function for a draw's target and render states (the depth test
// and its comparison, shading, coverage counting, the fragment sink), for a
// triangle whose depth test is still on or not (a triangle of one depth may
// have had it decided away: decideDepthOnceAndMarkSummary) and whose z/w is
// the same everywhere or not (as under a projection with a near distance of
// 0: one depth value serves). Defined for RowWalk and BoxWalk (span.cpp).
template <typename Walk>
SpanFunction<Walk> chooseSpanFunction(const Target& target, const State& state, bool depthTest,
                                      bool constantDepth);

// The span functions of one draw, each chosen once, when the draw's first
// triangle of its kind needs it (most draws of the program need none).
template <typename Walk> struct SpanFunctions {
    SpanFunction<Walk> of[2][2] = {}; // [depth test on][constant depth]; null until chosen
    SpanFunction<Walk> forTriangle(const Target& target, const State& state, bool depthTest,
                                   bool constantDepth) {
        SpanFunction<Walk>& chosen = of[depthTest][constantDepth];
        if (chosen == nullptr) {
            chosen = chooseSpanFunction<Walk>(target, state, depthTest, constantDepth);
        }
        return chosen;
    }
};
// Begun empty for each draw.
struct DrawSpans {
    SpanFunctions<RowWalk> rows;
    SpanFunctions<BoxWalk> box;
};

// Fills the triangles of one draw in order, with the pixels fillTriangle
// gives them one by one. Two in a row of one colour without a depth test,
// counts or fragment sink that share an edge and together make a strictly
// convex quadrilateral (the quads of the triangle strips meshes are made of)
// are filled as that quadrilateral: one set-up and one span a row instead of
// two. So a triangle may be held until the next one shows whether it pairs:
// finish() fills it, and must come before anything else reads or writes the
// target or its summaries. begin() takes the draw's target and state, which
// must outlive the draw.
class TriangleFill {
  public:
    void begin(const Target& target, const State& state);
    // a, b, c must wind clockwise (doubleArea > 0).
    void triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                  uint32_t flatColor);
    // The triangles s, t, p (flat colour colorA) and then t, s, q (colorB),
    // both clockwise (doubleArea > 0), which share the edge s - t (a
    // strip's two triangles of a step); area is the sum of their
    // doubleAreas. Where they pair, filled as the quadrilateral t, p, s, q
    // at once, with no search for the shared edge, and true. Else false,
    // and neither is filled (a held triangle may be): the caller gives them
    // to triangle() in turn.
    bool pair(const ScreenVertex& t, const ScreenVertex& p, const ScreenVertex& s,
              const ScreenVertex& q, int64_t area, uint32_t colorA, uint32_t colorB);
    void finish();
    // How many pairs were filled as one since the object was made.
    uint64_t pairsFilled() const { return pairsFilled_; }

  private:
    bool depthOff(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
    // The triangle filled with its depth test, after the held one.
    void fillWithDepthTest(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                           uint32_t flatColor);
    // With a triangle held: the new one (its corners' keys and colour) filled
    // with it as one quadrilateral where they pair, else the held one filled
    // and the new one held.
    void pairOrHold(uint64_t a, uint64_t b, uint64_t c, uint32_t color);
    bool pairs(const uint64_t (&next)[3]);
    // The quadrilateral t, p, s, q (snapped positions) made of two clockwise
    // triangles on its diagonal s - t, their doubleAreas summing to area,
    // filled in `color` when it is strictly convex; false (nothing filled)
    // when it is not. The test inline, the fill out of line (it returns
    // true, so that callers end in it): the coordinates go to it one by one
    // (gathered into arrays by the caller, they went through vector
    // registers and back).
    bool fillQuadrilateral(int64_t tx, int64_t ty, int64_t px, int64_t py, int64_t sx, int64_t sy,
                           int64_t qx, int64_t qy, int64_t area, uint32_t color);
    bool fillConvexQuadrilateral(int64_t tx, int64_t ty, int64_t px, int64_t py, int64_t sx,
                                 int64_t sy, int64_t qx, int64_t qy, uint32_t color);

    const Target* target_ = nullptr;
    const State* state_ = nullptr;
    DrawSpans spans_; // the draw's, emptied by begin()
    ColorSummary* summary_ = nullptr;
    DepthSummary* depthSummary_ = nullptr; // where the depth test is on
    bool pairing_ = false;                 // flat shading, no counts, no fragment sink
    bool noDepthTest_ = false;             // the state's depth test is off
    // A triangle waiting for the next one to show whether the two pair
    // (filled by finish() or with its pair).
    struct HeldTriangle {
        bool present = false;
        // Its corners as snapped-position keys (cornerKey in triangle.cpp):
        // only its coverage is needed once it is held.
        uint64_t corners[3] = {};
        uint32_t color = 0; // 0xFFRRGGBB
    };
    HeldTriangle held_;
    // The one depth at which the depth summary was found to let every pixel
    // pass with no depth change: triangles of that depth throughout skip the
    // decision. Forgotten (known false) whenever a fill may change the
    // summary.
    struct PassingDepth {
        bool known = false;
        float z = 0.0f;
    };
    PassingDepth passingDepth_;
    uint64_t pairsFilled_ = 0;
};

// Draws the segment from a to b with the diamond rule; see line.cpp.
void drawLine(const Target& target, const State& state, const ScreenVertex& a,
              const ScreenVertex& b, uint32_t flatColor);

// Clears the pixels x1 <= x < x2, y1 <= y < y2 (cut to the target): colour
// with the X byte 0xFF (and their coverage counters to 0), or depth.
void clearColor(const Target& target, D3DCOLOR color, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2);
void clearDepth(const Target& target, float z, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The 16-bit depth of z in [0, 1] (rounded to nearest; NaN and values out of
// range clamped).
uint16_t depthValue(float z);

// The depth test for one pair of values.
bool depthTestPasses(D3DCMPFUNC func, uint16_t incoming, uint16_t stored);

// The target's depth summary, or null when it has none or its options ignore
// summaries; in that case the summary is marked unknown (not uniform), as the
// writes that follow will not keep it.
inline DepthSummary* depthSummaryOrMarkUnknown(const Target& target) {
    DepthSummary* summary = target.depthSummary;
    if (summary != nullptr && !target.options.depthSummaries) {
        // Writes made while summaries are ignored are not followed.
        summary->uniform = false;
        return nullptr;
    }
    return summary;
}

// The target's colour summary, or null when it has none or its options
// ignore summaries (the summary is then marked unknown, every pixel changed).
inline ColorSummary* colorSummaryOrMarkUnknown(const Target& target) {
    ColorSummary* summary = target.colorSummary;
    if (summary != nullptr && !target.options.colorSummaries) {
        // Writes made while summaries are ignored are not followed.
        summary->known = false;
        summary->allChanged = true;
        return nullptr;
    }
    return summary;
}

// Whether a primitive of one depth `incoming` throughout, drawn with
// `state` over depths that are all `stored`, leaves every depth value as it
// was.
inline bool keepsEveryDepth(const State& state, uint16_t incoming, uint16_t stored) {
    return !state.depthWrite || incoming == stored;
}

// Before a triangle (or line) is drawn with `state`: decides the depth test
// once from the target's summary where it can. Returns false when no pixel
// can pass; turns state->depthTest off when every pixel passes and no depth
// value would change (constantDepth: the primitive's depth is `incoming`
// everywhere). Otherwise leaves the state and marks the summary unknown if
// depth values may be written.
inline bool decideDepthOnceAndMarkSummary(const Target& target, bool constantDepth,
                                          uint16_t incoming, State* state) {
    if (!state->depthTest) {
        return true;
    }
    DepthSummary* summary = depthSummaryOrMarkUnknown(target);
    if (summary == nullptr || !summary->uniform) {
        return true;
    }
    if (constantDepth) {
        if (!depthTestPasses(state->depthFunc, incoming, summary->value)) {
            return false; // fails at every pixel: nothing to draw
        }
        if (keepsEveryDepth(*state, incoming, summary->value)) {
            state->depthTest = false; // passes everywhere and changes no depth
            return true;
        }
    }
    if (state->depthWrite) {
        summary->uniform = false;
    }
    return true;
}

// What Pipeline::transform hands to the draw of the vertices it made: the
// clip-space vertices (its `out`) and whether the pipeline holds their
// screen positions, made on the way for the target it was given (`made`,
// the number of the transform that made them; 0 when none were made).
struct TransformedDraw {
    const ClipVertex* vertices = nullptr;
    size_t count = 0;
    uint64_t made = 0;
};

// Assembles, clips, culls and rasterizes the triangles of one draw. Holds
// scratch memory reused from draw to draw.
class Pipeline {
  public:
    // The fixed-function vertex transform of a draw: each of the `count`
    // vertices of `bytes` (x, y, z as floats, then a D3DCOLOR: 16 bytes a
    // vertex) to out[k], clip = (v * worldView) * projection with row
    // vectors, in single precision. Where AVX does the work and every vertex
    // lands on `target` (inside every plane), their screen positions are
    // made on the way and held by the pipeline: the draw given the returned
    // TransformedDraw, on `target`, takes them instead of making them again
    // (so out[0..count) must not change in between). They are held until
    // the next transform or until a draw makes screen positions of its own.
    TransformedDraw transform(const Target& target, const uint8_t* bytes, size_t count,
                              const D3DMATRIX& worldView, const D3DMATRIX& projection,
                              ClipVertex* out);
    // The draw of vertices a transform of this pipeline made; `target` must
    // be the one given to the transform.
    void draw(const Target& target, const State& state, const TransformedDraw& vertices,
              D3DPRIMITIVETYPE type, uint32_t primitiveCount, Counts* counts);
    // The draw of clip-space vertices made elsewhere.
    void draw(const Target& target, const State& state, const ClipVertex* vertices,
              size_t vertexCount, D3DPRIMITIVETYPE type, uint32_t primitiveCount, Counts* counts) {
        draw(target, state, TransformedDraw{vertices, vertexCount, 0}, type, primitiveCount,
             counts);
    }

  private:
    struct Prepared {
        ScreenVertex screen;
        // planes the vertex is outside of; kNotFinite (just after the
        // screen position's colour: one store writes both, see prepare)
        uint32_t outcode;
    };
    // Outcodes and, for the vertices inside, screen positions, into
    // prepared_ (unless the transform that made `vertices` holds them
    // there); returns the outcodes of all the vertices or-ed together.
    uint32_t prepare(const Target& target, const TransformedDraw& vertices);
    template <D3DPRIMITIVETYPE kType>
    void assemble(const Target& target, const State& state, const TransformedDraw& vertices,
                  uint32_t primitiveCount, Counts* counts);
    void triangle(const Target& target, const State& state, const ClipVertex* v, uint32_t ia,
                  uint32_t ib, uint32_t ic, Counts* counts);
    void clippedTriangle(const Target& target, const State& state, const ClipVertex* v, uint32_t ia,
                         uint32_t ib, uint32_t ic, uint32_t planes, uint32_t flatColor,
                         Counts* counts);

    std::vector<Prepared> prepared_;
    // How many transforms this pipeline has done, and the number of the one
    // whose screen positions prepared_ holds (0 when prepared_ holds a
    // draw's own, or nothing).
    uint64_t transforms_ = 0;
    uint64_t heldScreenOf_ = 0;
    // For the AVX transform: every element of worldView and then of
    // projection eight times over (element (r, c) of the first at
    // 4 * r + c, of the second at 16 + 4 * r + c), kept while the matrices
    // stay (lanesWorldView_, lanesProjection_, whose bits are compared; all
    // zeros to start with, as are the lanes).
    bool lanesHold(const D3DMATRIX& worldView, const D3DMATRIX& projection) const;
    void lanesOf(const D3DMATRIX& worldView, const D3DMATRIX& projection);
    alignas(32) float matrixLanes_[32][8] = {};
    D3DMATRIX lanesWorldView_ = {};
    D3DMATRIX lanesProjection_ = {};
    TriangleFill fill_; // the draw's fills
    double guardX_ = 0.0;
    double guardY_ = 0.0;
};

} // namespace raster
} // namespace standin
