// bench_device: what the software Direct3D 9 device costs for the program's
// kind of frame, on one core, as medians of repeated runs (Google Benchmark).
//
//   Clear              the target and the depth buffer at 800 x 600, as two
//                      Clear calls like the program's frame
//   SmallTriangles     74 draws of new vertex buffers (created, locked,
//                      filled, bound, drawn, released, as the program does
//                      it): flat-shaded fans and strips of 10 to 36 triangles,
//                      about 1,700 triangles, each draw covering a few
//                      hundred pixels, under a near-0 perspective projection
//   GouraudQuad        one full-screen Gouraud quad (two triangles) whose w
//                      runs from 5 to 20, so the colours are perspective-correct
//   Frame              Clear + SmallTriangles inside BeginScene/EndScene
//   ProgramFrame       the program's own drawScene (its 74 pieces, 1,420
//                      triangles), the rotor advancing a degree a run
//   ProgramFrameGouraud  the same with D3DSHADE_GOURAUD (the F5 key)
//   Transform          SmallTriangles' draws with every triangle culled: the
//                      buffer handling, transform and set-up without pixels
//
// Run by `make bench` (the `bench` target), pinned to one core where
// taskset exists.

#include "app/app.h"
#include "gfx/device.h"
#include "scene/scene.h"

#include "d3d9/standin.h"
#include "tools/harness/present_parameters.h"
#include "win32/window_host.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int kWidth = 800;
const int kHeight = 600;
const float kFovY = 0.7853982f;

struct Vertex {
    float x, y, z;
    D3DCOLOR color;
};

struct Piece {
    D3DPRIMITIVETYPE type;
    UINT primitives;
    std::vector<Vertex> vertices;
};

// The device under test, on a headless window, with the program's states.
struct Bench {
    HWND window = nullptr;
    IDirect3D9* d3d9 = nullptr;
    IDirect3DDevice9* dev = nullptr;
    float xs = 0.0f;
    float ys = 0.0f;
    std::vector<Piece> pieces;
    uint64_t triangles = 0;

    bool start() {
        standin::setHeadless(true);
        window = createMainWindow(nullptr);
        if (window == nullptr) {
            return false;
        }
        d3d9 = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp = windowedParameters(window, kWidth, kHeight, true);
        if (d3d9 == nullptr ||
            FAILED(d3d9->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev))) {
            return false;
        }
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, kFovY, (float)kWidth / kHeight, 0.0f, 100.0f);
        dev->SetTransform(D3DTS_PROJECTION, &projection);
        xs = projection._11;
        ys = projection._22;
        makePieces();
        return true;
    }

    // The view-space point at depth z seen at pixel (sx, sy).
    Vertex unproject(double sx, double sy, double z, D3DCOLOR color) const {
        return {(float)((sx / (kWidth / 2.0) - 1.0) * z / xs),
                (float)((1.0 - sy / (kHeight / 2.0)) * z / ys), (float)z, color};
    }

    void makePieces() {
        const D3DCOLOR red = 0xFF0000, white = 0xFFFFFF;
        for (int k = 0; k < 74; k++) {
            const UINT n = 10 + (UINT)((k * 37) % 27); // 10 .. 36 triangles
            const double cx = 60 + (k % 12) * 62.0;
            const double cy = 50 + (k / 12) * 80.0;
            const double z = 10.0 + k % 7;
            Piece piece;
            piece.primitives = n;
            if (k % 2 == 0) {
                // A fan about the centre, radius 10 pixels: about 310 pixels.
                piece.type = D3DPT_TRIANGLEFAN;
                piece.vertices.push_back(unproject(cx, cy, z, white));
                for (UINT i = 0; i <= n; i++) {
                    const double a = 2.0 * M_PI * i / n;
                    piece.vertices.push_back(unproject(cx + 10 * std::cos(a), cy + 10 * std::sin(a),
                                                       z, i % 2 ? red : white));
                }
            } else {
                // A closed strip between radii 6 and 12: about 340 pixels.
                piece.type = D3DPT_TRIANGLESTRIP;
                const UINT steps = n / 2;
                piece.primitives = 2 * steps;
                for (UINT i = 0; i <= steps; i++) {
                    const double a = 2.0 * M_PI * i / steps;
                    const D3DCOLOR color = i % 2 ? red : white;
                    piece.vertices.push_back(
                        unproject(cx + 6 * std::cos(a), cy + 6 * std::sin(a), z, color));
                    piece.vertices.push_back(
                        unproject(cx + 12 * std::cos(a), cy + 12 * std::sin(a), z, color));
                }
            }
            triangles += piece.primitives;
            pieces.push_back(std::move(piece));
        }
    }

    // One piece as the program submits it.
    void submit(const Piece& piece, D3DCULL cull) {
        const UINT length = (UINT)(piece.vertices.size() * sizeof(Vertex));
        IDirect3DVertexBuffer9* buffer = nullptr;
        dev->CreateVertexBuffer(length, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &buffer,
                                nullptr);
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, piece.vertices.data(), length);
        buffer->Unlock();
        dev->SetRenderState(D3DRS_CULLMODE, cull);
        dev->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        dev->DrawPrimitive(piece.type, 0, piece.primitives);
        buffer->Release();
    }

    void clear() {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }

    void drawPieces(D3DCULL cull) {
        dev->BeginScene();
        for (const Piece& piece : pieces) {
            submit(piece, cull);
        }
        dev->EndScene();
    }
};

