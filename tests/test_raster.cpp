// The software device's back end fed directly with clip-space vertices:
// coverage at integer pixel centres, the top-left rule, seams of fans and
// strips, winding and culling, flat and Gouraud colours, wireframe lines,
// depth, and clipping (the w = 0 plane of a near-0 projection, NaN,
// infinity and huge coordinates).
//
// Most fixtures use w = 1 and a 16 x 16 or 32 x 32 target, so that a vertex
// given in pixels maps to itself exactly: x_clip = x / (W/2) - 1 and
// y_clip = 1 - y / (H/2) are exact in binary floating point.

#include "raster/raster.h"
#include "raster/span.h"
#include "raster/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using standin::RowExtent;
using standin::raster::ClipVertex;
using standin::raster::Counts;
using standin::raster::Level;
using standin::raster::Pipeline;
using standin::raster::State;
using standin::raster::Target;
using standin::raster::TransformedDraw;

const uint32_t kBackground = 0xFF000000u;

struct Canvas {
    int width;
    int height;
    std::vector<uint32_t> color;
    std::vector<uint16_t> depth;
    std::vector<uint32_t> coverage;

    Canvas(int w, int h)
        : width(w), height(h), color((size_t)w * h, kBackground), depth((size_t)w * h, 0xFFFF),
          coverage((size_t)w * h, 0u) {}

    Target target() {
        Target t;
        t.color = color.data();
        t.colorPitch = width;
        t.depth = depth.data();
        t.depthPitch = width;
        t.width = width;
        t.height = height;
        t.coverage = coverage.data();
        return t;
    }
    uint32_t at(int x, int y) const { return color[(size_t)y * width + x]; }
    uint32_t count(int x, int y) const { return coverage[(size_t)y * width + x]; }
    uint16_t depthAt(int x, int y) const { return depth[(size_t)y * width + x]; }

