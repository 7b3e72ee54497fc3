// The page's own kernels (the rasterizer's SSE2 paths compiled to
// WebAssembly SIMD, and the paths written for WebAssembly alone) against
// the scalar paths, run under node from the browser build: every picture
// drawn twice, at the WebAssembly SIMD128 level and at the scalar one, must come out
// the same bit for bit.
//
//   1. The program's own frames through the stand-in (the harness starts the
//      program headless, as the capture tool does): every rotor angle in the
//      four render modes, and every tenth angle from a few camera positions
//      and with the depth test or culling changed, as the keys set them.
//   2. A table of draws and clears fed to the rasterizer directly, at the
//      edges the frames seldom reach: triangles taller than the row paths'
//      512 rows, spans ending at the target's last column for every width of
//      a vector's remainder, polygons cut by the target's sides, lines along
//      the edges, clears of parts of the target and rewrites of what was
//      drawn; colour, depth, the rows' drawn extents and the changed rows a
//      present takes.
//
// Prints one line a difference (at most a few a case) and a summary; exits
// 1 when any picture differs.
#include "app/app.h"
#include "gfx/device.h"
#include "scene/scene.h"
#include "tools/harness/harness.h"

#include "raster/raster.h"
#include "d3d9/standin.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using standin::RowExtent;
using standin::raster::ClipVertex;
using standin::raster::ColorSummary;
using standin::raster::Counts;
using standin::raster::DepthSummary;
using standin::raster::Level;
using standin::raster::Pipeline;
using standin::raster::State;
using standin::raster::Target;

int failures = 0;
int compared = 0;

// Counts one comparison; on a difference prints where the first of them is
// (the index into the compared words) and how many there are.
template <typename T>
bool same(const std::string& what, const std::vector<T>& best, const std::vector<T>& scalar) {
    ++compared;
    if (best.size() != scalar.size()) {
        std::printf("FAIL %s: %zu values at SIMD128, %zu scalar\n", what.c_str(), best.size(),
                    scalar.size());
        ++failures;
        return false;
    }
    size_t differing = 0, first = 0;
    for (size_t k = 0; k < best.size(); ++k) {
        if (best[k] != scalar[k] && differing++ == 0) {
            first = k;
        }
    }
    if (differing == 0) {
        return true;
    }
    std::printf("FAIL %s: %zu of %zu differ, the first at %zu: SIMD128 %08llx, scalar %08llx\n",
                what.c_str(), differing, best.size(), first, (unsigned long long)best[first],
                (unsigned long long)scalar[first]);
    ++failures;
    return false;
}

// ---- 1. The program's frames ----

struct FrameCase {
    const char* name;
    std::vector<WPARAM> keys; // pressed after the program's initial states
    int step;                 // every step-th angle of 0..359
};

std::vector<uint32_t> drawnWith(Level level) {
    standin::raster::Options options;
    options.level = level;
    standin::setRasterOptions(device, options);
    drawScene();
    harness::Pixels pixels;
    if (!harness::readBackBuffer(device, &pixels)) {
        std::printf("FAIL: the back buffer could not be read\n");
        ++failures;
    }
    return pixels.argb;
}

