// fuzz_device: libFuzzer target for the software Direct3D 9 device. Each
// input makes one device (a back buffer of any shape from 1 x 1 to 16384
// wide, at most 320 x 240 pixels, with or without a depth buffer) and runs a
// sequence of calls on it: render states with any value (every FILLMODE,
// SHADEMODE, CULLMODE and ZENABLE the device accepts or refuses), transforms
// of any 16 floats or built by D3DX from any eye, aspect and depth range,
// clears, scenes, presents, and draws of any primitive type, start vertex
// and count from vertex buffers of any bytes (NaN, infinities and huge
// values included) or of small coordinates that land on the target.
//
// Beyond not crashing, the device must keep its own rules: the X byte of
// every pixel of the back buffer is 0xFF, and the device goes away with its
// last reference. And every input runs twice, once with the rasterizer's
// vector span loops, its pixel-by-pixel walk of small triangles and its
// depth summary, once with the scalar loops, the per-row walk only and every
// depth value read and written: the two must give the same picture and the
// same coverage counts, bit for bit, as the rasterizer promises.
#include "tests/fuzz/fuzz_input.h"
#include "tools/harness/harness.h"
#include "tools/harness/present_parameters.h"

#include "raster/raster.h"
#include "d3d9/recorder.h"
#include "d3d9/standin.h"
#include "platform/platform.h"
#include "win32/window_host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int kMaxSteps = 48;
const uint32_t kMaxVertices = 96;
const uint32_t kMaxPixels = 320 * 240;

HWND gWindow = nullptr;
IDirect3D9* gD3d = nullptr;

[[noreturn]] void fail(const char* what) {
    fuzzFail("fuzz_device", what);
}

const D3DRENDERSTATETYPE kStates[] = {D3DRS_ZENABLE,   D3DRS_FILLMODE,     D3DRS_SHADEMODE,
                                      D3DRS_CULLMODE,  D3DRS_ZWRITEENABLE, D3DRS_ZFUNC,
                                      D3DRS_LASTPIXEL, D3DRS_LIGHTING,     D3DRS_CLIPPING};
const D3DTRANSFORMSTATETYPE kTransforms[] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};

void setRenderState(FuzzInput& in, IDirect3DDevice9* dev) {
    const uint8_t how = in.u8();
    const D3DRENDERSTATETYPE state = (how & 1) != 0
                                         ? kStates[in.below(sizeof(kStates) / sizeof(kStates[0]))]
                                         : (D3DRENDERSTATETYPE)in.enumValue();
    // Small values are the modes and flags; any other value is refused.
    const DWORD value = (how & 2) != 0 ? in.below(10) : in.u32();
    dev->SetRenderState(state, value);
}

D3DTRANSFORMSTATETYPE transformSlot(FuzzInput& in) {
    const uint8_t how = in.u8();
    return (how & 7) != 0 ? kTransforms[how % 3] : (D3DTRANSFORMSTATETYPE)in.enumValue();
}

void setRawTransform(FuzzInput& in, IDirect3DDevice9* dev) {
    const D3DTRANSFORMSTATETYPE slot = transformSlot(in);
    D3DMATRIX m;
    for (int i = 0; i < 16; ++i) {
        m.m[i / 4][i % 4] = in.f32();
    }
    dev->SetTransform(slot, &m);
}

// A transform as a program builds one: a projection, a view or a turn.
void setBuiltTransform(FuzzInput& in, IDirect3DDevice9* dev) {
    D3DXMATRIX m;
    switch (in.u8() % 3) {
    case 0: {
        const float fov = in.f32();
        const float aspect = in.f32();
        const float zn = in.f32();
        const float zf = in.f32();
        D3DXMatrixPerspectiveFovLH(&m, fov, aspect, zn, zf);
        dev->SetTransform(D3DTS_PROJECTION, &m);
        break;
    }
    case 1: {
        D3DXVECTOR3 eye(in.f32(), in.f32(), in.f32());
        D3DXVECTOR3 at(in.f32(), in.f32(), in.f32());
        D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&m, &eye, &at, &up);
        dev->SetTransform(D3DTS_VIEW, &m);
        break;
    }
    default: {
        D3DXMATRIX turn;
        D3DXMatrixRotationY(&turn, in.f32());
        D3DXMatrixTranslation(&m, in.f32(), in.f32(), in.f32());
        D3DXMatrixMultiply(&m, &turn, &m);
        dev->SetTransform(D3DTS_WORLD, &m);
        break;
    }
    }
}