    // The coverage as rows of '.' (0), digits (1..9) for tests that read it.
    std::vector<std::string> counts() const {
        std::vector<std::string> rows;
        for (int y = 0; y < height; y++) {
            std::string row;
            for (int x = 0; x < width; x++) {
                uint32_t c = count(x, y);
                row += c == 0 ? '.' : (char)('0' + std::min<uint32_t>(c, 9));
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// A vertex at pixel position (x, y) of a width x height target, with w = 1.
ClipVertex at(const Canvas& c, double x, double y, float z = 0.5f, D3DCOLOR color = 0xFFFFFF) {
    ClipVertex v;
    v.x = (float)(x / (c.width / 2.0) - 1.0);
    v.y = (float)(1.0 - y / (c.height / 2.0));
    v.z = z;
    v.w = 1.0f;
    v.color = color;
    return v;
}

// The same screen position with clip w = w (all of x, y, z scaled).
ClipVertex withW(ClipVertex v, float w) {
    v.x *= w;
    v.y *= w;
    v.z *= w;
    v.w = w;
    return v;
}

State noDepthNoCull() {
    State s;
    s.depthTest = false;
    s.cullMode = D3DCULL_NONE;
    s.flatShading = true;
    return s;
}

Counts draw(Canvas& canvas, const State& state, const std::vector<ClipVertex>& v,
            D3DPRIMITIVETYPE type, uint32_t primitives) {
    Pipeline pipeline;
    Counts counts;
    pipeline.draw(canvas.target(), state, v.data(), v.size(), type, primitives, &counts);
    return counts;
}

// Compares the coverage of the top-left corner of the canvas with a picture.
void expectCoverage(const Canvas& canvas, const std::vector<std::string>& expected) {
    std::vector<std::string> rows = canvas.counts();
    for (size_t y = 0; y < rows.size(); y++) {
        std::string want = y < expected.size() ? expected[y] : "";
        want.resize(rows[y].size(), '.');
        EXPECT_EQ(rows[y], want) << "row " << y;
    }
}

// ---- Coverage at pixel centres on integer coordinates ----

TEST(RasterCoverage, TheTwoTrianglesOfTheTopLeftExample) {
    // (0,0) (5,0) (5,5) takes 15 pixels, (0,5) (0,0) (5,5) takes 10: the
    // shared diagonal is the first one's left edge.
    Canvas first(16, 16);
    draw(first, noDepthNoCull(), {at(first, 0, 0), at(first, 5, 0), at(first, 5, 5)},
         D3DPT_TRIANGLELIST, 1);
    expectCoverage(first, {"11111", ".1111", "..111", "...11", "....1"});

    Canvas second(16, 16);
    draw(second, noDepthNoCull(), {at(second, 0, 5), at(second, 0, 0), at(second, 5, 5)},
         D3DPT_TRIANGLELIST, 1);
    expectCoverage(second, {".....", "1....", "11...", "111..", "1111."});
}

TEST(RasterCoverage, SamplesSitOnIntegerCoordinatesNotHalfWay) {
    struct Case {
        const char* name;
        double x0, y0, x1, y1, x2, y2;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // Only the sample (0, 0) is inside (on the top and left edges).
        {"unit corner", 0, 0, 1, 0, 0, 1, {"1"}},
        // Between the samples: covers nothing at all.
        {"between samples", 0.25, 0.25, 0.75, 0.25, 0.25, 0.75, {}},
        // Around the sample (1, 1) only.
        {"around one sample", 0.5, 0.5, 1.75, 0.5, 0.5, 1.75, {"", ".1"}},
        // The same with (1, 1) exactly on its long edge, a right edge: nothing.
        {"sample on a right edge", 0.5, 0.5, 1.5, 0.5, 0.5, 1.5, {}},
        // The rectangle (0.5, 0.5)-(2.5, 4.5) as two triangles: samples 1..2 x 1..4.
        {"half-offset rectangle, upper",
         0.5,
         0.5,
         2.5,
         0.5,
         2.5,
         4.5,
         {"", ".11", "..1", "..1", ""}},
        {"half-offset rectangle, lower", 0.5, 0.5, 2.5, 4.5, 0.5, 4.5, {"", "", ".1", ".1", ".11"}},
        // A sliver whose upper edge, a right edge, passes exactly through
        // (0, 0), (3, 1) and (6, 2): none of the three is taken.
        {"thin sliver", 0, 0, 9, 3, 0, 1, {"", "111", ".....1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 16);
        draw(canvas, noDepthNoCull(),
             {at(canvas, c.x0, c.y0), at(canvas, c.x1, c.y1), at(canvas, c.x2, c.y2)},
             D3DPT_TRIANGLELIST, 1);
        expectCoverage(canvas, c.expected);
    }
}

TEST(RasterCoverage, SharedEdgesInEveryDirectionCoverEachPixelOnce) {
    // A square with corners on samples, cut along either diagonal and given
    // in every order and both windings: the 16 samples 1..4 x 1..4 (the right
    // and bottom sides excluded) are each covered exactly once.
    const double corners[4][2] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
    for (int diagonal = 0; diagonal < 2; diagonal++) {
        for (int rotate = 0; rotate < 3; rotate++) {
            for (int reverse = 0; reverse < 2; reverse++) {
                SCOPED_TRACE("diagonal " + std::to_string(diagonal) + " rotate " +
                             std::to_string(rotate) + " reverse " + std::to_string(reverse));
                Canvas canvas(16, 16);
                std::vector<ClipVertex> v;
                const int a = diagonal, b = diagonal + 1, c = diagonal + 2, d = (diagonal + 3) % 4;
                const int tris[2][3] = {{a, b, c}, {a, c, d}};
                for (const auto& t : tris) {
                    int order[3] = {t[0], t[1], t[2]};
                    std::rotate(order, order + rotate, order + 3);
                    if (reverse) {
                        std::swap(order[1], order[2]);
                    }
                    for (int k : order) {
                        v.push_back(at(canvas, corners[k][0], corners[k][1]));
                    }
                }
                Counts counts = draw(canvas, noDepthNoCull(), v, D3DPT_TRIANGLELIST, 2);
                EXPECT_EQ(counts.drawn, 2u);
                expectCoverage(canvas, {"", ".1111", ".1111", ".1111", ".1111"});
            }
        }
    }
}

// ---- A fan of 32 and a strip of 64 around a point ----

TEST(RasterCoverage, FanOf32AndStripOf64AroundAPointCoverEveryPixelOnce) {
    // A fan of 32 triangles about (16.3, 15.7) out to a ring of radius 6, and
    // a closed strip of 64 triangles from that ring out to radius 14: the two
    // together cover the disc of the outer ring, each pixel exactly once.
    Canvas canvas(32, 32);
    const double cx = 16.3, cy = 15.7;
    auto ring = [&](double radius, int k) {
        double a = 2.0 * M_PI * (k % 32) / 32.0 + 0.1;
        return std::make_pair(cx + radius * std::cos(a), cy + radius * std::sin(a));
    };
    std::vector<ClipVertex> fan = {at(canvas, cx, cy)};
    for (int k = 0; k <= 32; k++) {
        auto p = ring(6.0, k);
        fan.push_back(at(canvas, p.first, p.second));
    }
    std::vector<ClipVertex> strip;
    for (int k = 0; k <= 32; k++) {
        auto inner = ring(6.0, k);
        auto outer = ring(14.0, k);
        strip.push_back(at(canvas, inner.first, inner.second));
        strip.push_back(at(canvas, outer.first, outer.second));
    }
    ASSERT_EQ(strip.size(), 66u);
    Counts fanCounts = draw(canvas, noDepthNoCull(), fan, D3DPT_TRIANGLEFAN, 32);
    Counts stripCounts = draw(canvas, noDepthNoCull(), strip, D3DPT_TRIANGLESTRIP, 64);
    EXPECT_EQ(fanCounts.drawn, 32u);
    EXPECT_EQ(stripCounts.drawn, 64u);

    // Inside the outer polygon by a margin: exactly once. Outside by a
    // margin: never. Within the margin of its boundary: at most once.
    int inside = 0;
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            double minDistance = 1e9; // signed distance to the outer polygon's sides
            for (int k = 0; k < 32; k++) {
                auto p = ring(14.0, k);
                auto q = ring(14.0, k + 1);
                double ex = q.first - p.first, ey = q.second - p.second;
                double len = std::hypot(ex, ey);
                // The ring runs clockwise on screen: inside, E > 0.
                double d = (ex * (y - p.second) - ey * (x - p.first)) / len;
                minDistance = std::min(minDistance, d);
            }
            SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
            if (minDistance > 1e-6) {
                EXPECT_EQ(canvas.count(x, y), 1u);
                inside++;
            } else if (minDistance < -1e-6) {
                EXPECT_EQ(canvas.count(x, y), 0u);
            } else {
                EXPECT_LE(canvas.count(x, y), 1u);
            }
        }
    }
    EXPECT_GT(inside, 550); // about pi * 14^2 * cos(pi/32)...
}

// ---- Winding against the cull modes ----

TEST(RasterCulling, WindingAgainstTheThreeCullModesForListsStripsAndFans) {
    // On screen (y down), (2,2) (10,2) (2,10) runs clockwise.
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        std::vector<std::pair<double, double>> points;
        uint32_t primitives;
        bool clockwise; // how every triangle of the draw winds, as drawn
    };
    const std::vector<Case> cases = {
        {"list cw", D3DPT_TRIANGLELIST, {{2, 2}, {10, 2}, {2, 10}}, 1, true},
        {"list ccw", D3DPT_TRIANGLELIST, {{2, 2}, {2, 10}, {10, 2}}, 1, false},
        // Strip: 0 1 2 as given, then 1 2 3 reversed (1 3 2): both clockwise.
        {"strip cw", D3DPT_TRIANGLESTRIP, {{2, 2}, {10, 2}, {2, 10}, {10, 10}}, 2, true},
        {"strip ccw", D3DPT_TRIANGLESTRIP, {{10, 2}, {2, 2}, {10, 10}, {2, 10}}, 2, false},
        // Fan: v[t+1], v[t+2], v[0], the same winding as v[0], v[t+1], v[t+2].
        {"fan cw", D3DPT_TRIANGLEFAN, {{6, 6}, {2, 2}, {10, 2}, {10, 10}, {2, 10}}, 3, true},
        {"fan ccw", D3DPT_TRIANGLEFAN, {{6, 6}, {2, 10}, {10, 10}, {10, 2}, {2, 2}}, 3, false},
    };
    const D3DCULL modes[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
    for (const Case& c : cases) {
        for (D3DCULL mode : modes) {
            SCOPED_TRACE(std::string(c.name) + " cull " + std::to_string(mode));
            Canvas canvas(16, 16);
            std::vector<ClipVertex> v;
            for (auto p : c.points) {
                v.push_back(at(canvas, p.first, p.second));
            }
            State state = noDepthNoCull();
            state.cullMode = mode;
            Counts counts = draw(canvas, state, v, c.type, c.primitives);
            const bool kept = mode == D3DCULL_NONE || (mode == D3DCULL_CW) != c.clockwise;
            EXPECT_EQ(counts.drawn, kept ? c.primitives : 0u);
            EXPECT_EQ(counts.culled, kept ? 0u : c.primitives);
            EXPECT_EQ(canvas.count(4, 3), kept ? 1u : 0u);
        }
    }
}

TEST(RasterCulling, ZeroAreaTrianglesAreNeverDrawn) {
    Canvas canvas(16, 16);
    // Collinear points, a repeated point, and two points that snap together.
    std::vector<ClipVertex> v = {
        at(canvas, 1, 1),  at(canvas, 5, 5),       at(canvas, 9, 9),
        at(canvas, 2, 8),  at(canvas, 2, 8),       at(canvas, 12, 3),
        at(canvas, 3, 12), at(canvas, 3.0001, 12), at(canvas, 10, 14),
    };
    Counts counts = draw(canvas, noDepthNoCull(), v, D3DPT_TRIANGLELIST, 3);
    EXPECT_EQ(counts.culled, 3u);
    EXPECT_EQ(counts.drawn, 0u);
    expectCoverage(canvas, {});
    // Nor as wireframe.
    State wire = noDepthNoCull();
    wire.wireframe = true;
    counts = draw(canvas, wire, v, D3DPT_TRIANGLELIST, 3);
    EXPECT_EQ(counts.culled, 3u);
    expectCoverage(canvas, {});
}

// ---- Flat colours: the first vertex of each triangle ----

TEST(RasterShading, FlatColourOfEveryTriangleOfAListAStripAndAFan) {
    auto colorOf = [](int k) { return (D3DCOLOR)(0x010101u * (uint32_t)(10 + 20 * k)); };
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        int triangles;
        std::vector<std::pair<double, double>> points;
        int (*first)(int); // the vertex whose colour triangle t takes
    };
    // A strip of 6 triangles along a band, a fan of 6 about (16,16) and a
    // list of 3 separate triangles.
    std::vector<std::pair<double, double>> strip, fan = {{16, 16}}, list;
    for (int k = 0; k < 4; k++) {
        strip.push_back({2.0 + 8 * k, 4});
        strip.push_back({2.0 + 8 * k, 12});
    }
    for (int k = 0; k <= 6; k++) {
        double a = 2 * M_PI * k / 6;
        fan.push_back({16 + 12 * std::cos(a), 16 + 12 * std::sin(a)});
    }
    for (int k = 0; k < 3; k++) {
        list.push_back({2.0 + 10 * k, 20});
        list.push_back({9.0 + 10 * k, 20});
        list.push_back({2.0 + 10 * k, 28});
    }
    const std::vector<Case> cases = {
        {"strip", D3DPT_TRIANGLESTRIP, 6, strip, [](int t) { return t; }},
        {"fan", D3DPT_TRIANGLEFAN, 6, fan, [](int t) { return t + 1; }},
        {"list", D3DPT_TRIANGLELIST, 3, list, [](int t) { return 3 * t; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(32, 32);
        std::vector<ClipVertex> v;
        for (size_t k = 0; k < c.points.size(); k++) {
            v.push_back(at(canvas, c.points[k].first, c.points[k].second, 0.5f, colorOf((int)k)));
        }
        draw(canvas, noDepthNoCull(), v, c.type, c.triangles);
        for (int t = 0; t < c.triangles; t++) {
            int i0, i1, i2;
            if (c.type == D3DPT_TRIANGLELIST) {
                i0 = 3 * t, i1 = 3 * t + 1, i2 = 3 * t + 2;
            } else if (c.type == D3DPT_TRIANGLESTRIP) {
                i0 = t, i1 = t + 1, i2 = t + 2;
            } else {
                i0 = t + 1, i1 = t + 2, i2 = 0;
            }
            // The pixel nearest the triangle's centroid.
            double gx = (c.points[i0].first + c.points[i1].first + c.points[i2].first) / 3;
            double gy = (c.points[i0].second + c.points[i1].second + c.points[i2].second) / 3;
            EXPECT_EQ(canvas.at((int)std::lround(gx), (int)std::lround(gy)),
                      0xFF000000u | colorOf(c.first(t)))
                << "triangle " << t;
        }
    }
}

TEST(RasterShading, FlatColourHoldsForTheFragmentsOfAClippedTriangle) {
    // A fan whose second triangle reaches behind the eye: its visible part is
    // cut into several pieces, all in the colour of its first vertex (v[2]).
    Canvas canvas(32, 32);
    std::vector<ClipVertex> v = {
        withW(at(canvas, 16, 16, 0.5f, 0x111111), 1.0f),
        withW(at(canvas, 4, 4, 0.5f, 0x222222), 1.0f),
        withW(at(canvas, 28, 4, 0.5f, 0x333333), 1.0f),
    };
    ClipVertex behind = {10.0f, -3.0f, -1.0f, -1.0f, 0x444444};
    v.push_back(behind);
    State state = noDepthNoCull();
    Counts counts = draw(canvas, state, v, D3DPT_TRIANGLEFAN, 2);
    EXPECT_EQ(counts.drawn, 2u);
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            uint32_t c = canvas.at(x, y);
            EXPECT_TRUE(c == kBackground || c == 0xFF222222u || c == 0xFF333333u)
                << std::hex << c << " at " << std::dec << x << ", " << y;
        }
    }
    EXPECT_EQ(canvas.at(16, 8), 0xFF222222u);
}

// ---- Gouraud ----

TEST(RasterShading, GouraudAtAVertexAndAtAMidpointIsPerspectiveCorrect) {
    // Triangle (0,0) (8,0) (0,8) on a 16 x 16 target, vertex colours red 0,
    // 200 and 100. Pixel (0,0) is vertex 0; pixel (4,0) the midpoint of the
    // top edge; (2,2) has barycentric weights 1/2, 1/4, 1/4.
    struct Case {
        const char* name;
        float w0, w1, w2;
    };
    const Case cases[] = {
        {"affine (equal w)", 1, 1, 1}, {"w 1, 3, 2", 1, 3, 2}, {"w 4, 1, 0.5", 4, 1, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 16);
        State state = noDepthNoCull();
        state.flatShading = false;
        std::vector<ClipVertex> v = {withW(at(canvas, 0, 0, 0.5f, 0x000000), c.w0),
                                     withW(at(canvas, 8, 0, 0.5f, 0xC80000), c.w1),
                                     withW(at(canvas, 0, 8, 0.5f, 0x640000), c.w2)};
        draw(canvas, state, v, D3DPT_TRIANGLELIST, 1);
        auto expected = [&](double b0, double b1, double b2) {
            double q = b0 / c.w0 + b1 / c.w1 + b2 / c.w2;
            double r = (b0 * 0 / c.w0 + b1 * 200 / c.w1 + b2 * 100 / c.w2) / q;
            return 0xFF000000u | ((uint32_t)std::lround(r) << 16);
        };
        EXPECT_EQ(canvas.at(0, 0), 0xFF000000u);
        EXPECT_EQ(canvas.at(4, 0), expected(0.5, 0.5, 0));
        EXPECT_EQ(canvas.at(2, 2), expected(0.5, 0.25, 0.25));
        EXPECT_EQ(canvas.at(0, 4), expected(0.5, 0, 0.5));
    }
    // Worked by hand for w 1, 3, 2 at the top midpoint: (0 + 200/3) / (1 + 1/3) = 50.
    Canvas canvas(16, 16);
    State state = noDepthNoCull();
    state.flatShading = false;
    draw(canvas, state,
         {withW(at(canvas, 0, 0, 0.5f, 0x000000), 1), withW(at(canvas, 8, 0, 0.5f, 0xC80000), 3),
          withW(at(canvas, 0, 8, 0.5f, 0x640000), 2)},
         D3DPT_TRIANGLELIST, 1);
    EXPECT_EQ(canvas.at(4, 0), 0xFF320000u);
}

TEST(RasterShading, GouraudColoursFollowThePositionsBeforeSnapping) {
    // Blue 0 at (0,0) and (0,8), 255 at (10.0019, 0), which snaps to (10, 0).
    // At pixel (1, 1) the plane through the given positions has 255 / 10.0019
    // = 25.495 (25); through the snapped ones it would be 25.5 (26). In
    // wireframe the side a -> b has the same colour at pixel (1, 0): its
    // parameter along x from the given ends is 1 / 10.0019.
    for (bool wireframe : {false, true}) {
        SCOPED_TRACE(wireframe ? "wireframe" : "filled");
        Canvas canvas(16, 16);
        State state = noDepthNoCull();
        state.flatShading = false;
        state.wireframe = wireframe;
        draw(canvas, state,
             {at(canvas, 0, 0, 0.5f, 0x000000), at(canvas, 10.0019, 0, 0.5f, 0x0000FF),
              at(canvas, 0, 8, 0.5f, 0x000000)},
             D3DPT_TRIANGLELIST, 1);
        EXPECT_EQ(canvas.at(1, wireframe ? 0 : 1), 0xFF000019u);
        // Coverage still follows the snapped positions: (10, 0) is the corner.
        EXPECT_EQ(canvas.count(9, 0), 1u);
        EXPECT_EQ(canvas.count(10, 0), wireframe ? 1u : 0u);
    }
}

// ---- Wireframe ----

TEST(RasterWireframe, ATrianglesEdgesFollowTheDiamondRule) {
    // (2,2) -> (12,2) -> (2,9) -> back. The long edge is x-major with slope
    // 7/10; at x = 7 it passes y = 5.5, exactly between two pixels, and takes
    // the upper one. Each side leaves out its last pixel, where the next side
    // starts, so every pixel is written once, whatever D3DRS_LASTPIXEL.
    for (bool lastPixel : {true, false}) {
        SCOPED_TRACE(lastPixel ? "D3DRS_LASTPIXEL TRUE" : "D3DRS_LASTPIXEL FALSE");
        Canvas canvas(16, 16);
        State state = noDepthNoCull();
        state.wireframe = true;
        state.lastPixel = lastPixel;
        Counts counts = draw(canvas, state, {at(canvas, 2, 2), at(canvas, 12, 2), at(canvas, 2, 9)},
                             D3DPT_TRIANGLELIST, 1);
        EXPECT_EQ(counts.drawn, 1u);
        expectCoverage(canvas, {
                                   "",
                                   "",
                                   "..11111111111",
                                   "..1.......11",
                                   "..1......1",
                                   "..1....11",
                                   "..1...1",
                                   "..1..1",
                                   "..111",
                                   "..1",
                               });
    }
}

TEST(RasterWireframe, SidesAreDrawnCToAThenAToBThenBToC) {
    // A thin Gouraud triangle: a (2,2) black, b (14,3) red 240, c (14,4)
    // blue 240. Sides c -> a and a -> b both pass pixel (4,2); a -> b is drawn
    // later and shows: red 240 * 2/12 = 40, no blue (c -> a would give blue
    // 40).
    Canvas canvas(16, 16);
    State state = noDepthNoCull();
    state.wireframe = true;
    state.flatShading = false;
    draw(canvas, state,
         {at(canvas, 2, 2, 0.5f, 0x000000), at(canvas, 14, 3, 0.5f, 0xF00000),
          at(canvas, 14, 4, 0.5f, 0x0000F0)},
         D3DPT_TRIANGLELIST, 1);
    EXPECT_EQ(canvas.count(4, 2), 2u);
    EXPECT_EQ(canvas.at(4, 2), 0xFF280000u);
    // b -> c is drawn last of all but leaves out its last pixel, (14,4),
    // which c -> a starts from with c's colour.
    EXPECT_EQ(canvas.at(14, 4), 0xFF0000F0u);
}

TEST(RasterWireframe, EndsOfALineInsideOrOutsideTheirDiamonds) {
    // Single segments: a pixel is drawn when the segment leaves its diamond;
    // the last point's diamond only with D3DRS_LASTPIXEL.
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        std::string withLast, withoutLast; // row 1 of the canvas
    };
    const Case cases[] = {
        // Starts inside diamond 0 (right of its centre), ends inside diamond 3.
        {"inside both ends", 0.3, 1, 3.2, 1, "1111", "111"},
        // Starts left of centre 1 (inside its diamond), ends inside diamond 4
        // before its centre: the end diamond is not crossed.
        {"ends before a centre", 0.6, 1, 3.6, 1, ".1111", ".111"},
        // Starts between diamonds (at a corner region), ends on a centre.
        {"ends on a centre", 0.5, 0.5, 4, 1, ".1111", ".111"},
        // Backwards: the first point is at the right.
        {"right to left", 4.2, 1, 1, 1, ".1111", "..111"},
    };
    for (const Case& c : cases) {
        for (int last = 0; last < 2; last++) {
            SCOPED_TRACE(std::string(c.name) + (last ? " with last pixel" : " without"));
            Canvas canvas(16, 16);
            State state = noDepthNoCull();
            state.lastPixel = last != 0;
            standin::raster::ScreenVertex a{}, b{};
            a.x = (int32_t)std::lround(c.x0 * 256);
            a.y = (int32_t)std::lround(c.y0 * 256);
            b.x = (int32_t)std::lround(c.x1 * 256);
            b.y = (int32_t)std::lround(c.y1 * 256);
            a.w = b.w = 1.0f;
            standin::raster::drawLine(canvas.target(), state, a, b, 0xFFFFFF);
            expectCoverage(canvas, {"", last ? c.withLast : c.withoutLast});
        }
    }
}

// ---- Two ways to find the spans, three kernel levels: the same pixels ----

// Whether the clockwise triangle v covers the sample (x, y): the three edge
// functions evaluated there directly, with the top-left rule.
bool coversSample(const standin::raster::ScreenVertex v[3], int x, int y) {
    for (int e = 0; e < 3; e++) {
        const standin::raster::ScreenVertex& p = v[e];
        const standin::raster::ScreenVertex& q = v[(e + 1) % 3];
        const int64_t dx = (int64_t)q.x - p.x, dy = (int64_t)q.y - p.y;
        const int64_t value = dx * ((int64_t)y * 256 - p.y) - dy * ((int64_t)x * 256 - p.x);
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        if (!(value > 0 || (value == 0 && topLeft))) {
            return false;
        }
    }
    return true;
}

TEST(RasterWalks, QuotientsByTheReciprocalAreExactFloorsForEveryBoundInsideTheTarget) {
    // floor(n / d) of whole numbers, d below 2^34 and the quotient below
    // 2^16 (a bound inside the target's columns), at the places where a
    // rounded product would fall off a whole number: exact multiples (the
    // product just below), one short of the next (just above), and from
    // the smallest to the largest d and quotient; then random ones.
    using standin::raster::RowWalk;
    const int64_t ds[] = {1,
                          2,
                          3,
                          7,
                          255,
                          256,
                          65535,
                          1000003,
                          (int64_t{1} << 33) + 1,
                          (int64_t{1} << 34) - 3,
                          (int64_t{1} << 34) - 1};
    const int64_t quotients[] = {0, 1, 63, 64, 4095, 32767, 32831, 65534, 65535};
    std::mt19937_64 random(7);
    std::vector<std::pair<int64_t, int64_t>> cases; // (n, d)
    for (int64_t d : ds) {
        for (int64_t q : quotients) {
            for (int64_t rest : {int64_t{0}, int64_t{1}, d / 2, d - 1}) {
                if (rest < d) {
                    cases.emplace_back(q * d + rest, d);
                }
            }
        }
    }
    for (int k = 0; k < 200000; ++k) {
        const int64_t d = 1 + (int64_t)(random() % ((uint64_t{1} << 34) - 1));
        const int64_t q = (int64_t)(random() % 65536);
        const int64_t rest = k % 2 == 0 ? (k % 4 == 0 ? 0 : d - 1) : (int64_t)(random() % d);
        cases.emplace_back(q * d + rest, d);
    }
    int wrong = 0;
    for (const auto& [n, d] : cases) {
        const double got = RowWalk::floorQuotient((double)n, 1.0 / (double)d);
        if (got != (double)(n / d) && ++wrong <= 5) {
            ADD_FAILURE() << n << " / " << d << ": " << got << ", not " << n / d;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << cases.size();
}

TEST(RasterWalks, RowStepsAndBoxScansMatchABruteForceReferenceAtEveryKernelLevel) {
    // Random triangles on the snapped grid, from a few pixels to far past the
    // target (as the guard band lets through): tiny, thin, large, with each
    // depth comparison and with and without depth writes. Coverage
    // must equal a pixel-by-pixel evaluation of the three edge functions with
    // the top-left rule; colours, depths and counts must be the same bits
    // whichever way the spans are found and whichever vector path writes them.
    using standin::raster::ScreenVertex;
    const int W = 64, H = 48;
    std::mt19937 random(20240611);
    auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    // Positions on a grid of `grid` subpixel units: whole and half pixels
    // put edges exactly through pixel centres, where the fill rule decides.
    auto vertex = [&](double cx, double cy, double spread, int grid) {
        ScreenVertex v{};
        v.x = grid * (int32_t)std::lround((cx + uniform(-spread, spread)) * 256 / grid);
        v.y = grid * (int32_t)std::lround((cy + uniform(-spread, spread)) * 256 / grid);
        v.fx = v.x / 256.0f;
        v.fy = v.y / 256.0f;
        v.z = (float)uniform(0, 1);
        v.w = (float)uniform(0.5, 4);
        // Colours at the ends of the range half of the time (the clamps).
        auto channel = [&] {
            const int pick = (int)(random() % 4);
            return pick == 0 ? 0.0f : pick == 1 ? 255.0f : (float)std::floor(uniform(0, 256));
        };
        v.r = channel();
        v.g = channel();
        v.b = channel();
        return v;
    };
    // The buffers' starting contents, the same for every way of drawing.
    std::vector<uint32_t> startColor((size_t)W * H);
    std::vector<uint16_t> startDepth((size_t)W * H);
    for (size_t k = 0; k < startColor.size(); k++) {
        startColor[k] = 0xFF000000u | (uint32_t)random() % 0x1000000u;
        startDepth[k] = (uint16_t)(random() % 65536);
    }
    struct Way {
        std::string name;
        int64_t boxLimit;
        Level level;
    };
    std::vector<Way> ways;
    for (const int64_t boxLimit : {int64_t(0), int64_t(1) << 30}) {
        for (Level level : standin::raster::availableLevels()) {
            ways.push_back({std::string(boxLimit == 0 ? "rows, " : "box, ") +
                                standin::raster::levelName(level),
                            boxLimit, level});
        }
    }
    const double spreads[] = {2, 6, 20, 60, 400, 30000};
    int triangles = 0, covered = 0;
    for (int t = 0; t < 2400; t++) {
        const double spread = spreads[t % 6];
        const int grids[] = {256, 128, 64, 1};
        const int grid = grids[(t / 6) % 4];
        ScreenVertex v[3];
        for (ScreenVertex& p : v) {
            p = vertex(uniform(-8, W + 8), uniform(-8, H + 8), spread, grid);
        }
        if (t % 5 == 0) {
            v[2] = v[1]; // a sliver: two vertices a hair apart
            v[2].x += (int32_t)(random() % 7) - 3;
            v[2].y += (int32_t)(random() % 7) - 3;
            v[2].fx = v[2].x / 256.0f;
            v[2].fy = v[2].y / 256.0f;
        }
        int64_t area = standin::raster::doubleArea(v[0], v[1], v[2]);
        if (area == 0) {
            continue;
        }
        if (area < 0) {
            std::swap(v[1], v[2]);
        }
        triangles++;
        // Brute force.
        std::vector<uint32_t> expected((size_t)W * H, 0u);
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                const bool inside = coversSample(v, x, y);
                expected[(size_t)y * W + x] = inside ? 1u : 0u;
                covered += inside;
            }
        }
        Canvas first(W, H);
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name + ", triangle " + std::to_string(t));
            Canvas canvas(W, H);
            canvas.color = startColor;
            canvas.depth = startDepth;
            State state = noDepthNoCull();
            state.flatShading = false;
            state.depthTest = true;
            state.depthFunc = (D3DCMPFUNC)(D3DCMP_NEVER + t % 8); // each in turn
            state.depthWrite = t % 3 != 0;
            Target target = canvas.target();
            target.options.boxScanLimit = way.boxLimit;
            target.options.level = way.level;
            standin::raster::fillTriangle(target, state, v[0], v[1], v[2], 0);
            // Coverage counts every pixel the depth test let through.
            for (size_t k = 0; k < expected.size(); k++) {
                const bool passes = expected[k] != 0;
                if (canvas.coverage[k] > (passes ? 1u : 0u)) {
                    ADD_FAILURE() << "pixel " << k % W << ", " << k / W << " written outside";
                    break;
                }
                if (canvas.coverage[k] == 0 && passes && canvas.depth[k] != startDepth[k]) {
                    ADD_FAILURE() << "depth written without a count";
                    break;
                }
            }
            if (&way == &ways[0]) {
                first = canvas;
            } else {
                ASSERT_EQ(canvas.coverage, first.coverage);
                ASSERT_EQ(canvas.color, first.color);
                ASSERT_EQ(canvas.depth, first.depth);
            }
        }
        // Coverage with the depth test out of the way equals the reference.
        Canvas plain(W, H);
        State state = noDepthNoCull();
        state.flatShading = false;
        Target target = plain.target();
        target.options.boxScanLimit = triangles % 2 ? 0 : 1 << 30;
        standin::raster::fillTriangle(target, state, v[0], v[1], v[2], 0);
        ASSERT_EQ(plain.coverage, expected) << "triangle " << t;
    }
    EXPECT_GT(triangles, 2000);
    EXPECT_GT(covered, 20000);
}