Bench& bench() {
    static Bench* b = [] {
        Bench* made = new Bench();
        if (!made->start()) {
            std::fprintf(stderr, "bench_device: cannot create the window or the device\n");
            std::exit(1);
        }
        return made;
    }();
    return *b;
}

void countPixels(benchmark::State& state, double pixelsPerRun) {
    state.counters["pixels/s"] =
        benchmark::Counter(pixelsPerRun, benchmark::Counter::kIsIterationInvariantRate);
}

// Clears that write every pixel: colour and depth alternate between two
// values, so the device never finds the value already there (a clear to the
// colour already there rewrites only what was drawn since, and costs about
// nothing on a buffer nothing was drawn on).
void BM_Clear(benchmark::State& state) {
    Bench& b = bench();
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        b.dev->Clear(0, nullptr, D3DCLEAR_TARGET, odd ? 0xFF000000 : 0xFF000001, 1.0f, 0);
        b.dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, odd ? 1.0f : 0.5f, 0);
    }
    countPixels(state, (double)kWidth * kHeight);
}

void BM_SmallTriangles(benchmark::State& state) {
    Bench& b = bench();
    b.clear();
    for (auto _ : state) {
        b.drawPieces(D3DCULL_NONE);
    }
    state.counters["triangles"] = (double)b.triangles;
    state.counters["triangles/s"] =
        benchmark::Counter((double)b.triangles, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Transform(benchmark::State& state) {
    // Every piece winds clockwise on screen: culled by D3DCULL_CW.
    Bench& b = bench();
    for (auto _ : state) {
        b.drawPieces(D3DCULL_CW);
    }
    state.counters["triangles"] = (double)b.triangles;
}

void BM_GouraudQuad(benchmark::State& state) {
    Bench& b = bench();
    Piece quad;
    quad.type = D3DPT_TRIANGLESTRIP;
    quad.primitives = 2;
    quad.vertices = {b.unproject(-1, -1, 5, 0xFF0000), b.unproject(kWidth + 1, -1, 5, 0x00FF00),
                     b.unproject(-1, kHeight + 1, 20, 0x0000FF),
                     b.unproject(kWidth + 1, kHeight + 1, 20, 0xFFFFFF)};
    b.clear();
    b.dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    for (auto _ : state) {
        b.dev->BeginScene();
        b.submit(quad, D3DCULL_NONE);
        b.dev->EndScene();
    }
    b.dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    countPixels(state, (double)kWidth * kHeight);
}

void BM_Frame(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.clear();
        b.drawPieces(D3DCULL_NONE);
    }
    state.counters["triangles"] = (double)b.triangles;
}

void BM_ProgramFrame(benchmark::State& state) {
    Bench& b = bench();
    // The program's own device and frame, on the same window.
    if (device == nullptr) {
        setupDevice(b.window);
        setProjection(kWidth, kHeight);
    }
    if (device == nullptr) {
        state.SkipWithError("the program's device could not be created");
        return;
    }
    for (auto _ : state) {
        drawScene();
        angle = angle + 1.0f;
        if (angle == 360.0f) {
            angle = 0.0f;
        }
    }
}

void BM_ProgramFrameGouraud(benchmark::State& state) {
    // The same with Gouraud shading, as F5 sets it.
    if (device != nullptr) {
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    }
    BM_ProgramFrame(state);
    if (device != nullptr) {
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    }
}

// Repetitions and their medians come from the command line (the bench
// target asks for 15 and the aggregates only).
#define DEVICE_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMicrosecond)->MinTime(0.05)

DEVICE_BENCHMARK(BM_Clear);
DEVICE_BENCHMARK(BM_SmallTriangles);
DEVICE_BENCHMARK(BM_Transform);
DEVICE_BENCHMARK(BM_GouraudQuad);
DEVICE_BENCHMARK(BM_Frame);
DEVICE_BENCHMARK(BM_ProgramFrame);
DEVICE_BENCHMARK(BM_ProgramFrameGouraud);

} // namespace

BENCHMARK_MAIN();