void clear(FuzzInput& in, IDirect3DDevice9* dev) {
    const uint8_t how = in.u8();
    const DWORD flags = (how & 1) != 0 ? in.u32() : 1 + in.below(3);
    const D3DCOLOR color = in.u32();
    const float z = (how & 2) != 0 ? in.f32() : 1.0f;
    D3DRECT rects[4];
    const DWORD count = (how >> 2) % 5;
    for (DWORD i = 0; i < count; ++i) {
        rects[i].x1 = (LONG)in.u32();
        rects[i].y1 = (LONG)in.u32();
        rects[i].x2 = (LONG)in.u32();
        rects[i].y2 = (LONG)in.u32();
    }
    dev->Clear(count, count != 0 ? rects : nullptr, flags, color, z, 0);
}

// Vertices of any bits, or of small coordinates (steps of 1/16 in [-8, 8),
// and z in [0, 16)) that mostly land on the target under an identity or
// program-like transform.
void fillVertices(FuzzInput& in, std::vector<uint8_t>* bytes, uint32_t count) {
    const bool raw = (in.u8() & 1) != 0;
    bytes->resize((size_t)count * 16);
    for (uint32_t k = 0; k < count; ++k) {
        float xyz[3];
        for (float& c : xyz) {
            c = raw ? in.f32() : (float)(int8_t)in.u8() / 16.0f;
        }
        if (!raw) {
            xyz[2] = std::abs(xyz[2]);
        }
        const uint32_t color = in.u32();
        std::memcpy(bytes->data() + k * 16, xyz, sizeof(xyz));
        std::memcpy(bytes->data() + k * 16 + 12, &color, sizeof(color));
    }
}

void draw(FuzzInput& in, IDirect3DDevice9* dev) {
    const uint8_t how = in.u8();
    const uint32_t vertexCount = 1 + in.below(kMaxVertices);
    std::vector<uint8_t> bytes;
    fillVertices(in, &bytes, vertexCount);

    // Mostly one of the six types; sometimes any value at all.
    const D3DPRIMITIVETYPE type =
        (how & 1) != 0 ? (D3DPRIMITIVETYPE)(1 + in.below(6)) : (D3DPRIMITIVETYPE)in.enumValue();
    UINT start = 0;
    UINT primitives = 0;
    if ((how & 2) != 0) {
        // Counts that fit the buffer, from some start.
        start = in.below(vertexCount);
        const uint32_t left = vertexCount - start;
        primitives = type == D3DPT_TRIANGLELIST ? left / 3 : (left > 2 ? left - 2 : 0);
    } else {
        start = (how & 4) != 0 ? in.u32() : in.below(8);
        primitives = (how & 8) != 0 ? in.u32() : in.below(64);
    }
    const UINT offset = (how & 16) != 0 ? in.u32() : 16 * in.below(4);
    const UINT stride = (how & 32) != 0 ? in.u32() : 16;

    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(dev->CreateVertexBuffer((UINT)bytes.size(), 0, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                                       D3DPOOL_MANAGED, &buffer, nullptr))) {
        fail("a vertex buffer of at most 1536 bytes could not be created");
    }
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0))) {
        fail("a new vertex buffer could not be locked");
    }
    std::memcpy(data, bytes.data(), bytes.size());
    buffer->Unlock();
    dev->SetStreamSource(0, buffer, offset, stride);
    buffer->Release(); // the stream keeps it
    dev->DrawPrimitive(type, start, primitives);
}

// The back buffer, read back as a program would. Every pixel the device
// writes, by clear or draw, has the X byte 0xFF.
std::vector<uint32_t> readBackBuffer(IDirect3DDevice9* dev, UINT width, UINT height) {
    harness::Pixels back;
    if (!harness::readBackBuffer(dev, &back) || back.width != width || back.height != height) {
        fail("the back buffer could not be read back");
    }
    for (uint32_t pixel : back.argb) {
        if ((pixel >> 24) != 0xFF) {
            fail("a pixel of the back buffer lost its X byte 0xFF");
        }
    }
    return back.argb;
}