TEST(RasterWalks, OneColourWithoutDepthOrCountsMatchesTheReferenceAndItsDrawnExtents) {
    // The commonest triangle of all (one colour, no depth test, no coverage
    // counts) takes span loops of its own: rows of a triangle inside the
    // target's columns found in double precision, the others by integer
    // steps, and short spans written in overlapping groups. Each triangle of
    // the table, and random ones, drawn every way (rows or box scan, each
    // kernel level, with and without a colour summary) over a target that
    // had a partial clear to another colour must change exactly the pixels
    // the edge functions cover; with the summary, every pixel outside the
    // drawn extents keeps the background and a whole clear to it restores
    // every pixel.
    using standin::raster::ColorSummary;
    using standin::raster::ScreenVertex;
    const int W = 40, H = 24;
    const uint32_t kPaint = 0xFF12AB34u, kOther = 0xFF0000FFu;
    auto vertex = [](int64_t x, int64_t y) {
        ScreenVertex v{};
        v.x = (int32_t)x;
        v.y = (int32_t)y;
        v.fx = (float)x / 256.0f;
        v.fy = (float)y / 256.0f;
        v.z = 0.5f;
        v.w = 1.0f;
        return v;
    };
    struct Case {
        const char* name;
        int64_t x[3], y[3]; // subpixels, in any winding
    };
    const int64_t R = 256 * (W - 1), B = 256 * (H - 1), far = 256 * 60000;
    const Case table[] = {
        {"one pixel", {2550, 2570, 2550}, {1270, 1290, 1290}},
        {"no pixel: between two centres", {2570, 2600, 2570}, {1270, 1290, 1290}},
        {"a column one pixel wide, all rows", {2555, 2565, 2560}, {-10, -10, B + 10}},
        {"a row one pixel tall, all columns", {-10, R + 10, -10}, {1535, 1540, 1545}},
        {"left edge on column 0", {0, 0, 700}, {0, B, B / 2}},
        {"right edge on the last column", {R, R, R - 700}, {0, B, B / 2}},
        {"right edge a hair inside the last column", {R - 1, R - 1, R - 700}, {0, B, B / 2}},
        {"cut by the left side", {-900, 500, 400}, {100, 300, B}},
        {"cut by the right side", {R + 900, R - 500, R - 400}, {100, 300, B}},
        {"cut on both sides", {-3000, R + 3000, 2000}, {-500, 500, B + 800}},
        {"rows far above and below, columns inside", {300, R - 300, 5000}, {-far, 1000, far}},
        {"a sliver from far above to far below", {4000, 4001, 4100}, {-far, -far, far}},
        {"horizontal top edge through centres", {512, 4096, 2048}, {1024, 1024, 4000}},
        {"horizontal bottom edge through centres", {512, 2048, 4096}, {4096, 1024, 4096}},
        {"a diagonal a 256th of a pixel wide", {0, R, R + 1}, {0, B, B}},
        {"a long diagonal sliver", {300, 300 + 40, R - 200}, {200, 200 + 9, B - 100}},
        {"spans of 1 to 9 pixels", {2560, 2560 - 1150, 2560 + 1150}, {0, B, B}},
    };
    std::vector<std::array<ScreenVertex, 3>> triangles;
    std::vector<std::string> names;
    for (const Case& c : table) {
        triangles.push_back(
            {vertex(c.x[0], c.y[0]), vertex(c.x[1], c.y[1]), vertex(c.x[2], c.y[2])});
        names.push_back(c.name);
    }
    std::mt19937 random(20261215);
    auto coordinate = [&](int64_t size) {
        return (int64_t)(random() % (uint32_t)(size * 256 + 4000)) - 2000;
    };
    for (int k = 0; k < 600; k++) {
        std::array<ScreenVertex, 3> v;
        const int64_t cx = coordinate(W), cy = coordinate(H);
        const int64_t spread = k % 3 == 0 ? 300 : k % 3 == 1 ? 2500 : 12000;
        for (ScreenVertex& p : v) {
            p = vertex(cx + (int64_t)(random() % (uint32_t)spread) - spread / 2,
                       cy + (int64_t)(random() % (uint32_t)(3 * spread)) - 3 * spread / 2);
        }
        triangles.push_back(v);
        names.push_back("random " + std::to_string(k));
    }
    int pixels = 0;
    for (size_t t = 0; t < triangles.size(); t++) {
        ScreenVertex v[3] = {triangles[t][0], triangles[t][1], triangles[t][2]};
        const int64_t area = standin::raster::doubleArea(v[0], v[1], v[2]);
        if (area == 0) {
            continue;
        }
        if (area < 0) {
            std::swap(v[1], v[2]);
        }
        const std::vector<Level>& levels = standin::raster::availableLevels();
        for (size_t way = 0; way < 4 * levels.size(); way++) {
            const bool rows = way % 2 == 0;
            const Level level = levels[way / 2 % levels.size()];
            const bool summarised = way >= 2 * levels.size();
            SCOPED_TRACE(names[t] + (rows ? ", rows, " : ", box, ") +
                         standin::raster::levelName(level) + (summarised ? ", summary" : ""));
            Canvas canvas(W, H);
            Target target = canvas.target();
            target.coverage = nullptr;
            target.depth = nullptr;
            target.options.boxScanLimit = rows ? 0 : 1 << 30;
            target.options.level = level;
            ColorSummary summary;
            summary.reset(H, kBackground);
            if (summarised) {
                target.colorSummary = &summary;
            }
            // A partial clear to another colour first: the summary counts it as
            // drawn.
            const int32_t x1 = (int32_t)(t % 7), y1 = (int32_t)(t % 5);
            standin::raster::clearColor(target, kOther, x1, y1, x1 + 9, y1 + 4);
            State state = noDepthNoCull();
            standin::raster::fillTriangle(target, state, v[0], v[1], v[2], kPaint);
            for (int y = 0; y < H; y++) {
                // The row's drawn extent is exactly what the clear and the
                // triangle wrote: no narrower (the clears would leave
                // pixels behind) and no wider (they would clear more).
                int32_t drawnFirst = INT32_MAX, drawnEnd = INT32_MIN;
                for (int x = 0; x < W; x++) {
                    const bool cleared = x >= x1 && x < x1 + 9 && y >= y1 && y < y1 + 4;
                    const bool covered = coversSample(v, x, y);
                    const uint32_t want = covered ? kPaint : cleared ? kOther : kBackground;
                    ASSERT_EQ(canvas.at(x, y), want) << "(" << x << ", " << y << ")";
                    pixels += way == 0 && want == kPaint;
                    if (covered || cleared) {
                        drawnFirst = std::min(drawnFirst, (int32_t)x);
                        drawnEnd = std::max(drawnEnd, (int32_t)x + 1);
                    }
                }
                if (summarised) {
                    if (drawnFirst > drawnEnd) {
                        ASSERT_TRUE(summary.drawn[y].empty()) << "row " << y;
                    } else {
                        ASSERT_EQ(summary.drawn[y].first, drawnFirst) << "row " << y;
                        ASSERT_EQ(summary.drawn[y].end, drawnEnd) << "row " << y;
                    }
                }
            }
            if (summarised) {
                standin::raster::clearColor(target, 0, 0, 0, W, H);
                ASSERT_EQ(canvas.color, std::vector<uint32_t>((size_t)W * H, kBackground));
            }
        }
    }
    EXPECT_GT(pixels, 10000);
}