void checkFrames(HWND window) {
    const WPARAM up = VK_UP, down = VK_DOWN, left = VK_LEFT, right = VK_RIGHT, in = VK_PRIOR,
                 out = VK_NEXT;
    auto times = [](WPARAM key, int n) { return std::vector<WPARAM>((size_t)n, key); };
    auto join = [](std::vector<std::vector<WPARAM>> parts) {
        std::vector<WPARAM> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const std::vector<WPARAM> nearCamera = join({times(in, 27), times(up, 3)});
    const std::vector<WPARAM> edgeCamera = join({times(left, 14), times(down, 12), times(in, 8)});
    const std::vector<WPARAM> otherEdge = join({times(right, 14), times(up, 12), times(in, 16)});
    const std::vector<WPARAM> farCamera = times(out, 40);
    std::vector<FrameCase> cases = {
        {"flat", {}, 1},
        {"gouraud", {VK_F5}, 1},
        {"wireframe", {VK_F2}, 1},
        {"wireframe-gouraud", {VK_F2, VK_F5}, 1},
        {"depth-off", {VK_F7}, 10},
        {"cull-depth-off-gouraud", {VK_F3, VK_F7, VK_F5}, 10},
    };
    const std::vector<std::pair<const char*, std::vector<WPARAM>>> cameras = {
        {"near", nearCamera}, {"edges", edgeCamera}, {"edges2", otherEdge}, {"far", farCamera}};
    const std::vector<std::pair<const char*, std::vector<WPARAM>>> modes = {
        {"flat", {}},
        {"gouraud", {VK_F5}},
        {"wireframe", {VK_F2}},
        {"wireframe-gouraud", {VK_F2, VK_F5}}};
    std::vector<std::string> names; // the cases' names outlive the table
    names.reserve(cameras.size() * modes.size());
    for (const auto& camera : cameras) {
        for (const auto& mode : modes) {
            names.push_back(std::string(camera.first) + "-" + mode.first);
            cases.push_back({names.back().c_str(), join({camera.second, mode.second}), 10});
        }
    }
    int frames = 0;
    for (const FrameCase& c : cases) {
        // The program's initial states and camera, then the case's keys as
        // the window procedure takes them.
        setInitialRenderStates();
        cameraX = cameraY = cameraZ = 0.0f;
        for (WPARAM key : c.keys) {
            handleKeyDown(window, key, 1);
        }
        int shown = 0;
        for (int degrees = 0; degrees < 360; degrees += c.step) {
            angle = (float)degrees;
            const std::vector<uint32_t> best = drawnWith(Level::kWasmSimd128);
            const std::vector<uint32_t> scalar = drawnWith(Level::kScalar);
            ++frames;
            // A frame that draws nothing would compare equal on any path.
            if (std::count(scalar.begin(), scalar.end(), 0xFF000000u) == (long)scalar.size()) {
                std::printf("FAIL %s angle %d: nothing drawn\n", c.name, degrees);
                ++failures;
            }
            if (!same(std::string(c.name) + " angle " + std::to_string(degrees), best, scalar) &&
                ++shown == 3) {
                std::printf("FAIL %s: further angles not shown\n", c.name);
                break;
            }
            // The present takes the changed rows, at the last draw's level.
            presentFrame();
        }
    }
    std::printf("frames: %d drawn both ways\n", frames);
}

// ---- 2. Direct draws and clears at the edges ----

// What a canvas holds after one draw or clear: colour, depth and the colour
// summary's extents (each row's first and end), drawn and cleared.
struct Snapshot {
    std::vector<uint32_t> color;
    std::vector<uint16_t> depth;
    std::vector<int32_t> drawn, cleared;
};

std::vector<int32_t> extentsOf(const std::vector<RowExtent>& rows) {
    std::vector<int32_t> out;
    for (const RowExtent& e : rows) {
        out.push_back(e.first);
        out.push_back(e.end);
    }
    return out;
}

// A target with a depth buffer and both summaries, as the device keeps them,
// and what it held after each step (a later draw over the same pixels would
// hide an earlier one's fault).
struct Canvas {
    int width, height;
    std::vector<uint32_t> color;
    std::vector<uint16_t> depth;
    ColorSummary colorSummary;
    DepthSummary depthSummary;
    Level level;
    std::vector<Snapshot> steps;

    Canvas(int w, int h, Level k)
        : width(w), height(h), color((size_t)w * h, 0xFF000000u), depth((size_t)w * h, 0xFFFF),
          level(k) {
        colorSummary.reset(h, 0xFF000000u);
        depthSummary.uniform = true;
        depthSummary.value = 0xFFFF;
    }
    Target target() {
        Target t;
        t.color = color.data();
        t.colorPitch = width;
        t.depth = depth.data();
        t.depthPitch = width;
        t.width = width;
        t.height = height;
        t.depthSummary = &depthSummary;
        t.colorSummary = &colorSummary;
        t.options.level = level;
        return t;
    }
    // A vertex at pixel (x, y) with w = 1 (exact for even sizes).
    ClipVertex at(double x, double y, float z, D3DCOLOR c) const {
        return {(float)(x / (width / 2.0) - 1.0), (float)(1.0 - y / (height / 2.0)), z, 1.0f, c};
    }
    void draw(const State& state, const std::vector<ClipVertex>& v, D3DPRIMITIVETYPE type,
              uint32_t primitives) {
        Pipeline pipeline;
        Counts counts;
        pipeline.draw(target(), state, v.data(), v.size(), type, primitives, &counts);
        record();
    }
    void clear(D3DCOLOR c, LONG x1, LONG y1, LONG x2, LONG y2) {
        standin::raster::clearColor(target(), c, x1, y1, x2, y2);
        record();
    }
    void record() {
        steps.push_back(
            {color, depth, extentsOf(colorSummary.drawn), extentsOf(colorSummary.cleared)});
    }
};

// The render states of the table's draws. Flat without a depth test is the
// program's commonest fill (one colour a polygon, the row paths); the others
// go through the span functions.
State stateOf(bool flat, bool depthTest, bool wireframe) {
    State s;
    s.flatShading = flat;
    s.depthTest = depthTest;
    s.wireframe = wireframe;
    s.cullMode = D3DCULL_NONE;
    return s;
}

struct DrawCase {
    const char* name;
    int width, height;
    std::function<void(Canvas&)> draw;
};

// Colour, depth and the colour summary's extents after each step of the
// case (up to the first step that differs), then the changed rows a present
// would take, with each kernel path.
void checkDraw(const DrawCase& c) {
    Canvas best(c.width, c.height, Level::kWasmSimd128);
    Canvas scalar(c.width, c.height, Level::kScalar);
    c.draw(best);
    c.draw(scalar);
    const std::string name = std::string("draw ") + c.name;
    for (size_t k = 0; k < best.steps.size() && k < scalar.steps.size(); ++k) {
        const Snapshot& b = best.steps[k];
        const Snapshot& r = scalar.steps[k];
        const std::string step = name + " step " + std::to_string(k + 1) + ": ";
        // Every part compared (no short cut), so that all that differs shows.
        const bool color = same(step + "colour", b.color, r.color);
        const bool depth = same(step + "depth", b.depth, r.depth);
        const bool drawn = same(step + "drawn extents", b.drawn, r.drawn);
        const bool cleared = same(step + "cleared extents", b.cleared, r.cleared);
        if (!(color && depth && drawn && cleared)) {
            std::printf("FAIL %s: further steps not compared\n", name.c_str());
            return;
        }
    }
    if (best.steps.size() != scalar.steps.size() || best.steps.empty()) {
        std::printf("FAIL %s: %zu steps with SIMD128, %zu scalar\n", name.c_str(),
                    best.steps.size(), scalar.steps.size());
        ++failures;
        return;
    }
    std::vector<RowExtent> bestRows, scalarRows;
    const bool bestSome =
        standin::raster::takeChangedRows(&best.colorSummary, &bestRows, best.level);
    const bool scalarSome =
        standin::raster::takeChangedRows(&scalar.colorSummary, &scalarRows, scalar.level);
    same(name + ": changed rows known", std::vector<int32_t>{bestSome},
         std::vector<int32_t>{scalarSome});
    if (bestSome && scalarSome) {
        same(name + ": changed rows", extentsOf(bestRows), extentsOf(scalarRows));
        same(name + ": cleared extents after the take", extentsOf(best.colorSummary.cleared),
             extentsOf(scalar.colorSummary.cleared));
    }
}

// Two triangles of a strip, pairs of which the rasterizer fills as one
// quadrilateral: the corners a, b (top) and c, d (bottom).
std::vector<ClipVertex> quad(const Canvas& cv, double ax, double ay, double bx, double by,
                             double cx, double cy, double dx, double dy, float z, D3DCOLOR color) {
    return {cv.at(ax, ay, z, color), cv.at(bx, by, z, color), cv.at(cx, cy, z, color),
            cv.at(dx, dy, z, color)};
}

void checkDraws() {
    const State flat = stateOf(true, false, false);
    const State flatDepth = stateOf(true, true, false);
    const State gouraud = stateOf(false, true, false);
    const State lines = stateOf(true, true, true);
    const std::vector<DrawCase> cases = {
        // The row paths take walks of at most 512 rows: one on each side of
        // that and far beyond, in one colour and in colours with depth.
        {"tall triangles", 300, 1200,
         [&](Canvas& cv) {
             double x = 0.0;
             for (int rows : {511, 512, 513, 1100}) {
                 x += 70.0;
                 for (const State& s : {flat, gouraud}) {
                     cv.draw(s,
                             {cv.at(x - 68.5, 2.25, 0.4f, 0x102030),
                              cv.at(x - 9.5, 2.0 + rows / 2.0, 0.3f, 0xF0E0D0),
                              cv.at(x - 64.75, 2.0 + rows, 0.6f, 0x30C070)},
                             D3DPT_TRIANGLELIST, 1);
                 }
             }
         }},
        // Spans whose right end is the last column for every width up to two
        // 256-bit vectors and a remainder: five rows of each (a whole group
        // of four rows for the row paths and one more; the narrowest take
        // the pixel-by-pixel walk), ending on the last column's sample and
        // past it (cut to the target), flat and Gouraud, apart from each
        // other.
        {"spans ending at the last column", 160, 900,
         [&](Canvas& cv) {
             for (int width = 1; width <= 37; ++width) {
                 const double left = cv.width - width;
                 int band = 0;
                 for (const State& s : {flat, gouraud}) {
                     for (double right : {cv.width - 0.5, cv.width + 3.0}) {
                         const double y = 24.0 * width + 6.0 * band++ - 23.5;
                         cv.draw(s,
                                 quad(cv, left, y, right, y, left, y + 5.0, right, y + 5.0, 0.5f,
                                      0x00FF00u + (uint32_t)width),
                                 D3DPT_TRIANGLESTRIP, 2);
                     }
                 }
             }
         }},
        // Quadrilaterals and triangles over every side of the target and
        // its corners, cut there (and by the guard band for the large one).
        {"polygons cut by the target's sides", 150, 110,
         [&](Canvas& cv) {
             cv.draw(flat,
                     quad(cv, -20.5, -13.0, 90.0, -8.0, -15.0, 60.0, 170.0, 130.0, 0.5f, 0x808080),
                     D3DPT_TRIANGLESTRIP, 2);
             cv.draw(flat,
                     {cv.at(140.0, 40.0, 0.5f, 0xFF0000), cv.at(400.0, 70.0, 0.5f, 0xFF0000),
                      cv.at(120.0, 300.0, 0.5f, 0xFF0000)},
                     D3DPT_TRIANGLELIST, 1);
             cv.draw(gouraud,
                     {cv.at(-5e5, -3.0, 0.2f, 0x0000FF), cv.at(75.0, 5e5, 0.7f, 0x00FF00),
                      cv.at(149.9, 52.0, 0.2f, 0xFF00FF)},
                     D3DPT_TRIANGLELIST, 1);
             cv.draw(flatDepth,
                     {cv.at(-30.0, 100.0, 0.1f, 0x00FFFF), cv.at(60.0, 90.0, 0.1f, 0x00FFFF),
                      cv.at(10.0, 140.0, 0.1f, 0x00FFFF)},
                     D3DPT_TRIANGLELIST, 1);
         }},
        // Lines along the target's edges and through its corners.
        {"lines along the target's edges", 64, 48,
         [&](Canvas& cv) {
             cv.draw(lines,
                     {cv.at(0.0, 0.0, 0.5f, 0xFFFFFF), cv.at(63.0, 0.0, 0.5f, 0xFFFFFF),
                      cv.at(63.0, 47.0, 0.5f, 0xFFFFFF), cv.at(-10.0, 60.0, 0.5f, 0xFFFFFF),
                      cv.at(70.0, -5.0, 0.5f, 0xFFFFFF), cv.at(63.9, 20.0, 0.5f, 0xFFFFFF)},
                     D3DPT_TRIANGLELIST, 2);
         }},
        // Clears of parts of the target (the last column, one pixel, rows
        // of every width up to 37 pixels), then whole clears: to a new
        // value, and to the same value, which rewrites only what was drawn
        // since (spans of many lengths, in every row: 62 rows, so that the
        // last two come after the vector paths' groups of four rows).
        {"clears of parts and rewrites of what was drawn", 200, 62,
         [&](Canvas& cv) {
             const LONG w = cv.width, h = cv.height;
             cv.clear(0x123456, w - 1, 0, w, h);
             cv.clear(0x654321, 0, h - 1, 1, h);
             for (int width = 1; width <= 37; ++width) {
                 cv.clear(0xA0B0C0u + (uint32_t)width, w - width - (width % 5), width,
                          w - (width % 5), width + 1);
             }
             cv.clear(0x000000, 0, 0, w, h);
             for (int pass = 0; pass < 2; ++pass) {
                 for (int row = 0; row < h; ++row) {
                     const double left = (row * 7) % 150, width = 1 + (row * 13) % 49;
                     cv.draw(flat,
                             quad(cv, left, row, left + width, row, left, row + 0.75, left + width,
                                  row + 0.75, 0.5f, 0x400000u + (uint32_t)row),
                             D3DPT_TRIANGLESTRIP, 2);
                 }
                 cv.clear(0x000000, 0, 0, w, h);
             }
             cv.draw(gouraud,
                     {cv.at(10.0, 10.0, 0.5f, 0xFF0000), cv.at(190.0, 20.0, 0.5f, 0x00FF00),
                      cv.at(40.0, 55.0, 0.5f, 0x0000FF)},
                     D3DPT_TRIANGLELIST, 1);
         }},
    };
    for (const DrawCase& c : cases) {
        checkDraw(c);
    }
}

} // namespace

int main() {
    if (standin::raster::bestLevel() != Level::kWasmSimd128) {
        std::printf("FAIL: this build has no vector kernels to check\n");
        return 1;
    }
    checkDraws();
    harness::useHeadless(true);
    HWND window = nullptr;
    if (harness::startProgram(SW_HIDE, &window) != harness::Start::Started) {
        std::printf("FAIL: the program could not start\n");
        return 1;
    }
    checkFrames(window);
    releaseDevice();
    if (failures != 0) {
        std::printf("FAIL: %d of %d comparisons differ\n", failures, compared);
        return 1;
    }
    std::printf("PASS: %d comparisons, SIMD128 and scalar identical\n", compared);
    return 0;
}