struct Outcome {
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> coverage;
};

// One device drawing with `options`, the input's calls on it, and what it drew.
Outcome run(const uint8_t* data, size_t size, const standin::raster::Options& options) {
    FuzzInput in(data, size);
    const uint8_t setup = in.u8();
    UINT width, height;
    if ((setup & 3) == 0) {
        // Extreme shapes: one pixel, one row or column, the widest allowed.
        const UINT widths[] = {1, 2, 3, 800, 16384};
        width = widths[in.below(5)];
        height = 1 + in.below(kMaxPixels / width < 240 ? kMaxPixels / width : 240);
    } else {
        width = 1 + in.below(320);
        height = 1 + in.below(240);
    }
    D3DPRESENT_PARAMETERS pp = windowedParameters(gWindow, width, height, (setup & 4) != 0);
    IDirect3DDevice9* dev = nullptr;
    if (FAILED(gD3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, gWindow,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev)) ||
        dev == nullptr) {
        fail("a device the stand-in implements could not be created");
    }
    standin::setRasterOptions(dev, options);
    // Lighting is on by default and refuses every draw: mostly turn it off.
    if ((setup & 8) == 0) {
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
    standin::setRecording(dev, (setup & 16) != 0);
    standin::setCoverageCounting(dev, (setup & 32) != 0);
    if ((setup & 64) == 0) {
        dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    }
    if ((setup & 128) == 0) {
        dev->BeginScene();
    }

    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        switch (in.u8() % 10) {
        case 0:
        case 1:
            setRenderState(in, dev);
            break;
        case 2:
            setRawTransform(in, dev);
            break;
        case 3:
            setBuiltTransform(in, dev);
            break;
        case 4:
            clear(in, dev);
            break;
        case 5:
            dev->BeginScene();
            break;
        case 6:
            dev->EndScene();
            break;
        case 7:
            dev->Present(nullptr, nullptr, nullptr, nullptr);
            break;
        case 8:
            dev->SetFVF(in.u32());
            break;
        default:
            draw(in, dev);
            break;
        }
    }

    Outcome outcome;
    outcome.coverage = standin::coverageCounts(dev);
    if (outcome.coverage.size() != ((setup & 32) != 0 ? (size_t)width * height : 0)) {
        fail("the coverage counters do not match the back buffer");
    }
    outcome.pixels = readBackBuffer(dev, width, height);
    if (dev->Release() != 0) {
        fail("the device outlived its last reference");
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    dropStandinDiagnostics();
    standin::setHeadless(true);
    WNDCLASSEXW wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"FuzzDevice";
    RegisterClassExW(&wc);
    gWindow = CreateWindowExW(0, L"FuzzDevice", L"fuzz_device", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                              nullptr, nullptr, nullptr, nullptr);
    gD3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (gWindow == nullptr || gD3d == nullptr) {
        fail("no window or no Direct3D object to start from");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Outcome vector = run(data, size, standin::raster::Options());
    standin::raster::Options plain;
    plain.level = standin::raster::Level::kScalar;
    plain.boxScanLimit = 0;
    plain.depthSummaries = false;
    plain.colorSummaries = false;
    const Outcome scalar = run(data, size, plain);
    for (size_t i = 0; i < vector.pixels.size() && i < scalar.pixels.size(); ++i) {
        if (vector.pixels[i] != scalar.pixels[i]) {
            char what[160];
            std::snprintf(
                what, sizeof(what),
                "the vector and scalar rasterizer paths drew different pictures: pixel %zu "
                "is 0x%08x with one, 0x%08x with the other",
                i, vector.pixels[i], scalar.pixels[i]);
            fail(what);
        }
    }
    if (vector.pixels.size() != scalar.pixels.size() || vector.coverage != scalar.coverage) {
        fail("the vector and scalar rasterizer paths counted coverage differently");
    }
    return 0;
}