TEST(RasterWalks, PairsFilledAsQuadrilateralsGiveThePixelsAndExtentsOfTheirTwoTriangles) {
    // TriangleFill fills two one-colour triangles in a row that share an
    // edge and make a strictly convex quadrilateral as that quadrilateral,
    // whether it finds the shared edge itself (triangle() twice) or is told
    // it (pair(), as a strip's steps come; where that declines, the two go
    // to triangle() as the pipeline gives them).
    // Every quadrilateral of the table and random ones (most with corners
    // on whole pixels, so that shared corners and edges sit on sample
    // points, where the fill rule decides), split along either
    // diagonal, given in either order and with the second triangle's
    // corners rotated, filled every way (rows or box scan, each kernel
    // level, with and without a colour summary): the pixels must be those
    // the two triangles' edge functions cover, the drawn extents those of
    // the two filled one by one. Pairs that are not convex, or of two
    // colours, are filled one by one.
    using standin::raster::ColorSummary;
    using standin::raster::ScreenVertex;
    using standin::raster::TriangleFill;
    const int W = 40, H = 24;
    const uint32_t kPaint = 0xFF12AB34u, kOther = 0xFF0000FFu;
    auto vertex = [](int64_t x, int64_t y) {
        ScreenVertex v{};
        v.x = (int32_t)x;
        v.y = (int32_t)y;
        v.fx = (float)x / 256.0f;
        v.fy = (float)y / 256.0f;
        v.z = 0.5f;
        v.w = 1.0f;
        return v;
    };
    struct Quad {
        std::string name;
        int64_t x[4], y[4]; // subpixels, clockwise on screen
    };
    const int64_t P = 256;
    std::vector<Quad> quads = {
        {"square on sample points", {2 * P, 10 * P, 10 * P, 2 * P}, {2 * P, 2 * P, 10 * P, 10 * P}},
        {"diamond on sample points", {6 * P, 11 * P, 6 * P, P}, {P, 6 * P, 11 * P, 6 * P}},
        {"trapezoid, top and bottom through centres",
         {3 * P, 9 * P, 12 * P, P},
         {4 * P, 4 * P, 9 * P, 9 * P}},
        {"a thin sliver, as strips make",
         {5 * P, 5 * P + 30, 7 * P + 20, 7 * P - 10},
         {P, P, 20 * P, 20 * P}},
        {"cut by the left side and the bottom",
         {-3 * P, 8 * P, 9 * P, -5 * P},
         {-2 * P, -P, 30 * P, 26 * P}},
        {"cut by the right side", {30 * P, 50 * P, 45 * P, 33 * P}, {3 * P, 5 * P, 20 * P, 12 * P}},
        {"tiny: a box of a few pixels",
         {4 * P + 10, 6 * P, 6 * P + 40, 4 * P},
         {3 * P, 3 * P + 20, 5 * P, 4 * P + 100}},
        {"not convex: a dart", {2 * P, 12 * P, 6 * P, 2 * P}, {2 * P, 6 * P, 6 * P, 10 * P}},
    };
    std::mt19937 random(20261214);
    for (int k = 0; k < 300; k++) {
        // Four corners at rising angles round a centre (clockwise on a y-down
        // screen), on whole pixels for most, at random radii: mostly
        // convex, some not.
        Quad quad;
        quad.name = "random " + std::to_string(k);
        const double cx = (int)(random() % (W + 8)) - 4, cy = (int)(random() % (H + 8)) - 4;
        const double size = k % 3 == 0 ? 3 : k % 3 == 1 ? 8 : 30;
        const int grid = k % 4 == 3 ? 1 : 256;
        double angle = std::uniform_real_distribution<double>(0, 1.5)(random);
        for (int c = 0; c < 4; c++) {
            const double radius = size * std::uniform_real_distribution<double>(0.3, 1.0)(random);
            quad.x[c] = grid * std::llround((cx + radius * std::cos(angle)) * 256 / grid);
            quad.y[c] = grid * std::llround((cy + radius * std::sin(angle)) * 256 / grid);
            angle += std::uniform_real_distribution<double>(0.4, 2.0)(random);
        }
        quads.push_back(quad);
    }
    uint64_t paired = 0, pairedAsTold = 0, pixels = 0;
    for (const Quad& quad : quads) {
        const ScreenVertex c[4] = {vertex(quad.x[0], quad.y[0]), vertex(quad.x[1], quad.y[1]),
                                   vertex(quad.x[2], quad.y[2]), vertex(quad.x[3], quad.y[3])};
        for (int split = 0; split < 4; split++) {
            // Corners t, p, s, q from the quadrilateral's corner `split % 2`;
            // A = s, t, p and B = t, s, q (rotated when split >= 2), B first
            // for odd splits.
            const ScreenVertex& t = c[split % 2];
            const ScreenVertex& p = c[split % 2 + 1];
            const ScreenVertex& s = c[split % 2 + 2];
            const ScreenVertex& q = c[(split % 2 + 3) % 4];
            std::array<ScreenVertex, 3> a = {s, t, p};
            std::array<ScreenVertex, 3> b = split >= 2 ? std::array<ScreenVertex, 3>{s, q, t}
                                                       : std::array<ScreenVertex, 3>{t, s, q};
            if (split % 2 == 1) {
                std::swap(a, b);
            }
            if (standin::raster::doubleArea(a[0], a[1], a[2]) <= 0 ||
                standin::raster::doubleArea(b[0], b[1], b[2]) <= 0) {
                continue; // a triangle that does not wind clockwise: not a pair
            }
            const std::vector<Level>& levels = standin::raster::availableLevels();
            for (size_t way = 0; way < 4 * levels.size(); way++) {
                const bool rows = way % 2 == 0;
                const Level level = levels[way / 2 % levels.size()];
                const bool summarised = way >= 2 * levels.size();
                SCOPED_TRACE(quad.name + ", split " + std::to_string(split) +
                             (rows ? ", rows, " : ", box, ") + standin::raster::levelName(level) +
                             (summarised ? ", summary" : ""));
                // The same target three times: the pair through
                // TriangleFill as two triangles and as a pair told, and the
                // two triangles one by one.
                Canvas canvas(W, H), told(W, H), oneByOne(W, H);
                ColorSummary summary, toldSummary, oneByOneSummary;
                Target targets[3] = {canvas.target(), told.target(), oneByOne.target()};
                ColorSummary* summaries[3] = {&summary, &toldSummary, &oneByOneSummary};
                for (int k = 0; k < 3; k++) {
                    targets[k].coverage = nullptr;
                    targets[k].depth = nullptr;
                    targets[k].options.boxScanLimit = rows ? 0 : 1 << 30;
                    targets[k].options.level = level;
                    summaries[k]->reset(H, kBackground);
                    if (summarised) {
                        targets[k].colorSummary = summaries[k];
                    }
                    standin::raster::clearColor(targets[k], kOther, 3, 2, 15, 9);
                }
                const State state = noDepthNoCull();
                TriangleFill fill;
                fill.begin(targets[0], state);
                fill.triangle(a[0], a[1], a[2], kPaint);
                fill.triangle(b[0], b[1], b[2], kPaint);
                fill.finish();
                paired += way == 0 ? fill.pairsFilled() : 0;
                TriangleFill toldFill;
                toldFill.begin(targets[1], state);
                const int64_t area =
                    standin::raster::doubleArea(s, t, p) + standin::raster::doubleArea(t, s, q);
                if (!toldFill.pair(t, p, s, q, area, kPaint, kPaint)) {
                    toldFill.triangle(s, t, p, kPaint);
                    toldFill.triangle(t, s, q, kPaint);
                }
                toldFill.finish();
                pairedAsTold += way == 0 ? toldFill.pairsFilled() : 0;
                standin::raster::fillTriangle(targets[2], state, a[0], a[1], a[2], kPaint);
                standin::raster::fillTriangle(targets[2], state, b[0], b[1], b[2], kPaint);
                for (int y = 0; y < H; y++) {
                    for (int x = 0; x < W; x++) {
                        const bool cleared = x >= 3 && x < 15 && y >= 2 && y < 9;
                        const bool covered =
                            coversSample(a.data(), x, y) || coversSample(b.data(), x, y);
                        const uint32_t want = covered ? kPaint : cleared ? kOther : kBackground;
                        ASSERT_EQ(canvas.at(x, y), want) << "(" << x << ", " << y << ")";
                        ASSERT_EQ(told.at(x, y), want) << "(" << x << ", " << y << "), told";
                        pixels += way == 0 && covered;
                    }
                }
                if (summarised) {
                    for (int y = 0; y < H; y++) {
                        for (const ColorSummary* filled : {&summary, &toldSummary}) {
                            ASSERT_EQ(filled->drawn[y].first, oneByOneSummary.drawn[y].first)
                                << "row " << y;
                            ASSERT_EQ(filled->drawn[y].end, oneByOneSummary.drawn[y].end)
                                << "row " << y;
                        }
                    }
                }
            }
        }
    }
    // The fill did pair, so the comparisons above were of the
    // quadrilateral path.
    EXPECT_GT(paired, 500u);
    EXPECT_GT(pairedAsTold, 500u);
    EXPECT_GT(pixels, 20000u);

    // Not paired: two colours, or triangles with a depth test that writes
    // depth; each filled as one by one, depths included.
    const ScreenVertex square[4] = {vertex(2 * P, 2 * P), vertex(10 * P, 2 * P),
                                    vertex(10 * P, 10 * P), vertex(2 * P, 10 * P)};
    for (const bool depthTest : {false, true}) {
        SCOPED_TRACE(depthTest ? "one colour, depth test" : "two colours, no depth test");
        Canvas canvas(W, H), oneByOne(W, H);
        Target target = canvas.target(), reference = oneByOne.target();
        target.coverage = reference.coverage = nullptr;
        State state = noDepthNoCull();
        state.depthTest = depthTest;
        const uint32_t second = depthTest ? kPaint : kOther;
        TriangleFill fill;
        fill.begin(target, state);
        fill.triangle(square[2], square[0], square[1], kPaint);
        fill.triangle(square[0], square[2], square[3], second);
        fill.finish();
        standin::raster::fillTriangle(reference, state, square[2], square[0], square[1], kPaint);
        standin::raster::fillTriangle(reference, state, square[0], square[2], square[3], second);
        EXPECT_EQ(fill.pairsFilled(), 0u);
        // Told that they share an edge, the fill declines them, filling
        // nothing.
        Canvas untouched(W, H);
        Target toldTarget = untouched.target();
        toldTarget.coverage = nullptr;
        TriangleFill told;
        told.begin(toldTarget, state);
        const int64_t area = 2 * standin::raster::doubleArea(square[0], square[1], square[2]);
        EXPECT_FALSE(told.pair(square[0], square[1], square[2], square[3], area, kPaint, second));
        told.finish();
        EXPECT_EQ(untouched.color, Canvas(W, H).color);
        EXPECT_EQ(untouched.depth, Canvas(W, H).depth);
        EXPECT_EQ(canvas.color, oneByOne.color);
        EXPECT_EQ(canvas.depth, oneByOne.depth);
        EXPECT_NE(canvas.color, Canvas(W, H).color);
    }
}

TEST(RasterWalks, PairingForgetsADepthDecisionOnceAFillWritesDepths) {
    // With the depth test on and a uniform depth summary, a triangle of one
    // depth that passes everywhere and changes no depth is filled without
    // the test (and may pair). Once another triangle of the draw writes
    // depths, that decision no longer holds for later triangles of the first
    // depth: the last one below must fail where the middle one wrote a
    // nearer depth. Each way, through TriangleFill and one by one.
    using standin::raster::DepthSummary;
    using standin::raster::ScreenVertex;
    using standin::raster::TriangleFill;
    const int W = 24, H = 16;
    const uint32_t kFar = 0xFF112233u, kNear = 0xFF445566u, kLater = 0xFF778899u;
    auto vertex = [](int x, int y, float z) {
        ScreenVertex v{};
        v.x = x * 256;
        v.y = y * 256;
        v.fx = (float)x;
        v.fy = (float)y;
        v.z = z;
        v.w = 1.0f;
        return v;
    };
    struct Tri {
        ScreenVertex a, b, c;
        uint32_t color;
    };
    // All clockwise; the stored depth is that of z = 0.5.
    const Tri tris[] = {
        {vertex(1, 1, 0.5f), vertex(10, 1, 0.5f), vertex(1, 10, 0.5f), kFar},
        {vertex(4, 2, 0.25f), vertex(20, 2, 0.25f), vertex(4, 14, 0.25f), kNear},
        {vertex(2, 3, 0.5f), vertex(22, 3, 0.5f), vertex(2, 15, 0.5f), kLater},
    };
    State state = noDepthNoCull();
    state.depthTest = true;
    state.depthWrite = true;
    state.depthFunc = D3DCMP_LESSEQUAL;
    const uint16_t stored = standin::raster::depthValue(0.5f);
    Canvas canvas(W, H), oneByOne(W, H);
    DepthSummary summaries[2];
    Target targets[2] = {canvas.target(), oneByOne.target()};
    Canvas* canvases[2] = {&canvas, &oneByOne};
    for (int k = 0; k < 2; k++) {
        std::fill(canvases[k]->depth.begin(), canvases[k]->depth.end(), stored);
        summaries[k].uniform = true;
        summaries[k].value = stored;
        targets[k].coverage = nullptr;
        targets[k].depthSummary = &summaries[k];
    }
    TriangleFill fill;
    fill.begin(targets[0], state);
    for (const Tri& t : tris) {
        fill.triangle(t.a, t.b, t.c, t.color);
        standin::raster::fillTriangle(targets[1], state, t.a, t.b, t.c, t.color);
    }
    fill.finish();
    EXPECT_EQ(canvas.color, oneByOne.color);
    EXPECT_EQ(canvas.depth, oneByOne.depth);
    EXPECT_FALSE(summaries[0].uniform);
    // The fixture does what it is for: the near triangle shows through the
    // later one, which is drawn where the near one is not.
    EXPECT_EQ(canvas.at(6, 5), kNear);
    EXPECT_EQ(canvas.at(3, 12), kLater);
    EXPECT_EQ(canvas.at(1, 1), kFar);
}

// ---- Depth ----

TEST(RasterDepth, ComparisonsWritesAndTheDepthBufferOff) {
    // A square at depth 0.25 drawn over a background of 0.5 written first.
    struct Case {
        const char* name;
        bool depthTest;
        D3DCMPFUNC func;
        bool write;
        bool passes;
    };
    const Case cases[] = {
        {"never", true, D3DCMP_NEVER, true, false},
        {"less", true, D3DCMP_LESS, true, true},
        {"equal", true, D3DCMP_EQUAL, true, false},
        {"lessequal", true, D3DCMP_LESSEQUAL, true, true},
        {"greater", true, D3DCMP_GREATER, true, false},
        {"notequal", true, D3DCMP_NOTEQUAL, true, true},
        {"greaterequal", true, D3DCMP_GREATEREQUAL, true, false},
        {"always", true, D3DCMP_ALWAYS, true, true},
        {"lessequal, no write", true, D3DCMP_LESSEQUAL, false, true},
        {"depth off", false, D3DCMP_NEVER, true, true},
    };
    const uint16_t back = standin::raster::depthValue(0.5f);
    const uint16_t front = standin::raster::depthValue(0.25f);
    EXPECT_EQ(back, 32768);
    EXPECT_EQ(front, 16384);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 16);
        State state = noDepthNoCull();
        state.depthTest = true;
        state.depthFunc = D3DCMP_ALWAYS;
        draw(canvas, state,
             {at(canvas, 0, 0, 0.5f, 0x0000FF), at(canvas, 16, 0, 0.5f, 0x0000FF),
              at(canvas, 0, 16, 0.5f, 0x0000FF), at(canvas, 16, 16, 0.5f, 0x0000FF)},
             D3DPT_TRIANGLESTRIP, 2);
        state.depthTest = c.depthTest;
        state.depthFunc = c.func;
        state.depthWrite = c.write;
        draw(canvas, state,
             {at(canvas, 4, 4, 0.25f, 0x00FF00), at(canvas, 8, 4, 0.25f, 0x00FF00),
              at(canvas, 4, 8, 0.25f, 0x00FF00), at(canvas, 8, 8, 0.25f, 0x00FF00)},
             D3DPT_TRIANGLESTRIP, 2);
        EXPECT_EQ(canvas.at(5, 5), c.passes ? 0xFF00FF00u : 0xFF0000FFu);
        EXPECT_EQ(canvas.at(2, 2), 0xFF0000FFu);
        const bool written = c.depthTest && c.passes && c.write;
        EXPECT_EQ(canvas.depthAt(5, 5), written ? front : back);
    }
}

// The rectangle of a random clear of a W x H target: the whole target, or
// (partial) a random rectangle, sometimes reaching past the target.
struct ClearRect {
    int32_t x1, y1, x2, y2;
};
ClearRect clearRect(std::mt19937& random, int W, int H, bool partial) {
    if (!partial) {
        return {0, 0, W, H};
    }
    ClearRect r;
    r.x1 = (int32_t)(random() % (uint32_t)(W + 4)) - 2;
    r.y1 = (int32_t)(random() % (uint32_t)(H + 4)) - 2;
    r.x2 = r.x1 + (int32_t)(random() % (uint32_t)W);
    r.y2 = r.y1 + (int32_t)(random() % (uint32_t)H);
    return r;
}

TEST(RasterDepth, TheDepthSummaryChangesNoPixelAndStaysTrue) {
    // Two canvases take the same random sequence of depth clears (whole and
    // partial) and draws (triangles and wireframe, one depth throughout or
    // varying, every comparison, writes on and off). One keeps a summary of
    // its depth buffer, so it may decide a test once, skip depth writes of
    // the value already there and skip clears to it; the other reads and
    // writes every value. Half of the draws count coverage and half do not
    // (one-colour triangles without a depth test left and without counts
    // take a fill path of their own). Colours, depths and counts must stay
    // identical, and whenever the summary says uniform, every depth value
    // must be its value.
    using standin::raster::DepthSummary;
    const int W = 40, H = 32;
    std::mt19937 random(20261213);
    auto pick = [&](int n) { return (int)(random() % (uint32_t)n); };
    // Depths that clears and triangles share, so that they meet often.
    const float depths[] = {0.0f, 0.25f, 0.5f, 1.0f};
    Canvas kept(W, H), plain(W, H);
    DepthSummary summary;
    summary.uniform = true;
    summary.value = 0xFFFF; // the canvases start at depth 1
    int decidedOnce = 0, oneColourUncounted = 0;
    for (int step = 0; step < 4000; step++) {
        SCOPED_TRACE("step " + std::to_string(step));
        Target fast = kept.target();
        fast.depthSummary = &summary;
        const int op = pick(12);
        if (op < 2) {
            const float z = depths[pick(4)];
            const ClearRect r = clearRect(random, W, H, op == 1);
            standin::raster::clearDepth(fast, z, r.x1, r.y1, r.x2, r.y2);
            standin::raster::clearDepth(plain.target(), z, r.x1, r.y1, r.x2, r.y2);
        } else {
            State state = noDepthNoCull();
            state.depthTest = pick(5) != 0;
            state.depthFunc = (D3DCMPFUNC)(D3DCMP_NEVER + pick(8));
            state.depthWrite = pick(3) != 0;
            state.wireframe = pick(5) == 0;
            state.flatShading = pick(2) == 0;
            const bool oneDepth = pick(10) < 7;
            const float z = depths[pick(4)];
            std::vector<ClipVertex> v;
            const int triangles = 1 + pick(3);
            for (int k = 0; k < 3 * triangles; k++) {
                v.push_back(at(kept, pick(W + 16) - 8, pick(H + 16) - 8,
                               oneDepth ? z : (float)pick(1001) / 1000.0f,
                               (D3DCOLOR)random() & 0xFFFFFFu));
            }
            decidedOnce += summary.uniform && state.depthTest && oneDepth;
            Target slow = plain.target();
            if (pick(2) == 0) {
                fast.coverage = nullptr;
                slow.coverage = nullptr;
                oneColourUncounted += summary.uniform && state.depthTest && oneDepth &&
                                      state.flatShading && !state.wireframe;
            }
            Pipeline pipeline;
            Counts counts;
            pipeline.draw(fast, state, v.data(), v.size(), D3DPT_TRIANGLELIST, triangles, &counts);
            pipeline.draw(slow, state, v.data(), v.size(), D3DPT_TRIANGLELIST, triangles, &counts);
        }
        ASSERT_EQ(kept.color, plain.color);
        ASSERT_EQ(kept.depth, plain.depth);
        ASSERT_EQ(kept.coverage, plain.coverage);
        if (summary.uniform) {
            ASSERT_TRUE(std::all_of(kept.depth.begin(), kept.depth.end(),
                                    [&](uint16_t d) { return d == summary.value; }))
                << "the summary says every depth is " << summary.value;
        }
    }
    // The sequence did reach the decisions the summary makes.
    EXPECT_GT(decidedOnce, 300);
    EXPECT_GT(oneColourUncounted, 50);
}

TEST(RasterKernels, TheClearsRunsAtEveryLevelWriteWhatTheScalarLevelWrites) {
    // The clears' kernels, a run of one value (pixelFill) and every row's
    // extent set to one value (fillExtents), at each level this machine
    // has, against the scalar level and against the pixels the run names:
    // every length from -2 to 40 (none written when not positive) from
    // each of eight offsets, between canaries; and 48 rows whose extents
    // take every length from 0 to 40 at those offsets, with empty ones
    // (RowExtent::none() as well) left alone.
    const uint32_t kCanary = 0xFF5A5A5Au, kFill = 0xFF0080FFu;
    constexpr int kRow = 64;
    for (Level level : standin::raster::availableLevels()) {
        SCOPED_TRACE(standin::raster::levelName(level));
        for (int n = -2; n <= 40; n++) {
            for (int offset = 0; offset < 8; offset++) {
                SCOPED_TRACE("run of " + std::to_string(n) + " at " + std::to_string(offset));
                std::vector<uint32_t> got(kRow, kCanary), scalar(kRow, kCanary),
                    named(kRow, kCanary);
                standin::raster::pixelFill(level)(got.data() + offset, n, kFill);
                standin::raster::pixelFill(Level::kScalar)(scalar.data() + offset, n, kFill);
                std::fill(named.begin() + offset, named.begin() + offset + std::max(n, 0), kFill);
                ASSERT_EQ(got, scalar);
                ASSERT_EQ(scalar, named);
            }
        }
        constexpr int kRows = 48;
        std::vector<RowExtent> extents(kRows);
        for (int row = 0; row < kRows; row++) {
            const int length = row % 41, offset = row % 8;
            extents[row] = row == 41 ? RowExtent::none() : RowExtent{offset, offset + length};
        }
        std::vector<uint32_t> got(kRows * kRow, kCanary), scalar(kRows * kRow, kCanary),
            named(kRows * kRow, kCanary);
        standin::raster::fillExtents(level, got.data(), kRow, extents.data(), kRows, kFill);
        standin::raster::fillExtents(Level::kScalar, scalar.data(), kRow, extents.data(), kRows,
                                     kFill);
        for (int row = 0; row < kRows; row++) {
            for (int32_t x = extents[row].first; x < extents[row].end; x++) {
                named[(size_t)row * kRow + x] = kFill;
            }
        }
        EXPECT_EQ(got, scalar);
        EXPECT_EQ(scalar, named);
    }
}

TEST(RasterKernels, SpanDepthsAtEveryLevelRoundAsTheScalarLevelRounds) {
    // A span's depths (spanDepths) at each level against the scalar level
    // and against depth16 pixel by pixel: every length from 0 to 40, for
    // ramps inside [0, 1], ramps that cross 0 or 1 (clamped), ones that
    // land on the halves the rounding decides, a flat one, and a NaN slope
    // (every depth 0). Past the length up to the next multiple of 8 the
    // kernel may write; beyond that it must not.
    struct Ramp {
        const char* name;
        float z0, dz;
    };
    const Ramp ramps[] = {
        {"inside", 0.25f, 0.013f},          {"falling through 0", 0.1f, -0.007f},
        {"rising through 1", 0.9f, 0.009f}, {"on the halves", 0.5f / 65535.0f, 1.0f / 65535.0f},
        {"flat", 0.6180339f, 0.0f},         {"NaN slope", 0.5f, std::nanf("")},
    };
    const uint16_t kCanary = 0x5A5A;
    for (Level level : standin::raster::availableLevels()) {
        SCOPED_TRACE(standin::raster::levelName(level));
        for (const Ramp& ramp : ramps) {
            for (int n = 0; n <= 40; n++) {
                SCOPED_TRACE(std::string(ramp.name) + ", " + std::to_string(n) + " pixels");
                const int room = (n + 7) / 8 * 8;
                std::vector<uint16_t> got(room + 8, kCanary), scalar(room + 8, kCanary);
                standin::raster::spanDepths(level, ramp.z0, ramp.dz, n, got.data());
                standin::raster::spanDepths(Level::kScalar, ramp.z0, ramp.dz, n, scalar.data());
                for (int k = 0; k < n; k++) {
                    ASSERT_EQ(got[k], scalar[k]) << "pixel " << k;
                    ASSERT_EQ(scalar[k], standin::raster::depth16(ramp.z0 + ramp.dz * (float)k))
                        << "pixel " << k;
                }
                for (int k = room; k < room + 8; k++) {
                    ASSERT_EQ(got[k], kCanary) << "written past its room at " << k;
                }
            }
        }
    }
}

TEST(RasterKernels, GouraudColoursAtEveryLevelRoundAsTheScalarLevelRounds) {
    // A span's Gouraud colours (gouraudColors) at each level against the
    // scalar level and against channelByte of (c/w)(k) / (1/w)(k) pixel by
    // pixel: every length from 0 to 40, for a perspective ramp, channels
    // driven past 255 and below 0 (clamped), values on the rounding's
    // halves, and a 1/w of 0 (every channel 0 * infinity: NaN, giving 0).
    // Past the length up to the next multiple of 8 the kernel may write;
    // beyond that it must not.
    struct Ramp {
        const char* name;
        float q0, dq, r0, dr, g0, dg, b0, db;
    };
    const Ramp ramps[] = {
        {"perspective", 0.9f, -0.011f, 200.0f, -3.1f, 10.0f, 4.7f, 128.0f, 0.3f},
        {"clamped", 1.0f, 0.0f, 250.0f, 2.5f, 5.0f, -1.5f, -20.0f, 30.0f},
        {"on the halves", 1.0f, 0.0f, 0.5f, 1.0f, 254.5f, -1.0f, 127.5f, 0.0f},
        {"no 1/w", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    const uint32_t kCanary = 0x5A5A5A5Au;
    for (Level level : standin::raster::availableLevels()) {
        SCOPED_TRACE(standin::raster::levelName(level));
        for (const Ramp& c : ramps) {
            for (int n = 0; n <= 40; n++) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " pixels");
                const int room = (n + 7) / 8 * 8;
                std::vector<uint32_t> got(room + 8, kCanary), scalar(room + 8, kCanary);
                standin::raster::gouraudColors(level, c.q0, c.dq, c.r0, c.dr, c.g0, c.dg, c.b0,
                                               c.db, n, got.data());
                standin::raster::gouraudColors(Level::kScalar, c.q0, c.dq, c.r0, c.dr, c.g0, c.dg,
                                               c.b0, c.db, n, scalar.data());
                for (int k = 0; k < n; k++) {
                    const float fk = (float)k;
                    const float w = 1.0f / (c.q0 + c.dq * fk);
                    using standin::raster::channelByte;
                    const uint32_t expected = 0xFF000000u |
                                              channelByte((c.r0 + c.dr * fk) * w) << 16 |
                                              channelByte((c.g0 + c.dg * fk) * w) << 8 |
                                              channelByte((c.b0 + c.db * fk) * w);
                    ASSERT_EQ(got[k], scalar[k]) << "pixel " << k;
                    ASSERT_EQ(scalar[k], expected) << "pixel " << k;
                }
                for (int k = room; k < room + 8; k++) {
                    ASSERT_EQ(got[k], kCanary) << "written past its room at " << k;
                }
            }
        }
    }
}

TEST(RasterKernels, TheRowJoinsAtEveryLevelJoinWhatTheScalarLevelJoins) {
    // The kernels that join rows' extents (changedRows for a present's
    // take, drawnIntoCleared for a clear's rewrite of what was drawn) at
    // each level, rows done by the kernel and the rest by the caller's
    // loop, against the scalar level and against RowExtent::widen: every
    // pair of a cleared and a drawn extent from a table of empty ones
    // (RowExtent() and none()), one pixel, lengths up to 40 at offsets,
    // overlapping, apart and nested, over a row count that leaves a tail.
    const std::vector<RowExtent> kinds = {RowExtent(), RowExtent::none(), {0, 1},
                                          {3, 4},      {0, 40},           {7, 47},
                                          {5, 12},     {12, 5}, // empty the other way round
                                          {-3, 2},     {20, 21},          {1000, 16384}};
    std::vector<RowExtent> cleared, drawn;
    for (const RowExtent& c : kinds) {
        for (const RowExtent& d : kinds) {
            cleared.push_back(c);
            drawn.push_back(d);
        }
    }
    cleared.push_back({2, 9}); // 122 rows: not a whole number of vectors
    drawn.push_back(RowExtent::none());
    const size_t rows = cleared.size();
    std::vector<RowExtent> joined(rows);
    for (size_t row = 0; row < rows; row++) {
        joined[row] = cleared[row];
        if (!drawn[row].empty()) {
            joined[row].widen(drawn[row].first, drawn[row].end);
        }
    }
    const auto extents = [](const std::vector<RowExtent>& v) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const RowExtent& e : v) {
            out.push_back({e.first, e.end});
        }
        return out;
    };
    for (Level level : standin::raster::availableLevels()) {
        SCOPED_TRACE(standin::raster::levelName(level));
        // The take: the summary's own loop finishes the rows the kernel left.
        standin::raster::ColorSummary taken;
        taken.reset((int)rows, 0);
        taken.allChanged = false;
        taken.cleared = cleared;
        taken.drawn = drawn;
        std::vector<RowExtent> changed;
        ASSERT_TRUE(standin::raster::takeChangedRows(&taken, &changed, level));
        EXPECT_EQ(extents(changed), extents(joined));
        EXPECT_EQ(extents(taken.cleared), extents(std::vector<RowExtent>(rows)));
        EXPECT_EQ(extents(taken.drawn), extents(drawn));
        // The rewrite, kernel alone: the rows it did (none at a level
        // without it) are what widen gives, the rest untouched.
        std::vector<RowExtent> into = cleared, from = drawn;
        const size_t done =
            standin::raster::drawnIntoCleared(level, into.data(), from.data(), rows);
        ASSERT_LE(done, rows);
        for (size_t row = 0; row < done; row++) {
            SCOPED_TRACE("row " + std::to_string(row));
            EXPECT_EQ(into[row].first, joined[row].first);
            EXPECT_EQ(into[row].end, joined[row].end);
            EXPECT_EQ(from[row].first, RowExtent::none().first);
            EXPECT_EQ(from[row].end, RowExtent::none().end);
        }
        for (size_t row = done; row < rows; row++) {
            EXPECT_EQ(into[row].first, cleared[row].first);
            EXPECT_EQ(from[row].end, drawn[row].end);
        }
    }
}

TEST(RasterClear, RowsOfEveryWidthAtEveryKernelLevelStopAtTheirEnds) {
    // A colour clear fills each row with the widest stores the kernels
    // allow: sixteen groups of eight at a time, then up to fifteen more
    // groups, groups of four, a last group overlapping the one before,
    // single pixels. Rectangles of every width from 1 to 400 (past three
    // rounds of sixteen groups, with every remainder) at several offsets,
    // one row tall and several, must change exactly their pixels, and the
    // pixels around them must keep the canary.
    const int W = 408, H = 6;
    const uint32_t kCanary = 0xFF5A5A5Au, kFill = 0xFF0080FFu;
    for (Level level : standin::raster::availableLevels()) {
        for (int width = 1; width <= 400; width++) {
            for (int x1 : {0, 1, 3, 7}) {
                SCOPED_TRACE(std::string(standin::raster::levelName(level)) + ", width " +
                             std::to_string(width) + " at " + std::to_string(x1));
                Canvas canvas(W, H);
                std::fill(canvas.color.begin(), canvas.color.end(), kCanary);
                Target target = canvas.target();
                target.options.level = level;
                const int y1 = width % 3, y2 = y1 + 1 + width % 4;
                standin::raster::clearColor(target, kFill, x1, y1, x1 + width, y2);
                for (int y = 0; y < H; y++) {
                    for (int x = 0; x < W; x++) {
                        const bool inside = x >= x1 && x < x1 + width && y >= y1 && y < y2;
                        ASSERT_EQ(canvas.at(x, y), inside ? kFill : kCanary)
                            << "(" << x << ", " << y << ")";
                    }
                }
            }
        }
    }
}

// The hull of a row's cleared and drawn extents as the clears join them:
// the cleared one widened by the drawn one where that holds pixels (the
// cleared one as it is, empty or not, where the drawn one is empty).
standin::RowExtent hullOf(const standin::RowExtent& cleared, const standin::RowExtent& drawn) {
    if (drawn.empty()) {
        return cleared;
    }
    return cleared.empty() ? drawn
                           : standin::RowExtent{std::min(cleared.first, drawn.first),
                                                std::max(cleared.end, drawn.end)};
}

TEST(RasterClear, ChangedRowsJoinClearedAndDrawnExtentsAlikeOnEveryKernelPath) {
    // takeChangedRows joins each row's cleared and drawn extents (four rows
    // at a time where AVX2 does it, the rest one at a time). Random summaries
    // of 1 to 23 rows, with extents empty in each way they can be
    // (RowExtent(), none(), first == end, first > end) or holding pixels:
    // each changed row must be the hull of the row's non-empty extents (the
    // cleared one as it was when both are empty), the same bits on every
    // path, and every cleared extent must start again empty.
    using standin::raster::ColorSummary;
    std::mt19937 random(1214);
    const auto extent = [&]() {
        const int32_t a = (int32_t)(random() % 200) - 20, b = (int32_t)(random() % 200) - 20;
        switch (random() % 6) {
        case 0:
            return RowExtent();
        case 1:
            return RowExtent::none();
        case 2:
            return RowExtent{a, a};
        case 3:
            return RowExtent{std::max(a, b), std::min(a, b)};
        default:
            return RowExtent{std::min(a, b), std::max(a, b) + 1};
        }
    };
    for (int rows = 1; rows <= 23; rows++) {
        for (int trial = 0; trial < 40; trial++) {
            SCOPED_TRACE(std::to_string(rows) + " rows, trial " + std::to_string(trial));
            ColorSummary summary;
            summary.reset(rows, kBackground);
            summary.allChanged = false;
            for (int row = 0; row < rows; row++) {
                summary.cleared[row] = extent();
                summary.drawn[row] = extent();
            }
            const ColorSummary before = summary;
            for (Level level : standin::raster::availableLevels()) {
                SCOPED_TRACE(standin::raster::levelName(level));
                ColorSummary taken = before;
                std::vector<RowExtent> changed;
                ASSERT_TRUE(standin::raster::takeChangedRows(&taken, &changed, level));
                ASSERT_EQ(changed.size(), (size_t)rows);
                for (int row = 0; row < rows; row++) {
                    const RowExtent hull = hullOf(before.cleared[row], before.drawn[row]);
                    EXPECT_EQ(changed[row].first, hull.first) << "row " << row;
                    EXPECT_EQ(changed[row].end, hull.end) << "row " << row;
                    EXPECT_EQ(taken.cleared[row].first, 0);
                    EXPECT_EQ(taken.cleared[row].end, 0);
                }
            }
        }
    }
}

TEST(RasterClear, ARewriteJoinsEachRowsDrawnExtentIntoItsClearedOneOnEveryKernelPath) {
    // A whole clear to the value the summary holds rewrites only what was
    // drawn, then joins each row's drawn extent into its cleared one (four
    // rows at a time where AVX2 does it) and leaves nothing drawn. Canvases
    // of 1 to 23 rows with random drawn extents (or none) and cleared ones
    // empty in each way they can be or holding pixels: every pixel must be
    // the background again, each cleared extent the hull of the row's
    // non-empty extents, and each drawn extent none(), on every path.
    using standin::raster::ColorSummary;
    const int W = 64;
    std::mt19937 random(1215);
    for (int rows = 1; rows <= 23; rows++) {
        for (int trial = 0; trial < 20; trial++) {
            SCOPED_TRACE(std::to_string(rows) + " rows, trial " + std::to_string(trial));
            ColorSummary start;
            start.reset(rows, kBackground);
            for (int row = 0; row < rows; row++) {
                const int32_t a = (int32_t)(random() % W), b = (int32_t)(random() % W);
                const int kind = (int)(random() % 4);
                start.cleared[row] = kind == 0   ? RowExtent()
                                     : kind == 1 ? RowExtent{b, a < b ? a : b}
                                                 : RowExtent{std::min(a, b), std::max(a, b) + 1};
                if (random() % 3 != 0) {
                    const int32_t c = (int32_t)(random() % W), d = (int32_t)(random() % W);
                    start.drawn[row] = RowExtent{std::min(c, d), std::max(c, d) + 1};
                }
            }
            for (Level level : standin::raster::availableLevels()) {
                SCOPED_TRACE(standin::raster::levelName(level));
                Canvas canvas(W, rows);
                ColorSummary summary = start;
                for (int row = 0; row < rows; row++) {
                    const RowExtent& d = start.drawn[row];
                    for (int x = d.first; x < d.end; x++) {
                        canvas.color[(size_t)row * W + x] = 0xFF123456u; // drawn
                    }
                }
                Target target = canvas.target();
                target.coverage = nullptr;
                target.options.level = level;
                target.colorSummary = &summary;
                standin::raster::clearColor(target, kBackground, 0, 0, W, rows);
                EXPECT_EQ(canvas.color, std::vector<uint32_t>((size_t)W * rows, kBackground));
                for (int row = 0; row < rows; row++) {
                    const RowExtent hull = hullOf(start.cleared[row], start.drawn[row]);
                    EXPECT_EQ(summary.cleared[row].first, hull.first) << "row " << row;
                    EXPECT_EQ(summary.cleared[row].end, hull.end) << "row " << row;
                    EXPECT_EQ(summary.drawn[row].first, RowExtent::none().first) << "row " << row;
                    EXPECT_EQ(summary.drawn[row].end, RowExtent::none().end) << "row " << row;
                }
            }
        }
    }
}

TEST(RasterClear, TheColourSummaryChangesNoPixelAndItsChangedRowsHoldEveryChange) {
    // Two canvases take the same random sequence of colour clears (whole and
    // partial, to the colour the summary holds or another), triangles and
    // wireframe. One keeps a colour summary, so a whole clear may rewrite
    // only what was drawn; the other fills every pixel. Colours and counts
    // must stay identical; while the summary is known, every pixel outside
    // its rows' drawn extents must hold its value. At random "presents" a
    // shadow copy takes only the changed rows (or everything when the
    // summary says all changed) and must then equal the canvas.
    using standin::raster::ColorSummary;
    const int W = 40, H = 32;
    std::mt19937 random(20261214);
    auto pick = [&](int n) { return (int)(random() % (uint32_t)n); };
    const D3DCOLOR clears[] = {0x000000, 0x000000, 0x0000FF};
    Canvas kept(W, H), plain(W, H);
    ColorSummary summary;
    summary.reset(H, kBackground);
    std::vector<uint32_t> shadow = kept.color;
    std::vector<RowExtent> changed;
    int rewrites = 0, partialTakes = 0, wholeTakes = 0;
    for (int step = 0; step < 4000; step++) {
        SCOPED_TRACE("step " + std::to_string(step));
        Target fast = kept.target();
        fast.colorSummary = &summary;
        const int op = pick(14);
        if (op < 3) {
            const D3DCOLOR color = clears[pick(3)];
            const ClearRect r = clearRect(random, W, H, op == 2);
            rewrites += op < 2 && summary.known && summary.value == (0xFF000000u | color);
            standin::raster::clearColor(fast, color, r.x1, r.y1, r.x2, r.y2);
            standin::raster::clearColor(plain.target(), color, r.x1, r.y1, r.x2, r.y2);
        } else if (op == 3) {
            if (standin::raster::takeChangedRows(&summary, &changed,
                                                 standin::raster::bestLevel())) {
                partialTakes++;
                for (int y = 0; y < H; y++) {
                    for (int x = changed[y].first; x < changed[y].end; x++) {
                        shadow[(size_t)y * W + x] = kept.color[(size_t)y * W + x];
                    }
                }
            } else {
                wholeTakes++;
                shadow = kept.color;
            }
            ASSERT_EQ(shadow, kept.color) << "a pixel changed outside the changed rows";
        } else {
            State state = noDepthNoCull();
            state.wireframe = pick(4) == 0;
            state.flatShading = pick(2) == 0;
            std::vector<ClipVertex> v;
            const int triangles = 1 + pick(3);
            for (int k = 0; k < 3 * triangles; k++) {
                // Mostly small, somewhere on (or off) the target.
                const int cx = pick(W + 16) - 8, cy = pick(H + 16) - 8;
                v.push_back(at(kept, cx + pick(13) - 6, cy + pick(13) - 6, 0.5f,
                               (D3DCOLOR)random() & 0xFFFFFFu));
            }
            Pipeline pipeline;
            Counts counts;
            pipeline.draw(fast, state, v.data(), v.size(), D3DPT_TRIANGLELIST, triangles, &counts);
            draw(plain, state, v, D3DPT_TRIANGLELIST, triangles);
        }
        ASSERT_EQ(kept.color, plain.color);
        ASSERT_EQ(kept.coverage, plain.coverage);
        if (summary.known) {
            for (int y = 0; y < H; y++) {
                for (int x = 0; x < W; x++) {
                    if (x < summary.drawn[y].first || x >= summary.drawn[y].end) {
                        ASSERT_EQ(kept.at(x, y), summary.value)
                            << "(" << x << ", " << y << ") lies outside what was drawn";
                    }
                }
            }
        }
    }
    // The sequence did reach the summary's shortcuts.
    EXPECT_GT(rewrites, 200);
    EXPECT_GT(partialTakes, 100);
    EXPECT_GT(wholeTakes, 20);
}

TEST(RasterDepth, DepthIsInterpolatedLinearlyOnScreenAndRoundedTo16Bits) {
    // z/w 0 at the left edge and 1 at the right of a quad 0..16 wide: pixel
    // x has z = x/16 whatever the w of the vertices.
    Canvas canvas(16, 16);
    State state = noDepthNoCull();
    state.depthTest = true;
    state.depthFunc = D3DCMP_ALWAYS;
    draw(canvas, state,
         {withW(at(canvas, 0, 0, 0.0f), 1), withW(at(canvas, 16, 0, 1.0f), 4),
          withW(at(canvas, 0, 16, 0.0f), 2), withW(at(canvas, 16, 16, 1.0f), 3)},
         D3DPT_TRIANGLESTRIP, 2);
    for (int x = 0; x < 16; x++) {
        EXPECT_EQ(canvas.depthAt(x, 7), (uint16_t)std::lround(x / 16.0 * 65535)) << x;
    }
}

// ---- Clipping: w = 0 under a near-0 projection, NaN, infinity, huge values ----

// The projection D3DXMatrixPerspectiveFovLH(fov, aspect, 0, 100) gives:
// x' = x * xs, y' = y * ys, z' = z, w' = z.
ClipVertex nearZero(double x, double y, double z, double xs, double ys, D3DCOLOR color) {
    return {(float)(x * xs), (float)(y * ys), (float)z, (float)z, color};
}

// Ray casting in double: whether the ray from the eye through pixel (px, py)
// of a W x H target meets the triangle a, b, c (view space) in front of the
// eye, and how far the hit is from the triangle's edges (in barycentrics).
bool rayHits(const double a[3], const double b[3], const double c[3], double px, double py, int W,
             int H, double xs, double ys, double* margin) {
    // Direction of the ray in view space.
    double d[3] = {((px / (W / 2.0)) - 1.0) / xs, (1.0 - py / (H / 2.0)) / ys, 1.0};
    double e1[3], e2[3];
    for (int k = 0; k < 3; k++) {
        e1[k] = b[k] - a[k];
        e2[k] = c[k] - a[k];
    }
    double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                   d[0] * e2[1] - d[1] * e2[0]};
    double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (std::fabs(det) < 1e-12) {
        *margin = 0;
        return false;
    }
    double s[3] = {-a[0], -a[1], -a[2]};
    double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                   s[0] * e1[1] - s[1] * e1[0]};
    double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    *margin = std::min({u, v, 1 - u - v});
    return *margin >= 0 && t > 0;
}

TEST(RasterClipping, TrianglesCrossingTheEyePlaneOfANearZeroProjection) {
    // Under z' = w' = z the near plane is w = 0. Each triangle has a vertex
    // behind the eye; what is drawn must be exactly the part in front, as
    // ray casting finds it (pixels whose ray passes within a hair of an edge
    // are not judged), with depth 1.0 (65535) everywhere.
    const int W = 64, H = 48;
    const double ys = 1.0 / std::tan(0.7853982 / 2), xs = ys / (W / (double)H);
    struct Case {
        const char* name;
        double v[3][3];
    };
    const Case cases[] = {
        {"one vertex behind", {{-2, -1, 4}, {2, -1, 4}, {0.5, 2, -3}}},
        {"two vertices behind", {{-1, -1, 3}, {3, 1, -2}, {-2, 2, -1}}},
        {"one vertex on the eye plane", {{-2, -2, 5}, {2, -1, 5}, {1, 1, 0}}},
        {"edge passing beside the eye", {{0.01, 0, -1}, {0, 0.01, 4}, {3, 1, 2}}},
        {"floor under the eye", {{-50, -2, -50}, {50, -2, -50}, {0, -2, 80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(W, H);
        State state = noDepthNoCull();
        state.depthTest = true;
        state.depthFunc = D3DCMP_LESSEQUAL;
        std::vector<ClipVertex> v;
        for (const auto& p : c.v) {
            v.push_back(nearZero(p[0], p[1], p[2], xs, ys, 0x00FF00));
        }
        draw(canvas, state, v, D3DPT_TRIANGLELIST, 1);
        int hits = 0, judged = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                double margin = 0;
                bool hit = rayHits(c.v[0], c.v[1], c.v[2], x, y, W, H, xs, ys, &margin);
                ASSERT_LE(canvas.count(x, y), 1u);
                if (std::fabs(margin) < 1e-3) {
                    continue;
                }
                judged++;
                hits += hit;
                EXPECT_EQ(canvas.count(x, y), hit ? 1u : 0u) << x << ", " << y;
                if (hit) {
                    EXPECT_EQ(canvas.depthAt(x, y), 65535) << x << ", " << y;
                }
            }
        }
        EXPECT_GT(judged, W * H / 2);
        EXPECT_GT(hits, 0);
    }
}

TEST(RasterClipping, NotFiniteVerticesDropTheirTrianglesOnly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        ClipVertex bad;
    };
    const Case cases[] = {{"NaN x", {nan, 0, 0.5f, 1, 0}},     {"NaN w", {0, 0, 0.5f, nan, 0}},
                          {"+inf y", {0, inf, 0.5f, 1, 0}},    {"-inf x", {-inf, 0, 0.5f, 1, 0}},
                          {"inf w", {0, 0, 0.5f, inf, 0}},     {"inf z and w", {1, 1, inf, inf, 0}},
                          {"all NaN", {nan, nan, nan, nan, 0}}};
    for (const Case& c : cases) {
        for (int wire = 0; wire < 2; wire++) {
            SCOPED_TRACE(std::string(c.name) + (wire ? " wireframe" : " solid"));
            Canvas canvas(16, 16);
            State state = noDepthNoCull();
            state.wireframe = wire != 0;
            // Triangle 0 uses the bad vertex; triangle 1 does not.
            std::vector<ClipVertex> v = {at(canvas, 1, 1), at(canvas, 7, 1),  c.bad,
                                         at(canvas, 8, 8), at(canvas, 15, 8), at(canvas, 8, 15)};
            Counts counts = draw(canvas, state, v, D3DPT_TRIANGLELIST, 2);
            EXPECT_EQ(counts.clipped, 1u);
            EXPECT_EQ(counts.drawn, 1u);
            for (int y = 0; y < 8; y++) {
                for (int x = 0; x < 16; x++) {
                    EXPECT_EQ(canvas.count(x, y), 0u) << x << ", " << y;
                }
            }
            EXPECT_EQ(canvas.count(8, 9), 1u);
        }
    }
}

TEST(RasterClipping, HugeCoordinatesDrawTheirPartOnTheTarget) {
    // Two vertices on the target and one 1e30 away in screen direction
    // (dx, dy): at this distance the triangle is the half strip between the
    // two parallel rays from the near vertices, beyond the segment between
    // them, and that part of it on the target is drawn.
    struct Case {
        const char* name;
        double x0, y0, x1, y1; // the near vertices, the segment across dx, dy
        double dx, dy;
    };
    const Case cases[] = {
        {"to the right", 3, 3, 3, 12, 1, 0},
        {"downward", 3, 3, 12, 3, 0, 1},
        {"down to the right", 3, 12, 12, 3, 1, 1},
        {"up to the left", 6, 15, 15, 6, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 16);
        const ClipVertex far = {(float)(c.dx * 1e30), (float)(-c.dy * 1e30), 0.5f, 1.0f, 0};
        Counts counts =
            draw(canvas, noDepthNoCull(), {at(canvas, c.x0, c.y0), at(canvas, c.x1, c.y1), far},
                 D3DPT_TRIANGLELIST, 1);
        EXPECT_EQ(counts.drawn, 1u);
        int judged = 0;
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                const double along = (x - c.x0) * c.dx + (y - c.y0) * c.dy;
                const double side0 = c.dx * (y - c.y0) - c.dy * (x - c.x0);
                const double side1 = c.dx * (y - c.y1) - c.dy * (x - c.x1);
                const double tolerance = 1e-3;
                const bool clear = std::fabs(side0) > tolerance && std::fabs(side1) > tolerance &&
                                   std::fabs(along) > tolerance;
                if (!clear) {
                    continue;
                }
                judged++;
                const bool inside = along > 0 && side0 * side1 < 0;
                EXPECT_EQ(canvas.count(x, y), inside ? 1u : 0u) << x << ", " << y;
            }
        }
        EXPECT_GT(judged, 150);
    }
}

TEST(RasterClipping, ATinyWGivesTheSamePixelsAsWOne) {
    // w = 1e-30 (x, y, z scaled alike) is a valid vertex: same place, same pixels.
    Canvas one(16, 16), tiny(16, 16);
    const std::vector<ClipVertex> base = {at(one, 3, 3), at(one, 3, 12), at(one, 14.5, 8.25)};
    std::vector<ClipVertex> scaled = base;
    scaled[2] = withW(scaled[2], 1e-30f);
    Counts a = draw(one, noDepthNoCull(), base, D3DPT_TRIANGLELIST, 1);
    Counts b = draw(tiny, noDepthNoCull(), scaled, D3DPT_TRIANGLELIST, 1);
    EXPECT_EQ(a.drawn, 1u);
    EXPECT_EQ(b.drawn, 1u);
    EXPECT_EQ(one.counts(), tiny.counts());
    EXPECT_GT(std::count(one.coverage.begin(), one.coverage.end(), 1u), 40);
}

TEST(RasterClipping, TrianglesWhollyOutsideOnePlaneAreClippedWithoutDrawing) {
    Canvas canvas(16, 16);
    std::vector<ClipVertex> v = {
        // Behind the eye (z < 0).
        {0, 0, -1, 1, 0},
        {1, 0, -2, 1, 0},
        {0, 1, -0.5f, 1, 0},
        // Beyond the far plane (z > w).
        {0, 0, 2, 1, 0},
        {1, 0, 3, 1, 0},
        {0, 1, 1.5f, 1, 0},
        // Far to the right of the guard band.
        {1e6f, 0, 0.5f, 1, 0},
        {2e6f, 0, 0.5f, 1, 0},
        {1e6f, 1, 0.5f, 1, 0},
    };
    Counts counts = draw(canvas, noDepthNoCull(), v, D3DPT_TRIANGLELIST, 3);
    EXPECT_EQ(counts.clipped, 3u);
    expectCoverage(canvas, {});
}

// ---- A draw wholly inside the clip volume against one that is not ----

// A vertex no triangle of a draw uses, behind the eye: with it among a draw's
// vertices the draw is no longer wholly inside, and every triangle takes the
// per-triangle outcode tests. The pictures and counts must not change.
const ClipVertex kUnusedOutside = {0.0f, 0.0f, -1.0f, 1.0f, 0x00FF00};

struct Drawn {
    Counts counts;
    std::vector<uint32_t> color;
    std::vector<uint16_t> depth;
    std::vector<uint32_t> coverage;
};

Drawn drawOn16(const State& state, const std::vector<ClipVertex>& v, D3DPRIMITIVETYPE type,
               uint32_t primitives) {
    Canvas canvas(16, 16);
    Drawn d;
    d.counts = draw(canvas, state, v, type, primitives);
    d.color = canvas.color;
    d.depth = canvas.depth;
    d.coverage = canvas.coverage;
    return d;
}

void expectSameDraw(const Drawn& a, const Drawn& b) {
    EXPECT_EQ(a.counts.drawn, b.counts.drawn);
    EXPECT_EQ(a.counts.culled, b.counts.culled);
    EXPECT_EQ(a.counts.clipped, b.counts.clipped);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.coverage, b.coverage);
}

TEST(RasterClipping, ADrawWhollyInsideGivesWhatTheTriangleByTriangleTestsGive) {
    const Canvas c(16, 16);
    // Corners in different colours and depths, so that the flat colour's
    // vertex, the winding and the interpolation all show.
    const ClipVertex p0 = at(c, 1, 1, 0.2f, 0xFF0000), p1 = at(c, 14, 2, 0.4f, 0x00FF00),
                     p2 = at(c, 2, 14, 0.6f, 0x0000FF), p3 = at(c, 13.5f, 13, 0.8f, 0xFFFF00),
                     p4 = at(c, 8, 7.5, 0.1f, 0x00FFFF);
    State flat = noDepthNoCull();
    State gouraud = flat;
    gouraud.flatShading = false;
    gouraud.depthTest = true;
    State wire = flat;
    wire.wireframe = true;
    State cullCw = gouraud;
    cullCw.cullMode = D3DCULL_CW;
    State cullCcw = flat;
    cullCcw.cullMode = D3DCULL_CCW;
    struct Case {
        const char* name;
        State state;
        D3DPRIMITIVETYPE type;
        std::vector<ClipVertex> v;
        uint32_t primitives;
        uint32_t drawn, culled;
    };
    const Case cases[] = {
        {"list, flat", flat, D3DPT_TRIANGLELIST, {p0, p1, p2, p3, p2, p1}, 2, 2, 0},
        {"list, Gouraud with depth",
         gouraud,
         D3DPT_TRIANGLELIST,
         {p0, p1, p4, p4, p3, p2},
         2,
         2,
         0},
        {"strip, flat", flat, D3DPT_TRIANGLESTRIP, {p0, p1, p2, p3}, 2, 2, 0},
        {"strip, wireframe", wire, D3DPT_TRIANGLESTRIP, {p0, p1, p2, p3}, 2, 2, 0},
        {"fan, Gouraud", gouraud, D3DPT_TRIANGLEFAN, {p4, p0, p1, p3, p2}, 3, 3, 0},
        {"fan, clockwise culled", cullCw, D3DPT_TRIANGLEFAN, {p4, p0, p1, p3, p2, p0}, 4, 0, 4},
        {"strip, counter-clockwise culled",
         cullCcw,
         D3DPT_TRIANGLESTRIP,
         {p0, p1, p2, p3},
         2,
         2,
         0},
        {"list with a zero-area triangle",
         flat,
         D3DPT_TRIANGLELIST,
         {p0, p1, p2, p0, p4, p0},
         2,
         1,
         1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Drawn inside = drawOn16(k.state, k.v, k.type, k.primitives);
        std::vector<ClipVertex> withOutside = k.v;
        withOutside.push_back(kUnusedOutside);
        const Drawn tested = drawOn16(k.state, withOutside, k.type, k.primitives);
        EXPECT_EQ(inside.counts.drawn, k.drawn);
        EXPECT_EQ(inside.counts.culled, k.culled);
        EXPECT_EQ(inside.counts.clipped, 0u);
        expectSameDraw(inside, tested);
        if (k.drawn > 0) {
            EXPECT_GT(std::count_if(inside.coverage.begin(), inside.coverage.end(),
                                    [](uint32_t n) { return n > 0; }),
                      20);
        }
    }
}

TEST(RasterClipping, AStripWhollyInsideGivesItsStepsAsPairsAndTheirTrianglesPixels) {
    // A strip wholly inside offers each step (triangles 2i and 2i + 1) to
    // the fill as one pair, which fills it as a quadrilateral where it can.
    // Strips of both windings, under each cull mode, with colours that pair
    // (each column's two vertices alike, as the program's meshes make them)
    // or do not, steps that fold over (a triangle culled or of no area, or
    // turned round), steps not convex at either end of their diagonal, the
    // depth test off or decided once from a uniform depth
    // buffer, or depths that vary: the colours, depths, counts and drawn
    // extents must be those of the same strip drawn triangle by triangle
    // (an unused vertex outside makes the draw take the per-triangle path,
    // and coverage counts keep each triangle apart), whether rows or box
    // scans find the spans.
    using standin::raster::ColorSummary;
    using standin::raster::DepthSummary;
    const int W = 64, H = 32; // quarter pixels map exactly to clip space and back
    enum Colours { kColumns, kEveryVertex };
    enum Depth { kNoTest, kUniform, kVarying };
    struct Case {
        const char* name;
        bool bottomFirst; // each column's bottom vertex first: the other winding
        D3DCULL cull;
        Colours colours;
        Depth depth;
        // Every `every`-th column (0: none) steps back, or its second corner
        // lies inside the triangle before it; or every `every`-th step has
        // an end of its diagonal inside its other three corners (dented:
        // both triangles wind alike, the step is not convex there).
        enum { kBack, kInward, kDent } fold;
        int every;
    };
    const Case cases[] = {
        {"top first, no culling", false, D3DCULL_NONE, kColumns, kNoTest, Case::kBack, 0},
        {"bottom first, no culling", true, D3DCULL_NONE, kColumns, kNoTest, Case::kBack, 0},
        {"top first, counter-clockwise culled", false, D3DCULL_CCW, kColumns, kNoTest, Case::kBack,
         0},
        {"bottom first, clockwise culled", true, D3DCULL_CW, kColumns, kNoTest, Case::kBack, 0},
        {"folds, no culling", false, D3DCULL_NONE, kColumns, kNoTest, Case::kBack, 3},
        {"folds, clockwise culled", false, D3DCULL_CW, kColumns, kNoTest, Case::kBack, 4},
        {"folds, counter-clockwise culled", true, D3DCULL_CCW, kColumns, kNoTest, Case::kBack, 3},
        {"folds inward, top first", false, D3DCULL_NONE, kColumns, kNoTest, Case::kInward, 2},
        {"folds inward, bottom first", true, D3DCULL_NONE, kColumns, kNoTest, Case::kInward, 3},
        {"dents, top first", false, D3DCULL_NONE, kColumns, kNoTest, Case::kDent, 2},
        {"dents, bottom first", true, D3DCULL_NONE, kColumns, kNoTest, Case::kDent, 3},
        {"colours of every vertex", false, D3DCULL_NONE, kEveryVertex, kNoTest, Case::kBack, 0},
        {"depth decided once", true, D3DCULL_NONE, kColumns, kUniform, Case::kBack, 3},
        {"depths that vary", false, D3DCULL_NONE, kColumns, kVarying, Case::kBack, 0},
    };
    const float kStoredZ = 0.5f;
    std::mt19937 random(20261214);
    // In quarter pixels, within +-q.
    auto jitter = [&](int q) { return (int)(random() % (uint32_t)(2 * q + 1)) - q; };
    for (const Case& k : cases) {
        int64_t painted = 0;
        uint32_t culled = 0;
        for (int strip = 0; strip < 8; strip++) {
            SCOPED_TRACE(std::string(k.name) + ", strip " + std::to_string(strip));
            const Canvas sizes(W, H);
            std::vector<ClipVertex> v;
            std::vector<std::array<double, 2>> screen; // v's positions in pixels
            // The middle of three of them, on quarter pixels.
            auto middle = [&](size_t a, size_t b, size_t c) {
                std::array<double, 2> m;
                for (int i = 0; i < 2; i++) {
                    m[i] = std::round((screen[a][i] + screen[b][i] + screen[c][i]) * 4 / 3) / 4;
                }
                return m;
            };
            const int columns = 4 + (int)(random() % 12);
            const double top = 2 + jitter(8) / 4.0, bottom = H - 3 + jitter(8) / 4.0;
            double x = jitter(12) / 4.0 + 1;
            for (int c = 0; c <= columns; c++) {
                const double step = 4 + jitter(12) / 4.0;
                const bool fold = k.every != 0 && c % k.every == k.every - 1 && c > 0;
                x += fold && k.fold == Case::kBack ? -step / 2 : step;
                const D3DCOLOR columnColour = c % 2 == 0 ? 0x1020F0 : 0xF02010;
                for (int end = 0; end < 2; end++) {
                    const bool atTop = (end == 0) != k.bottomFirst;
                    screen.push_back(
                        {x + jitter(6) / 4.0, (atTop ? top : bottom) + jitter(4) / 4.0});
                    const size_t n = screen.size();
                    if (fold && k.fold == Case::kInward && end == 1) {
                        screen.back() = middle(n - 4, n - 3, n - 2);
                    }
                    // Varying: every third column's bottom nearer, so that a step
                    // has one corner or two of another depth.
                    const float z = k.depth == kVarying && c % 3 == 2 && !atTop ? 0.25f : kStoredZ;
                    const D3DCOLOR colour =
                        k.colours == kColumns ? columnColour : 0x010203u * (uint32_t)v.size();
                    v.push_back(at(sizes, 0, 0, z, colour)); // placed below
                }
            }
            if (k.fold == Case::kDent) {
                // One end of the step's diagonal, v1 or v2 in turn, moved
                // inside the triangle of its other three corners.
                for (size_t i = k.every - 1; 2 * i + 3 < screen.size(); i += k.every) {
                    const size_t b = 2 * i;
                    if (i / k.every % 2 == 0) {
                        screen[b + 1] = middle(b, b + 2, b + 3);
                    } else {
                        screen[b + 2] = middle(b, b + 1, b + 3);
                    }
                }
            }
            for (size_t n = 0; n < v.size(); n++) {
                v[n] = at(sizes, screen[n][0], screen[n][1], v[n].z, v[n].color);
            }
            const uint32_t triangles = (uint32_t)v.size() - 2;
            State state = noDepthNoCull();
            state.cullMode = k.cull;
            state.depthTest = k.depth != kNoTest;
            // Twice: the strip wholly inside, and with an unused vertex
            // outside and coverage counts.
            Canvas canvases[2] = {Canvas(W, H), Canvas(W, H)};
            ColorSummary colourSummaries[2];
            DepthSummary depthSummaries[2];
            Counts counts[2];
            for (int way = 0; way < 2; way++) {
                Canvas& canvas = canvases[way];
                Target target = canvas.target();
                if (way == 0) {
                    target.coverage = nullptr;
                }
                // Every other strip by the pixel-by-pixel walk: it takes a
                // polygon as the edges' half-planes, so it would show a
                // quadrilateral filled as a pair that is not convex.
                target.options.boxScanLimit = strip % 2 == 0 ? 0 : 1 << 30;
                colourSummaries[way].reset(H, kBackground);
                target.colorSummary = &colourSummaries[way];
                const uint16_t stored = standin::raster::depthValue(kStoredZ);
                std::fill(canvas.depth.begin(), canvas.depth.end(), stored);
                depthSummaries[way] = DepthSummary{true, stored};
                target.depthSummary = &depthSummaries[way];
                std::vector<ClipVertex> drawn = v;
                if (way == 1) {
                    drawn.push_back(kUnusedOutside);
                }
                Pipeline pipeline;
                pipeline.draw(target, state, drawn.data(), drawn.size(), D3DPT_TRIANGLESTRIP,
                              triangles, &counts[way]);
            }
            EXPECT_EQ(counts[0].drawn, counts[1].drawn);
            EXPECT_EQ(counts[0].culled, counts[1].culled);
            EXPECT_EQ(counts[0].drawn + counts[0].culled, triangles);
            ASSERT_EQ(canvases[0].color, canvases[1].color);
            ASSERT_EQ(canvases[0].depth, canvases[1].depth);
            EXPECT_EQ(depthSummaries[0].uniform, depthSummaries[1].uniform);
            for (int y = 0; y < H; y++) {
                EXPECT_EQ(colourSummaries[0].drawn[y].first, colourSummaries[1].drawn[y].first)
                    << "row " << y;
                EXPECT_EQ(colourSummaries[0].drawn[y].end, colourSummaries[1].drawn[y].end)
                    << "row " << y;
            }
            painted += std::count_if(canvases[0].color.begin(), canvases[0].color.end(),
                                     [](uint32_t c) { return c != kBackground; });
            culled += counts[0].culled;
        }
        // The fixture draws (and culls where the case culls).
        EXPECT_GT(painted, 30);
        if (k.cull != D3DCULL_NONE) {
            EXPECT_GT(culled, 30u);
        }
    }
}

TEST(RasterClipping, VerticesExactlyOnAPlaneAreInsideExceptOnTheNearPlane) {
    // Inside is 0 < z <= w and |x|, |y| <= g * w, g the guard band's factor
    // (1 + 65536 / 8 on a 16 x 16 target).
    const Canvas c(16, 16);
    const float g = (float)(1.0 + standin::raster::kGuardBandPixels / 8.0);
    const ClipVertex a = at(c, 2, 2, 0.5f, 0xFF0000), b = at(c, 14, 3, 0.5f, 0x00FF00);
    struct Case {
        const char* name;
        ClipVertex third;
    };
    const Case cases[] = {
        {"on the far plane z = w", {-0.75f, -0.75f, 1.0f, 1.0f, 0x0000FF}},
        {"just beyond the far plane", {-0.75f, -0.75f, std::nextafter(1.0f, 2.0f), 1.0f, 0x0000FF}},
        {"on the near plane z = 0", {-0.75f, -0.75f, 0.0f, 1.0f, 0x0000FF}},
        {"just inside the near plane", {-0.75f, -0.75f, 1e-30f, 1.0f, 0x0000FF}},
        {"on the guard band's left plane", {-g, -0.75f, 0.5f, 1.0f, 0x0000FF}},
        {"just left of it", {std::nextafter(-g, -2 * g), -0.75f, 0.5f, 1.0f, 0x0000FF}},
        {"on the guard band's bottom plane", {-0.75f, -g, 0.5f, 1.0f, 0x0000FF}},
        {"just below it", {-0.75f, std::nextafter(-g, -2 * g), 0.5f, 1.0f, 0x0000FF}},
    };
    State state = noDepthNoCull();
    state.flatShading = false;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<ClipVertex> v = {a, b, k.third};
        const Drawn once = drawOn16(state, v, D3DPT_TRIANGLELIST, 1);
        EXPECT_EQ(once.counts.drawn, 1u);
        EXPECT_EQ(once.counts.clipped, 0u);
        EXPECT_GT(std::count_if(once.coverage.begin(), once.coverage.end(),
                                [](uint32_t n) { return n > 0; }),
                  10);
        // Whichever way the draw is tested (wholly inside or triangle by
        // triangle), the same triangle.
        std::vector<ClipVertex> withOutside = v;
        withOutside.push_back(kUnusedOutside);
        const Drawn tested = drawOn16(state, withOutside, D3DPT_TRIANGLELIST, 1);
        expectSameDraw(once, tested);
    }
}

// ---- The transform, and the screen positions it makes on the way ----

// A vertex as the program gives it: x, y, z and its colour, 16 bytes.
struct ModelVertex {
    float x, y, z;
    D3DCOLOR color;
};

D3DMATRIX matrixOf(const std::array<float, 16>& values) {
    D3DMATRIX m;
    std::memcpy(m.m, values.data(), sizeof(m.m));
    return m;
}

// A slight turn and shift, then a projection with w = 1 + z/4 and
// z_clip = z/2 + 0.1: model vertices with |x|, |y| <= 0.9 and 0 <= z <= 1
// land on the target.
const D3DMATRIX kWorldView = matrixOf({0.8f, 0.1f, 0.0f, 0.0f, -0.1f, 0.8f, 0.0f, 0.0f, //
                                       0.0f, 0.0f, 1.0f, 0.0f, 0.05f, -0.02f, 0.0f, 1.0f});
const D3DMATRIX kProjection = matrixOf({1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, //
                                        0.0f, 0.0f, 0.5f, 0.25f, 0.0f, 0.0f, 0.1f, 1.0f});

std::vector<ModelVertex> modelVertices(std::mt19937& random, int count) {
    std::uniform_real_distribution<float> side(-0.9f, 0.9f), depth(0.0f, 1.0f);
    std::vector<ModelVertex> v;
    for (int k = 0; k < count; k++) {
        v.push_back({side(random), side(random), depth(random), (D3DCOLOR)random() & 0xFFFFFFu});
    }
    return v;
}

// `v` transformed into `out` by `pipeline` for `target` (its level chooses
// the path); what the transform hands to the draw.
TransformedDraw transformInto(Pipeline& pipeline, const Target& target,
                              const std::vector<ModelVertex>& v, std::vector<ClipVertex>* out) {
    out->resize(v.size());
    return pipeline.transform(target, reinterpret_cast<const uint8_t*>(v.data()), v.size(),
                              kWorldView, kProjection, out->data());
}

// The clip-space vertices of `v` as a pipeline makes them at the scalar
// level, which makes no screen positions ahead of a draw.
std::vector<ClipVertex> plainlyTransformed(const std::vector<ModelVertex>& v) {
    Canvas scratch(1, 1);
    Target target = scratch.target();
    target.options.level = Level::kScalar;
    Pipeline pipeline;
    std::vector<ClipVertex> out;
    transformInto(pipeline, target, v, &out);
    return out;
}

State gouraudWithDepth() {
    State s;
    s.flatShading = false;
    s.cullMode = D3DCULL_NONE;
    return s;
}

Drawn drawn(const Canvas& canvas, const Counts& counts) {
    return Drawn{counts, canvas.color, canvas.depth, canvas.coverage};
}

TEST(RasterTransform, ScreenPositionsMadeByTheTransformDrawWhatTheDrawMakesItself) {
    // Where AVX does the transform and every vertex of a draw lands on the
    // target, the transform makes their screen positions (eight at a time,
    // the last eight overlapping the group before) and the draw takes them.
    // Draws of 1 to 40 random vertices, all on the target, or one of them
    // off it (inside the guard band) or behind the near plane, as lists,
    // strips and fans, in Gouraud with the depth test: the clip-space
    // vertices must be the same bits, and the picture, depths, coverage and
    // counts those of a draw of the same vertices that made its own screen
    // positions.
    std::mt19937 random(20261215);
    const D3DPRIMITIVETYPE types[] = {D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN};
    enum Odd { kNone, kOffTarget, kBehind };
    for (int count = 1; count <= 40; count++) {
        for (Odd odd : {kNone, kOffTarget, kBehind}) {
            for (D3DPRIMITIVETYPE type : types) {
                SCOPED_TRACE(std::to_string(count) + " vertices, type " + std::to_string(type) +
                             ", odd vertex " + std::to_string(odd));
                std::vector<ModelVertex> v = modelVertices(random, count);
                ModelVertex& chosen = v[(size_t)random() % v.size()];
                if (odd == kOffTarget) {
                    chosen.x = 1.6f; // x_clip > w
                } else if (odd == kBehind) {
                    chosen.z = -1.0f; // z_clip < 0
                }
                const uint32_t primitives = type == D3DPT_TRIANGLELIST
                                                ? (uint32_t)count / 3
                                                : (uint32_t)std::max(count - 2, 0);
                Canvas made(48, 40), plain(48, 40);
                Pipeline pipeline;
                std::vector<ClipVertex> clip;
                const TransformedDraw transformed =
                    transformInto(pipeline, made.target(), v, &clip);
                const std::vector<ClipVertex> expected = plainlyTransformed(v);
                ASSERT_EQ(std::memcmp(clip.data(), expected.data(), v.size() * sizeof(ClipVertex)),
                          0);
                ASSERT_EQ(transformed.vertices, clip.data());
                ASSERT_EQ(transformed.count, clip.size());
                Counts madeCounts, plainCounts;
                pipeline.draw(made.target(), gouraudWithDepth(), transformed, type, primitives,
                              &madeCounts);
                Pipeline().draw(plain.target(), gouraudWithDepth(), expected.data(),
                                expected.size(), type, primitives, &plainCounts);
                expectSameDraw(drawn(made, madeCounts), drawn(plain, plainCounts));
            }
        }
    }
}

TEST(RasterTransform, HeldScreenPositionsServeOnlyTheDrawOfTheirOwnTransform) {
    // After a transform has made screen positions, its TransformedDraw
    // takes them only while the pipeline still holds them: a later
    // transform, or a draw of other vertices in between (which makes its
    // own in the same place), must leave the draw to make its own again;
    // draws of vertices made elsewhere, or on a target of another size,
    // make their own. Each sequence must give what pipelines that never
    // made positions ahead give. (24 vertices on the target: where AVX
    // does the transform, it makes their positions.)
    std::mt19937 random(7);
    const std::vector<ModelVertex> first = modelVertices(random, 24);
    const std::vector<ModelVertex> second = modelVertices(random, 24);
    const std::vector<ClipVertex> firstClip = plainlyTransformed(first);
    const std::vector<ClipVertex> secondClip = plainlyTransformed(second);
    const auto drawList = [](Pipeline& p, Canvas& canvas, const std::vector<ClipVertex>& v) {
        Counts counts;
        p.draw(canvas.target(), gouraudWithDepth(), v.data(), v.size(), D3DPT_TRIANGLELIST,
               (uint32_t)v.size() / 3, &counts);
        return counts;
    };
    const auto drawTransformed = [](Pipeline& p, Canvas& canvas, const TransformedDraw& v) {
        Counts counts;
        p.draw(canvas.target(), gouraudWithDepth(), v, D3DPT_TRIANGLELIST, (uint32_t)v.count / 3,
               &counts);
        return counts;
    };
    struct Case {
        const char* name;
        int drawWidth, drawHeight;
        // After `pipeline` transformed `first` into `clip` for a 48 x 40
        // target (handing over `made`): draws on `canvas` and returns the
        // counts.
        std::function<Counts(Pipeline&, Canvas&, const TransformedDraw&)> run;
        // The same draws by pipelines that make nothing ahead.
        std::function<Counts(Canvas&)> reference;
    };
    const Case cases[] = {
        {"the draw of its transform, twice", 48, 40,
         [&](Pipeline& p, Canvas& canvas, const TransformedDraw& made) {
             drawTransformed(p, canvas, made);
             return drawTransformed(p, canvas, made);
         },
         [&](Canvas& canvas) {
             Pipeline p;
             drawList(p, canvas, firstClip);
             return drawList(p, canvas, firstClip);
         }},
        {"other vertices of the same count", 48, 40,
         [&](Pipeline& p, Canvas& canvas, const TransformedDraw&) {
             return drawList(p, canvas, secondClip);
         },
         [&](Canvas& canvas) {
             Pipeline p;
             return drawList(p, canvas, secondClip);
         }},
        {"a draw of other vertices before the transform's", 48, 40,
         [&](Pipeline& p, Canvas& canvas, const TransformedDraw& made) {
             drawList(p, canvas, secondClip);
             return drawTransformed(p, canvas, made);
         },
         [&](Canvas& canvas) {
             Pipeline p;
             drawList(p, canvas, secondClip);
             return drawList(p, canvas, firstClip);
         }},
        {"a later transform before the first's draw", 48, 40,
         [&](Pipeline& p, Canvas& canvas, const TransformedDraw& made) {
             std::vector<ClipVertex> later;
             const TransformedDraw laterMade = transformInto(p, canvas.target(), second, &later);
             drawTransformed(p, canvas, made);
             return drawTransformed(p, canvas, laterMade);
         },
         [&](Canvas& canvas) {
             Pipeline p;
             drawList(p, canvas, firstClip);
             return drawList(p, canvas, secondClip);
         }},
        {"a target of another size", 40, 48,
         [&](Pipeline& p, Canvas& canvas, const TransformedDraw& made) {
             return drawList(p, canvas,
                             std::vector<ClipVertex>(made.vertices, made.vertices + made.count));
         },
         [&](Canvas& canvas) {
             Pipeline p;
             return drawList(p, canvas, firstClip);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas tested(c.drawWidth, c.drawHeight), reference(c.drawWidth, c.drawHeight);
        Canvas transformTarget(48, 40);
        Pipeline pipeline;
        std::vector<ClipVertex> clip;
        const TransformedDraw made =
            transformInto(pipeline, transformTarget.target(), first, &clip);
        const Counts testedCounts = c.run(pipeline, tested, made);
        const Counts referenceCounts = c.reference(reference);
        expectSameDraw(drawn(tested, testedCounts), drawn(reference, referenceCounts));
    }
}

TEST(RasterTransform, EachTransformTakesTheMatricesItIsGiven) {
    // One pipeline transforms the same vertices with matrices that change
    // from call to call (the AVX path keeps each matrix's elements spread
    // over eight lanes while they stay): each result must be the bits a
    // pipeline transforming for the first time gives.
    std::mt19937 random(11);
    const std::vector<ModelVertex> v = modelVertices(random, 19);
    D3DMATRIX otherProjection = kProjection;
    otherProjection.m[2][3] = 0.3f; // w = 1 + 0.3 z
    D3DMATRIX otherWorldView = kWorldView;
    otherWorldView.m[3][0] = -0.05f;
    struct Step {
        const char* name;
        const D3DMATRIX* worldView;
        const D3DMATRIX* projection;
    };
    const Step steps[] = {
        {"first", &kWorldView, &kProjection},
        {"the same again", &kWorldView, &kProjection},
        {"another projection", &kWorldView, &otherProjection},
        {"another world and view", &otherWorldView, &otherProjection},
        {"back to the first", &kWorldView, &kProjection},
    };
    Canvas canvas(48, 40), scratch(1, 1);
    Target plain = scratch.target();
    plain.options.level = standin::raster::Level::kScalar;
    Pipeline kept;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        std::vector<ClipVertex> got(v.size()), expected(v.size());
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(v.data());
        kept.transform(canvas.target(), bytes, v.size(), *step.worldView, *step.projection,
                       got.data());
        Pipeline().transform(plain, bytes, v.size(), *step.worldView, *step.projection,
                             expected.data());
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), v.size() * sizeof(ClipVertex)), 0);
    }
}

} // namespace
