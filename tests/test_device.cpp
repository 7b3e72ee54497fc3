// The software Direct3D 9 device through its COM interfaces, on a headless
// window: creation and what it refuses, render-state defaults, vertex
// buffers (their errors, their recycling, reference counting), the checks of
// DrawPrimitive, read-back of the back buffer, Present and the recorder, and
// frames under the program's near-0 projection and degenerate matrices.

#include "app/app.h"

#include "d3d9/objects.h"
#include "d3d9/recorder.h"
#include "d3d9/standin.h"
#include "diagnostic_log.h"
#include "tools/harness/harness.h"
#include "tools/harness/present_parameters.h"
#include "win32/window_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using standin::Diagnostic;

namespace {

// Sixteen bytes: three floats of position, then the colour, in the order that D3DFVF_XYZ |
// D3DFVF_DIFFUSE (0x42) lays a vertex out. Arrays of it are copied into vertex buffers with memcpy
// and compared with recorded bytes by memcmp, so adding, moving or padding a field would break the
// draws as well as the literal strides and sizes (16, 80) used further down.
struct Vertex {
    float x, y, z;
    D3DCOLOR color;
};

// Gives a test a headless window, a Direct3D object and a device with a 32 by 32 back buffer and a
// depth buffer, ready to draw untransformed coloured vertices. The helpers build on each other:
// drawVertices fills its buffer through buffer(), and readBack() then fetches the picture. The
// final reference counts are checked in TearDown, so a reference leaked by a test shows up there.
class DeviceTest : public ::testing::Test {
  protected:
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    // The fixture owns one reference. A test that releases the device itself has to put nullptr
    // here, because TearDown releases whatever pointer it finds and expects the count to reach 0.
    IDirect3DDevice9* dev = nullptr;
    // With a side of 32 a whole pixel number converts to clip space without rounding: x / 16 - 1
    // fits a float exactly, so expected pixels can be worked out by hand.
    UINT width = 32;
    UINT height = 32;

    // Headless mode is switched on before the window is made. The steps depend on each other in
    // this order: the window, the Direct3D object, then a device that needs both.
    void SetUp() override {
        standin::setHeadless(true);
        standin::resetWindowing();
        window = createMainWindow(nullptr);
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        createDevice(true);
    }

    // The device goes first because it holds a reference on the Direct3D object: released the
    // other way round, d3d would report 1 instead of 0. The null checks let a test that already
    // gave up its device, or a SetUp that stopped early, pass through here.
    void TearDown() override {
        if (dev != nullptr) {
            EXPECT_EQ(dev->Release(), 0u);
        }
        if (d3d != nullptr) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        // The refusal switch belongs to the process and not to this device, so a test that sets it
        // would otherwise make device creation fail in the next test's SetUp.
        standin::setRefuseDeviceCreation(false);
        standin::resetWindowing();
    }

    // Replaces the fixture's device. The old one is released and the pointer cleared before the
    // new one is asked for, so a failed creation leaves no stale pointer for TearDown to release.
    // An ASSERT in here returns from this method alone; the caller carries on.
    void createDevice(bool depth) {
        if (dev != nullptr) {
            dev->Release();
            dev = nullptr;
        }
        D3DPRESENT_PARAMETERS pp = windowedParameters(window, width, height, depth);
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev),
                  D3D_OK);
        ASSERT_NE(dev, nullptr);
        // A new device has LIGHTING on and no vertex format, and a draw with lighting on is
        // refused. These two calls are what makes drawVertices work straight away; a test that
        // calls Reset has to repeat them.
        ASSERT_EQ(dev->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
        ASSERT_EQ(dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    }

    // A vertex at pixel (x, y) under identity transforms: clip = model.
    Vertex at(double x, double y, D3DCOLOR color = 0x00FF00, float z = 0.5f) const {
        // Undoes the viewport mapping: pixel (8, 8) on the 32 by 32 target gives x = 8 / 16 - 1 =
        // -0.5 and y = 1 - 8 / 16 = 0.5, with y flipped because clip space points up. The default
        // colour has alpha 0, yet a covered pixel reads back as 0xFF00FF00, since the X byte reads
        // as 0xFF.
        return {(float)(x / (width / 2.0) - 1.0), (float)(1.0 - y / (height / 2.0)), z, color};
    }

    // Returns a managed buffer holding a copy of the vertices, with one reference that the caller
    // must release. The vector must not be empty, since a length of 0 is refused by
    // CreateVertexBuffer and the Lock below would then go through a null pointer.
    IDirect3DVertexBuffer9* buffer(const std::vector<Vertex>& vertices) {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(dev->CreateVertexBuffer((UINT)(vertices.size() * sizeof(Vertex)), 0,
                                          D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb,
                                          nullptr),
                  D3D_OK);
        void* data = nullptr;
        // Offset 0 with size 0 locks the whole buffer, so the copy below may write the full length
        // that was asked for at creation.
        EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
        EXPECT_EQ(vb->Unlock(), D3D_OK);
        return vb;
    }

    // Binds the vertices and draws them inside a scene; the buffer is
    // released (the device keeps it while bound).
    HRESULT drawVertices(const std::vector<Vertex>& vertices, D3DPRIMITIVETYPE type,
                         UINT primitives, UINT start = 0) {
        // Has to be called outside a scene, because it opens and closes its own and a nested
        // BeginScene is refused. The buffer stays bound to stream 0 afterwards and so stays alive
        // until another one replaces it, which matters to tests that count blocks or references.
        IDirect3DVertexBuffer9* vb = buffer(vertices);
        EXPECT_EQ(dev->SetStreamSource(0, vb, 0, sizeof(Vertex)), D3D_OK);
        vb->Release();
        EXPECT_EQ(dev->BeginScene(), D3D_OK);
        // The result is handed back unchecked so that the same helper serves draws that must
        // succeed and draws that must be refused. The scene is closed in both cases.
        HRESULT hr = dev->DrawPrimitive(type, start, primitives);
        EXPECT_EQ(dev->EndScene(), D3D_OK);
        return hr;
    }

    // The back buffer through the tools' read-back, which leaves the
    // device's own reference to it as it was.
    std::vector<uint32_t> readBack() {
        // Returns the picture row by row from the top: pixel (x, y) is at y * width + x, as
        // 0xFFRRGGBB. The size checks guard that indexing against a back buffer of other
        // dimensions.
        harness::Pixels pixels;
        EXPECT_TRUE(harness::readBackBuffer(dev, &pixels));
        EXPECT_EQ(pixels.width, width);
        EXPECT_EQ(pixels.height, height);
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        EXPECT_EQ(back->Release(), 1u); // the device keeps its own reference
        return pixels.argb;
    }
};

// ---- Creation ----

TEST(Direct3DCreate, OnlyTheSdkVersionOfDirect3D9) {
    // Collects the diagnostics reported from here on. It has to exist before the calls whose codes
    // are checked.
    testsupport::DiagnosticLog log;
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION + 1), nullptr);
    EXPECT_EQ(log.codes(),
              std::vector<standin::Diagnostic>(2, standin::Diagnostic::D3D9_SDK_VERSION));
    EXPECT_EQ(log.entries().at(0).detail, "31");
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Creation hands out one reference, so AddRef answers 2 and the two Releases 1 and 0. AddRef
    // and Release return the new count throughout these tests.
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
    EXPECT_EQ(d3d->Release(), 0u);
}

// Starts from good parameters, spoils one thing per case and expects the given result together
// with exactly one diagnostic. Cases marked for it are then tried on the fixture's working device
// through Reset. The adapter, the device type, the creation flags and the focus window are
// arguments of CreateDevice alone, so the cases that change them without touching a presentation
// parameter cannot be put to Reset.
TEST_F(DeviceTest, CreateDeviceAndResetRefuseWhatTheyDoNotImplementLoudly) {
    HWND dead = createMainWindow(nullptr);
    ASSERT_NE(dead, nullptr);
    DestroyWindow(dead);
    struct Case {
        const char* name;
        // Receives pointers to the parameters, adapter, device type, flags and focus window, in
        // that order, and last the destroyed window by value. The lambdas convert to this plain
        // function pointer only because they capture nothing, which is why the dead window is
        // passed in.
        void (*change)(D3DPRESENT_PARAMETERS*, UINT*, D3DDEVTYPE*, DWORD*, HWND*, HWND);
        HRESULT expected;
        Diagnostic code;
        bool reset; // Reset refuses these parameters the same way
    };
    const Case cases[] = {
        {"adapter 1",
         [](D3DPRESENT_PARAMETERS*, UINT* a, D3DDEVTYPE*, DWORD*, HWND*, HWND) { *a = 1; },
         D3DERR_INVALIDCALL, Diagnostic::D3D9_ADAPTER, false},
        {"reference device",
         [](D3DPRESENT_PARAMETERS*, UINT*, D3DDEVTYPE* t, DWORD*, HWND*, HWND) {
             *t = D3DDEVTYPE_REF;
         },
         D3DERR_NOTAVAILABLE, Diagnostic::D3D9_DEVICE_TYPE, false},
        {"hardware vertex processing",
         [](D3DPRESENT_PARAMETERS*, UINT*, D3DDEVTYPE*, DWORD* f, HWND*, HWND) {
             *f = D3DCREATE_HARDWARE_VERTEXPROCESSING;
         },
         D3DERR_INVALIDCALL, Diagnostic::D3D9_VERTEX_PROCESSING, false},
        {"no window at all",
         [](D3DPRESENT_PARAMETERS* pp, UINT*, D3DDEVTYPE*, DWORD*, HWND* focus, HWND) {
             pp->hDeviceWindow = nullptr;
             *focus = nullptr;
         },
         D3DERR_INVALIDCALL, Diagnostic::D3D9_NO_DEVICE_WINDOW, false},
        {"destroyed window",
         [](D3DPRESENT_PARAMETERS* pp, UINT*, D3DDEVTYPE*, DWORD*, HWND* focus, HWND dead) {
             pp->hDeviceWindow = dead;
             *focus = dead;
         },
         D3DERR_INVALIDCALL, Diagnostic::D3D9_DEAD_DEVICE_WINDOW, true},
        {"full screen",
         [](D3DPRESENT_PARAMETERS* pp, UINT*, D3DDEVTYPE*, DWORD*, HWND*, HWND) {
             pp->Windowed = FALSE;
         },
         D3DERR_INVALIDCALL, Diagnostic::D3D9_FULL_SCREEN, true},
        {"multisampling",
         [](D3DPRESENT_PARAMETERS* pp, UINT*, D3DDEVTYPE*, DWORD*, HWND*, HWND) {
             pp->MultiSampleType = (D3DMULTISAMPLE_TYPE)4;
         },
         D3DERR_INVALIDCALL, Diagnostic::D3D9_MULTISAMPLING, true},
        {"A8R8G8B8 back buffer",
         [](D3DPRESENT_PARAMETERS* pp, UINT*, D3DDEVTYPE*, DWORD*, HWND*, HWND) {
             pp->BackBufferFormat = D3DFMT_A8R8G8B8;
         },
         D3DERR_INVALIDCALL, Diagnostic::D3D9_BACK_BUFFER_FORMAT, true},
        {"depth format other than D16",
         [](D3DPRESENT_PARAMETERS* pp, UINT*, D3DDEVTYPE*, DWORD*, HWND*, HWND) {
             pp->AutoDepthStencilFormat = D3DFMT_X8R8G8B8;
         },
         D3DERR_INVALIDCALL, Diagnostic::D3D9_DEPTH_FORMAT, true},
        {"two back buffers",
         [](D3DPRESENT_PARAMETERS* pp, UINT*, D3DDEVTYPE*, DWORD*, HWND*, HWND) {
             pp->BackBufferCount = 2;
         },
         D3DERR_INVALIDCALL, Diagnostic::D3D9_BACK_BUFFER_COUNT, true},
        {"oversized back buffer",
         [](D3DPRESENT_PARAMETERS* pp, UINT*, D3DDEVTYPE*, DWORD*, HWND*, HWND) {
             pp->BackBufferWidth = 20000;
         },
         D3DERR_INVALIDCALL, Diagnostic::D3D9_TARGET_SIZE, true},
        {"presentation interval two",
         [](D3DPRESENT_PARAMETERS* pp, UINT*, D3DDEVTYPE*, DWORD*, HWND*, HWND) {
             pp->PresentationInterval = 2;
         },
         D3DERR_INVALIDCALL, Diagnostic::D3D9_PRESENT_INTERVAL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, so a change made by one row cannot carry over and the
        // diagnostic can be tied to the single field the row altered.
        D3DPRESENT_PARAMETERS pp = windowedParameters(window, 64, 48, true);
        UINT adapter = D3DADAPTER_DEFAULT;
        D3DDEVTYPE type = D3DDEVTYPE_HAL;
        DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        HWND focus = window;
        c.change(&pp, &adapter, &type, &flags, &focus, dead);
        // A non-null junk value, so that the check for nullptr below proves that the refused call
        // cleared the output and did not merely leave it alone.
        IDirect3DDevice9* created = reinterpret_cast<IDirect3DDevice9*>(1);
        testsupport::DiagnosticLog log;
        EXPECT_EQ(d3d->CreateDevice(adapter, type, focus, flags, &pp, &created), c.expected);
        EXPECT_EQ(created, nullptr);
        EXPECT_EQ(log.codes(), std::vector<Diagnostic>{c.code});
        ASSERT_FALSE(log.entries().empty());
        EXPECT_EQ(log.entries()[0].where, "IDirect3D9::CreateDevice");
        // The remaining checks put the same parameters to the existing device, which makes no
        // sense for cases that concern arguments Reset does not have.
        if (!c.reset) {
            continue;
        }
        // The same parameters for the device already made: refused alike, and
        // the device then needs a good Reset before it shows anything.
        log.clear();
        const D3DPRESENT_PARAMETERS asGiven = pp;
        EXPECT_EQ(dev->Reset(&pp), c.expected);
        EXPECT_EQ(log.codes(), std::vector<Diagnostic>{c.code});
        ASSERT_FALSE(log.entries().empty());
        EXPECT_EQ(log.entries()[0].where, "IDirect3DDevice9::Reset");
        EXPECT_EQ(std::memcmp(&pp, &asGiven, sizeof(pp)), 0) << "left as it was";
        // A refused Reset takes even a working device out of service: it reports that it needs a
        // reset, and Present fails as if it were lost, until a Reset succeeds.
        EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
        // Brings the device back to work, both to show that the failure can be recovered from and
        // so that the next case starts from a working device again.
        D3DPRESENT_PARAMETERS good = windowedParameters(window, width, height, true);
        EXPECT_EQ(dev->Reset(&good), D3D_OK);
        EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    }
    // A machine without a usable adapter.
    standin::setRefuseDeviceCreation(true);
    // The parameters are good here and the refusal comes from the switch set just above, which
    // TearDown turns off again.
    D3DPRESENT_PARAMETERS pp = windowedParameters(window, 64, 48, true);
    IDirect3DDevice9* created = nullptr;
    testsupport::DiagnosticLog log;
    EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &created),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(log.codes(), std::vector<Diagnostic>{Diagnostic::D3D9_NO_ADAPTER});
    EXPECT_EQ(created, nullptr);
}

// Asks for a device with both sizes 0, no format and no device window, and checks that
// CreateDevice writes the values it settled on back into the caller's structure. The back buffer's
// own description has to agree with what was written back.
TEST_F(DeviceTest, ABackBufferSizeOf0TakesTheClientAreaAndIsWrittenBack) {
    D3DPRESENT_PARAMETERS pp = windowedParameters(window, 0, 0, false);
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    pp.hDeviceWindow = nullptr; // the focus window serves
    IDirect3DDevice9* second = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &second),
              D3D_OK);
    // A client rectangle starts at (0, 0), so its right and bottom edges are the width and height
    // that the back buffer must take over.
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(pp.BackBufferWidth, (UINT)client.right);
    EXPECT_EQ(pp.BackBufferHeight, (UINT)client.bottom);
    EXPECT_EQ(pp.BackBufferWidth, 784u);
    EXPECT_EQ(pp.BackBufferHeight, 561u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(second->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 784u);
    EXPECT_EQ(desc.Height, 561u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Usage, (DWORD)D3DUSAGE_RENDERTARGET);
    back->Release();
    // No depth buffer: ZENABLE defaults to FALSE and a depth clear is refused.
    DWORD zenable = 99;
    EXPECT_EQ(second->GetRenderState(D3DRS_ZENABLE, &zenable), D3D_OK);
    EXPECT_EQ(zenable, (DWORD)D3DZB_FALSE);
    testsupport::DiagnosticLog log;
    EXPECT_EQ(second->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(log.codes(), std::vector<Diagnostic>{Diagnostic::D3D9_NO_DEPTH_BUFFER});
    EXPECT_EQ(second->Release(), 0u);
}

// ---- Render states and transforms ----

// Every render state the device knows, with Direct3D 9's default.
struct RenderStateDefault {
    // One state with one value. It serves as the row of the defaults table and again in the Reset
    // test, where the rows are values to set.
    D3DRENDERSTATETYPE state;
    DWORD value;
};
// What GetRenderState must answer after creation and again after a successful Reset. The ZENABLE
// row holds for a device with a depth buffer; one made without it starts with D3DZB_FALSE, so this
// table does not fit such a device as it stands.
const RenderStateDefault kRenderStateDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE}, // with the auto depth buffer
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, 2},  // D3DBLEND_ONE
    {D3DRS_DESTBLEND, 1}, // D3DBLEND_ZERO
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, 1}, // D3DMCS_COLOR1
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
};

// A device's state as creation leaves it: every render state at its
// default, the transforms the identity and no vertex format.
void expectCreationDefaults(IDirect3DDevice9* dev) {
    for (const RenderStateDefault& c : kRenderStateDefaults) {
        // Filled with a value that appears nowhere in the table, so a query that answers D3D_OK
        // without storing anything still fails the comparison below.
        DWORD value = 0xDEADBEEF;
        EXPECT_EQ(dev->GetRenderState(c.state, &value), D3D_OK) << c.state;
        EXPECT_EQ(value, c.value) << "state " << c.state;
    }
    // Transforms start as identity.
    const D3DTRANSFORMSTATETYPE transforms[] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
    for (D3DTRANSFORMSTATETYPE t : transforms) {
        D3DMATRIX m;
        ASSERT_EQ(dev->GetTransform(t, &m), D3D_OK);
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
            }
        }
    }
    // Starts at 1 so that a format of 0 must have been written by GetFVF.
    DWORD fvf = 1;
    EXPECT_EQ(dev->GetFVF(&fvf), D3D_OK);
    EXPECT_EQ(fvf, 0u);
}

TEST_F(DeviceTest, RenderStatesStartAtDirect3D9sDefaults) {
    // A fresh device (the fixture's has LIGHTING set to FALSE).
    dev->Release();
    // Cleared before the new device is asked for: should CreateDevice fail, the ASSERT below ends
    // the test and TearDown must not release the old device a second time.
    dev = nullptr;
    D3DPRESENT_PARAMETERS pp = windowedParameters(window, width, height, true);
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev),
              D3D_OK);
    expectCreationDefaults(dev);
}

// Tries each value and checks result, diagnostic and the value kept. D3D9_SDK_VERSION stands in
// for "accepted" because it is not the code of any refusal in this table; a row that expected that
// very code could not be told apart from success.
TEST_F(DeviceTest, SetRenderStateKeepsWhatItImplementsAndRefusesTheRest) {
    // kAccepted: kept; otherwise refused with that code.
    const Diagnostic kAccepted = Diagnostic::D3D9_SDK_VERSION;
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
        Diagnostic code;
    };
    // The rows run in order on one device, so later rows see what earlier ones set. ZENABLE is
    // first set to D3DZB_FALSE, and the two refused values after it must leave that FALSE in
    // place; likewise the masks 0x3 and 0x1F must leave the 0x7 accepted before them.
    const Case cases[] = {
        {D3DRS_ZENABLE, D3DZB_FALSE, kAccepted},
        {D3DRS_ZENABLE, D3DZB_USEW, Diagnostic::D3D9_W_BUFFER},
        {D3DRS_ZENABLE, 3, Diagnostic::D3D9_RENDER_STATE_VALUE},
        {D3DRS_FILLMODE, D3DFILL_WIREFRAME, kAccepted},
        {D3DRS_FILLMODE, D3DFILL_POINT, Diagnostic::D3D9_FILL_POINT},
        {D3DRS_FILLMODE, 0, Diagnostic::D3D9_RENDER_STATE_VALUE},
        {D3DRS_SHADEMODE, D3DSHADE_FLAT, kAccepted},
        {D3DRS_SHADEMODE, D3DSHADE_PHONG, Diagnostic::D3D9_SHADE_PHONG},
        {D3DRS_CULLMODE, D3DCULL_NONE, kAccepted},
        {D3DRS_CULLMODE, D3DCULL_CW, kAccepted},
        {D3DRS_CULLMODE, 7, Diagnostic::D3D9_RENDER_STATE_VALUE},
        {D3DRS_ZFUNC, D3DCMP_GREATER, kAccepted},
        {D3DRS_ZFUNC, 0, Diagnostic::D3D9_RENDER_STATE_VALUE},
        {D3DRS_ZWRITEENABLE, FALSE, kAccepted},
        {D3DRS_LASTPIXEL, FALSE, kAccepted},
        {D3DRS_LIGHTING, TRUE, kAccepted}, // refused at the draw instead
        {D3DRS_ALPHABLENDENABLE, TRUE, Diagnostic::D3D9_ALPHA_BLEND},
        {D3DRS_ALPHATESTENABLE, TRUE, Diagnostic::D3D9_ALPHA_TEST},
        {D3DRS_FOGENABLE, TRUE, Diagnostic::D3D9_FOG},
        {D3DRS_STENCILENABLE, TRUE, Diagnostic::D3D9_STENCIL},
        {D3DRS_DITHERENABLE, TRUE, Diagnostic::D3D9_DITHER},
        {D3DRS_CLIPPING, FALSE, Diagnostic::D3D9_CLIPPING_OFF},
        {D3DRS_COLORWRITEENABLE, 0x7, kAccepted},
        {D3DRS_COLORWRITEENABLE, 0x3, Diagnostic::D3D9_COLOR_WRITE_MASK},
        {D3DRS_COLORWRITEENABLE, 0x1F, Diagnostic::D3D9_COLOR_WRITE_MASK},
        {D3DRS_SCISSORTESTENABLE, TRUE, Diagnostic::D3D9_SCISSOR_TEST},
        {D3DRS_ANTIALIASEDLINEENABLE, TRUE, Diagnostic::D3D9_ANTIALIASED_LINES},
        // States d3d9.h does not declare.
        {(D3DRENDERSTATETYPE)60, 0, Diagnostic::D3D9_RENDER_STATE},
        {(D3DRENDERSTATETYPE)100000, 0, Diagnostic::D3D9_RENDER_STATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state) + " value " + std::to_string(c.value));
        DWORD before = 0;
        testsupport::DiagnosticLog log;
        // The query does two jobs: it tells whether the device knows the state at all, which must
        // be false just for the rows expecting D3D9_RENDER_STATE, and it saves the value that a
        // refused call has to preserve.
        const bool known = dev->GetRenderState(c.state, &before) == D3D_OK;
        EXPECT_EQ(known, c.code != Diagnostic::D3D9_RENDER_STATE);
        // Drops anything the query itself reported, so that the log holds the diagnostics of
        // SetRenderState alone.
        log.clear();
        HRESULT hr = dev->SetRenderState(c.state, c.value);
        if (c.code == kAccepted) {
            EXPECT_EQ(hr, D3D_OK);
            EXPECT_TRUE(log.codes().empty());
            DWORD after = 0;
            EXPECT_EQ(dev->GetRenderState(c.state, &after), D3D_OK);
            EXPECT_EQ(after, c.value);
        } else {
            EXPECT_EQ(hr, D3DERR_INVALIDCALL);
            EXPECT_EQ(log.codes(), std::vector<Diagnostic>{c.code});
            ASSERT_FALSE(log.entries().empty());
            EXPECT_EQ(log.entries()[0].where, "IDirect3DDevice9::SetRenderState");
            // An unknown state has no value to read back, so the check that nothing changed
            // applies to known states with a refused value.
            if (known) {
                DWORD after = 0;
                EXPECT_EQ(dev->GetRenderState(c.state, &after), D3D_OK);
                EXPECT_EQ(after, before) << "a refused value is not kept";
            }
        }
    }
}

TEST_F(DeviceTest, TransformsAreKeptAndOthersRefused) {
    D3DMATRIX m;
    // Sixteen different values, from -3.0 at k = 0 to 4.5 at k = 15 in steps of 0.5, all exact in
    // a float. A swapped, transposed or dropped element would therefore show in the byte
    // comparison.
    for (int k = 0; k < 16; k++) {
        (&m._11)[k] = (float)k * 0.5f - 3.0f;
    }
    const D3DTRANSFORMSTATETYPE kept[] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
    for (D3DTRANSFORMSTATETYPE t : kept) {
        EXPECT_EQ(dev->SetTransform(t, &m), D3D_OK);
        D3DMATRIX back;
        EXPECT_EQ(dev->GetTransform(t, &back), D3D_OK);
        EXPECT_EQ(std::memcmp(&back, &m, sizeof(m)), 0);
    }
    testsupport::DiagnosticLog log;
    // D3DTS_WORLDMATRIX(n) is 256 + n, so index 1 is state 257, the number expected in the
    // diagnostic's detail. Index 0 is D3DTS_WORLD itself, which is accepted above.
    EXPECT_EQ(dev->SetTransform(D3DTS_WORLDMATRIX(1), &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->GetTransform((D3DTRANSFORMSTATETYPE)16, &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetTransform(D3DTS_WORLD, nullptr), D3DERR_INVALIDCALL);
    // 0x142 is the accepted format 0x42 plus 0x100, the bit for one set of texture coordinates.
    EXPECT_EQ(dev->SetFVF(0x142), D3DERR_INVALIDCALL);
    EXPECT_EQ(log.codes(), (std::vector<Diagnostic>{
                               Diagnostic::D3D9_TRANSFORM_STATE, Diagnostic::D3D9_TRANSFORM_STATE,
                               Diagnostic::D3D9_NULL_POINTER, Diagnostic::D3D9_FVF}));
    EXPECT_EQ(log.entries().at(0).detail, "257"); // D3DTS_WORLDMATRIX(1)
    EXPECT_EQ(log.entries().at(3).where, "IDirect3DDevice9::SetFVF");
}

// ---- Vertex buffers ----

TEST_F(DeviceTest, VertexBuffersLockWholeOrInRangesAndRefuseTheRest) {
    IDirect3DVertexBuffer9* vb = nullptr;
    // Room for ten vertices of 16 bytes; the ranges tried below are measured against these 160
    // bytes.
    ASSERT_EQ(dev->CreateVertexBuffer(160, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                                      D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 160u);
    EXPECT_EQ(desc.FVF, (DWORD)(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Usage, (DWORD)D3DUSAGE_WRITEONLY);
    EXPECT_EQ(desc.Type, D3DRTYPE_VERTEXBUFFER);
    EXPECT_EQ(desc.Format, D3DFMT_VERTEXDATA);

    void* whole = nullptr;
    void* part = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &whole, 0), D3D_OK);
    // A second Lock while the first is still held is accepted for a vertex buffer, and both
    // pointers lead into the same memory: offset 32 lies 32 bytes past the start. Surfaces behave
    // differently and refuse a second lock.
    ASSERT_EQ(vb->Lock(32, 64, &part, 0), D3D_OK);
    EXPECT_EQ((uint8_t*)part - (uint8_t*)whole, 32);
    // Fresh memory is zeroed.
    EXPECT_EQ(*(const uint32_t*)((const uint8_t*)whole + 156), 0u);
    // Two locks were taken, so two Unlocks succeed. The third Unlock, after the refused ranges
    // below, has nothing left to undo.
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3D_OK);

    struct Case {
        UINT offset, size;
    };
    // The first three rows step just past the end; in the third, size 0 does not excuse an offset
    // of 161. The last two would fool a sum kept in 32 bits: 100 + 0xFFFFFFF0 wraps to 84 and
    // 0xFFFFFFFF + 2 wraps to 1, both below 160.
    const Case pastEnd[] = {{0, 161}, {160, 1}, {161, 0}, {100, 0xFFFFFFF0u}, {0xFFFFFFFFu, 2}};
    for (const Case& c : pastEnd) {
        SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.size));
        void* data = reinterpret_cast<void*>(1);
        testsupport::DiagnosticLog log;
        EXPECT_EQ(vb->Lock(c.offset, c.size, &data, 0), D3DERR_INVALIDCALL);
        EXPECT_EQ(log.codes(), std::vector<Diagnostic>{Diagnostic::D3D9_LOCK_RANGE});
        EXPECT_EQ(data, nullptr);
    }
    testsupport::DiagnosticLog log;
    // Also shows that none of the refused Locks above counted as a lock, since otherwise this
    // Unlock would succeed.
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    EXPECT_EQ(log.codes(), std::vector<Diagnostic>{Diagnostic::D3D9_NOT_LOCKED});
    EXPECT_EQ(vb->Release(), 0u);
}

// Each row breaks one rule about length, usage, format or pool and must be refused with its own
// code, without using up vertex memory. The two lengths near 4 GiB are there because rounding them
// up to a block size in 32 bits would wrap to a small number.
TEST_F(DeviceTest, CreateVertexBufferRefusesBadLengthsWithoutWrapping) {
    struct Case {
        const char* name;
        UINT length;
        DWORD usage;
        DWORD fvf;
        D3DPOOL pool;
        HRESULT expected;
        Diagnostic code;
    };
    // The minimum length follows from the format: 0x42 needs 16 bytes a vertex, so 8 bytes are too
    // few for even one. Running out of memory is answered according to the pool, E_OUTOFMEMORY for
    // managed buffers and D3DERR_OUTOFVIDEOMEMORY for the default pool.
    const Case cases[] = {
        {"length 0", 0, 0, 0x42, D3DPOOL_MANAGED, D3DERR_INVALIDCALL,
         Diagnostic::D3D9_BUFFER_EMPTY},
        {"shorter than a vertex", 8, 0, 0x42, D3DPOOL_MANAGED, D3DERR_INVALIDCALL,
         Diagnostic::D3D9_BUFFER_SHORTER_THAN_VERTEX},
        {"4 GiB less one, managed", 0xFFFFFFFFu, 0, 0x42, D3DPOOL_MANAGED, E_OUTOFMEMORY,
         Diagnostic::D3D9_OUT_OF_VERTEX_MEMORY},
        {"4 GiB less 16, default pool", 0xFFFFFFF0u, 0, 0x42, D3DPOOL_DEFAULT,
         D3DERR_OUTOFVIDEOMEMORY, Diagnostic::D3D9_OUT_OF_VERTEX_MEMORY},
        {"another format", 160, 0, 0x142, D3DPOOL_MANAGED, D3DERR_INVALIDCALL,
         Diagnostic::D3D9_BUFFER_FVF},
        {"dynamic usage", 160, 0x200, 0x42, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL,
         Diagnostic::D3D9_BUFFER_USAGE},
        {"system memory pool", 160, 0, 0x42, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL,
         Diagnostic::D3D9_BUFFER_POOL},
    };
    // The pool is shared by the whole process, so the counts are compared with those taken here
    // and not with zero.
    const standin::VertexMemoryStats before = standin::vertexMemoryStats();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DVertexBuffer9* vb = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
        testsupport::DiagnosticLog log;
        EXPECT_EQ(dev->CreateVertexBuffer(c.length, c.usage, c.fvf, c.pool, &vb, nullptr),
                  c.expected);
        EXPECT_EQ(log.codes(), std::vector<Diagnostic>{c.code});
        ASSERT_FALSE(log.entries().empty());
        EXPECT_EQ(log.entries()[0].where, "IDirect3DDevice9::CreateVertexBuffer");
        EXPECT_EQ(vb, nullptr);
    }
    const standin::VertexMemoryStats after = standin::vertexMemoryStats();
    EXPECT_EQ(after.blocksInUse, before.blocksInUse);
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);
}

TEST_F(DeviceTest, BuffersOfEveryFrameAreRecycledWithoutHeapGrowth) {
    // The program's frame: 74 pieces, each a new buffer released after its
    // draw (the device holds the last one until the next replaces it).
    std::vector<UINT> lengths;
    // Between 12 and 66 vertices a piece: k = 0 gives 16 * 12 = 192 bytes, k = 1 gives 16 * 19 =
    // 304. As 7 and 55 share no factor, the first 55 pieces all differ in length and the remaining
    // 19 repeat earlier ones.
    for (int k = 0; k < 74; k++) {
        lengths.push_back(16u * (UINT)(12 + (k * 7) % 55));
    }
    // 66 vertices are the longest piece (12 + 54), so copying any of the lengths stays inside this
    // vector. They all lie on one point: the strips have no area and the test exercises memory,
    // not pictures.
    std::vector<Vertex> vertices(66, at(4, 4));
    auto frame = [&] {
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        for (UINT length : lengths) {
            IDirect3DVertexBuffer9* vb = nullptr;
            ASSERT_EQ(dev->CreateVertexBuffer(length, 0, 0x42, D3DPOOL_MANAGED, &vb, nullptr),
                      D3D_OK);
            void* data = nullptr;
            ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
            std::memcpy(data, vertices.data(), length);
            vb->Unlock();
            dev->SetStreamSource(0, vb, 0, 16);
            // A strip of n vertices makes n - 2 triangles, so the shortest piece draws 12 - 2 = 10
            // and every draw fits its buffer exactly.
            dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, length / 16 - 2);
            vb->Release();
        }
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    };
    // The first frame fills the pool with blocks of the sizes in use, and its heap allocations are
    // expected. The counts taken after it are the level that the following 200 frames, 14800
    // buffers, must not exceed.
    frame();
    const standin::VertexMemoryStats warm = standin::vertexMemoryStats();
    for (int f = 0; f < 200; f++) {
        frame();
    }
    const standin::VertexMemoryStats later = standin::vertexMemoryStats();
    EXPECT_EQ(later.heapAllocations, warm.heapAllocations);
    EXPECT_EQ(later.heapReleases, warm.heapReleases);
    // One block is in use at both moments: the last buffer of a frame has been released by the
    // program but is still bound to the stream.
    EXPECT_EQ(later.blocksInUse, warm.blocksInUse);
    EXPECT_EQ(later.blocksFree, warm.blocksFree);
    // Unbinding lets the last buffer go.
    EXPECT_EQ(dev->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(standin::vertexMemoryStats().blocksInUse, warm.blocksInUse - 1);
}

TEST(VertexMemory, BuffersMadeOnSeveralThreadsAtOnceShareThePoolSafely) {
    // The pool is the process's: devices on other threads take from it too.
    // Each thread makes and releases buffers of many size classes (and now
    // and then one past the largest, from the heap), keeping a few alive:
    // every buffer starts zeroed, keeps its bytes while it lives (no other
    // buffer was given its block), and the counts come back to the start.
    using standin::d3d9::VertexBuffer;
    const standin::VertexMemoryStats before = standin::vertexMemoryStats();
    // The worker threads report trouble by raising this counter, and the one expectation on it is
    // made after all of them have been joined.
    std::atomic<int> faults{0};
    auto work = [&](uint8_t mark) {
        std::vector<std::pair<VertexBuffer*, UINT>> live;
        // Counts a fault unless all bytes of the buffer hold the expected value. A block handed to
        // two live buffers would show here, because the other owner zeroes it or writes its own
        // mark over it. Null is returned when the lock failed, and the caller then leaves the
        // contents alone.
        auto check = [&](VertexBuffer* vb, UINT length, uint8_t expected) {
            void* data = nullptr;
            if (vb->Lock(0, 0, &data, 0) != D3D_OK) {
                ++faults;
                return static_cast<uint8_t*>(nullptr);
            }
            uint8_t* bytes = static_cast<uint8_t*>(data);
            if (std::count(bytes, bytes + length, expected) != (std::ptrdiff_t)length) {
                ++faults;
            }
            vb->Unlock();
            return bytes;
        };
        for (int k = 0; k < 20000; ++k) {
            // Walks through all hundred sizes from 16 to 1600 bytes, since 37 and 100 share no
            // factor: k = 0 gives 16, k = 1 gives 16 * 38 = 608, k = 2 gives 16 * 75 = 1200. Each
            // 2000th buffer is 2 MiB + 16 bytes instead, ten of them per thread.
            const UINT length =
                k % 2000 == 1999 ? (2u << 20) + 16u : 16u * (UINT)(1 + (k * 37) % 100);
            VertexBuffer* vb = nullptr;
            if (VertexBuffer::create(length, 0, 0x42, D3DPOOL_MANAGED, nullptr, &vb) != D3D_OK) {
                ++faults;
                continue;
            }
            // A recycled block has to come back zeroed even though its last owner filled it with a
            // mark. After that check the buffer gets this thread's mark, to be looked for when it
            // is released.
            if (uint8_t* bytes = check(vb, length, 0)) {
                std::memset(bytes, mark, length);
            }
            live.emplace_back(vb, length);
            // At most six buffers stay alive between rounds. The oldest goes first, having lived
            // through six later creations on this thread and whatever the other threads did
            // meanwhile.
            if (live.size() > 6) {
                check(live.front().first, live.front().second, mark);
                live.front().first->Release();
                live.erase(live.begin());
            }
        }
        for (const auto& [vb, length] : live) {
            check(vb, length, mark);
            vb->Release();
        }
    };
    std::vector<std::thread> threads;
    // Marks run from 1 to 4 so that none equals the zero of fresh memory and no two threads share
    // one; an overwritten buffer therefore cannot pass for an intact one.
    for (uint8_t mark = 1; mark <= 4; ++mark) {
        threads.emplace_back(work, mark);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults.load(), 0);
    const standin::VertexMemoryStats after = standin::vertexMemoryStats();
    EXPECT_EQ(after.blocksInUse, before.blocksInUse);
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);
    // Balances the heap: a block taken from it is either given back or waiting on the pool's free
    // list, because by now none is in use beyond those there at the start. The free count may have
    // grown, so allocations and releases need not be equal.
    EXPECT_EQ(after.heapAllocations - before.heapAllocations,
              after.heapReleases - before.heapReleases + (after.blocksFree - before.blocksFree));
}

TEST_F(DeviceTest, ReferenceCountsAsComDoesIt) {
    // The device holds a reference on its Direct3D object.
    EXPECT_EQ(d3d->AddRef(), 3u);
    EXPECT_EQ(d3d->Release(), 2u);
    EXPECT_EQ(dev->AddRef(), 2u);
    EXPECT_EQ(dev->Release(), 1u);

    // The stream source holds one on its buffer, given back when replaced.
    IDirect3DVertexBuffer9* first = buffer({at(1, 1), at(5, 1), at(1, 5)});
    IDirect3DVertexBuffer9* second = buffer({at(1, 1), at(5, 1), at(1, 5)});
    // Binding adds a reference to the one that buffer() returned, so first stands at 2 and AddRef
    // answers 3. Binding second gives the stream's share back, and the program's Release then
    // takes first from 1 to 0.
    EXPECT_EQ(dev->SetStreamSource(0, first, 0, 16), D3D_OK);
    EXPECT_EQ(first->AddRef(), 3u);
    EXPECT_EQ(first->Release(), 2u);
    EXPECT_EQ(dev->SetStreamSource(0, second, 0, 16), D3D_OK);
    EXPECT_EQ(first->Release(), 0u); // freed now
    // The program's share is gone and the stream's remains, so second lives on until the device
    // lets it go further down.
    EXPECT_EQ(second->Release(), 1u);

    // The back buffer: one reference for the device, one per GetBackBuffer.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(back->AddRef(), 3u);
    EXPECT_EQ(back->Release(), 2u);

    // Releasing the device gives back the stream source, the back buffer and
    // the Direct3D object; what the program still holds lives on.
    const size_t inUse = standin::vertexMemoryStats().blocksInUse;
    EXPECT_EQ(dev->Release(), 0u);
    // Keeps TearDown from releasing the device again. The Direct3D object is still held once, and
    // TearDown gives that reference back.
    dev = nullptr;
    EXPECT_EQ(standin::vertexMemoryStats().blocksInUse, inUse - 1);
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
}

// ---- Drawing: what DrawPrimitive checks ----

TEST_F(DeviceTest, DrawPrimitiveRefusesBadDrawsAndDrawsNothingForThem) {
    // Four vertices of a strip covering pixels 2 to 19 in both directions, so a refused draw that
    // leaked through would leave green pixels behind.
    const std::vector<Vertex> four = {at(2, 2), at(20, 2), at(2, 20), at(20, 20)};
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        UINT start, count;
        Diagnostic code;
    };
    // Measured against four vertices: a strip or fan of n triangles needs n + 2 vertices, a list
    // 3n. The large numbers are chosen to wrap in 32 bits to something that fits: 3 * 0x55555556
    // becomes 2, 0xFFFFFFFF + 2 becomes 1, and start 0xFFFFFFFF plus 3 vertices becomes 2.
    const Case cases[] = {
        {"strip past the end", D3DPT_TRIANGLESTRIP, 0, 3, Diagnostic::D3D9_DRAW_PAST_BUFFER},
        {"fan past the end", D3DPT_TRIANGLEFAN, 1, 2, Diagnostic::D3D9_DRAW_PAST_BUFFER},
        {"list past the end", D3DPT_TRIANGLELIST, 0, 2, Diagnostic::D3D9_DRAW_PAST_BUFFER},
        {"start past the end", D3DPT_TRIANGLESTRIP, 3, 1, Diagnostic::D3D9_DRAW_PAST_BUFFER},
        {"huge start", D3DPT_TRIANGLESTRIP, 0xFFFFFFFFu, 1, Diagnostic::D3D9_DRAW_PAST_BUFFER},
        {"count whose vertices wrap 32 bits", D3DPT_TRIANGLELIST, 0, 0x55555556u,
         Diagnostic::D3D9_DRAW_PAST_BUFFER},
        {"strip count that wraps with 2 added", D3DPT_TRIANGLESTRIP, 0, 0xFFFFFFFFu,
         Diagnostic::D3D9_DRAW_PAST_BUFFER},
        {"count 0", D3DPT_TRIANGLESTRIP, 0, 0, Diagnostic::D3D9_PRIMITIVE_COUNT_ZERO},
        {"point list", D3DPT_POINTLIST, 0, 1, Diagnostic::D3D9_PRIMITIVE_TYPE},
        {"line strip", D3DPT_LINESTRIP, 0, 1, Diagnostic::D3D9_PRIMITIVE_TYPE},
    };
    standin::setRecording(dev, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the list so that the draw found below belongs to this case and not to an earlier
        // one.
        standin::clearRecording(dev);
        testsupport::DiagnosticLog log;
        EXPECT_EQ(drawVertices(four, c.type, c.count, c.start), D3DERR_INVALIDCALL);
        EXPECT_EQ(log.codes(), std::vector<Diagnostic>{c.code});
        for (const auto& call : standin::recordedCalls(dev)) {
            if (call.isDraw) {
                EXPECT_EQ(call.result, D3DERR_INVALIDCALL);
                EXPECT_EQ(call.draw.trianglesDrawn, 0u);
                EXPECT_TRUE(call.draw.vertexBytes.empty());
            }
        }
    }
    // One read after all cases is enough, since nothing clears the target between them and a pixel
    // written by any of them would still be there.
    std::vector<uint32_t> pixels = readBack();
    for (uint32_t p : pixels) {
        ASSERT_EQ(p, 0xFF000000u) << "a refused draw wrote a pixel";
    }
    // The exact fit is fine: two strip triangles from four vertices.
    EXPECT_EQ(drawVertices(four, D3DPT_TRIANGLESTRIP, 2), D3D_OK);
    // Pixel (5, 5) lies well inside the first of the two triangles. Drawing it shows that the
    // limit is the end of the buffer itself and that the refusals above left the device usable.
    EXPECT_EQ(readBack()[5 * width + 5], 0xFF00FF00u);
}

TEST_F(DeviceTest, DrawPrimitiveNeedsASceneAFormatAStreamAndLightingOff) {
    const std::vector<Vertex> tri = {at(2, 2), at(20, 2), at(2, 20)};
    IDirect3DVertexBuffer9* vb = buffer(tri);
    // Created after the buffer so that it collects nothing from the setup. The test removes one
    // condition at a time, puts it back, and compares the whole list of codes in call order at the
    // end.
    testsupport::DiagnosticLog log;
    // No scene.
    ASSERT_EQ(dev->SetStreamSource(0, vb, 0, 16), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // The refused second BeginScene leaves the first scene open; the draws below are refused for
    // other reasons than a missing scene.
    EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
    // Lighting on.
    ASSERT_EQ(dev->SetRenderState(D3DRS_LIGHTING, TRUE), D3D_OK);
    // Lighting is checked when drawing. Setting the state itself succeeds, so a program learns of
    // the refusal here.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    // No stream.
    ASSERT_EQ(dev->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    // Bad stream arguments.
    EXPECT_EQ(dev->SetStreamSource(1, vb, 0, 16), D3DERR_INVALIDCALL);
    // A vertex of format 0x42 is 16 bytes long, and a stride of 20 is refused even though it would
    // leave room for one.
    EXPECT_EQ(dev->SetStreamSource(0, vb, 0, 20), D3DERR_INVALIDCALL);
    // The codes follow the order of the seven refused calls, so moving a call in this test means
    // moving its code as well.
    EXPECT_EQ(log.codes(), (std::vector<Diagnostic>{
                               Diagnostic::D3D9_DRAW_OUTSIDE_SCENE,
                               Diagnostic::D3D9_SCENE_NOT_BEGUN, Diagnostic::D3D9_SCENE_NESTED,
                               Diagnostic::D3D9_DRAW_LIGHTING, Diagnostic::D3D9_DRAW_NO_STREAM,
                               Diagnostic::D3D9_STREAM_NUMBER, Diagnostic::D3D9_STREAM_STRIDE}));
    // All in order: it draws.
    ASSERT_EQ(dev->SetStreamSource(0, vb, 0, 16), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    // Leaves the stream's reference, which the device gives back when it is released in TearDown.
    EXPECT_EQ(vb->Release(), 1u);
    EXPECT_EQ(readBack()[3 * width + 3], 0xFF00FF00u);
}

// ---- Clear, read-back and Present ----

TEST_F(DeviceTest, ReadBackThroughGetRenderTargetData) {
    // Clear to a colour with alpha 0 (the X byte reads as 0xFF), then a
    // flat triangle (0,0) (16,0) (0,16) with LESSEQUAL against depth 1.0.
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00123456, 1.0f, 0),
              D3D_OK);
    // Under flat shading the triangle takes the colour of its first vertex, red, which is why the
    // green and blue of the other two appear nowhere in the expected picture.
    ASSERT_EQ(dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT), D3D_OK);
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    EXPECT_EQ(drawVertices({at(0, 0, 0x00FF0000, 1.0f), at(16, 0, 0x0000FF00, 1.0f),
                            at(0, 16, 0x000000FF, 1.0f)},
                           D3DPT_TRIANGLELIST, 1),
              D3D_OK);
    std::vector<uint32_t> pixels = readBack();
    ASSERT_EQ(pixels.size(), (size_t)width * height);
    for (UINT y = 0; y < height; y++) {
        for (UINT x = 0; x < width; x++) {
            // Direct3D 9 samples pixels at whole coordinates. A pixel with x + y = 16 lies exactly
            // on the slanted edge, a right edge that the fill rule leaves out, while x + y = 15 is
            // inside. With samples at pixel centres of one half, that last diagonal would fall on
            // the edge and be lost.
            const bool inside = x + y < 16;
            ASSERT_EQ(pixels[y * width + x], inside ? 0xFFFF0000u : 0xFF123456u) << x << ", " << y;
        }
    }
    // A rectangle clear, and reads of a part of the copy.
    D3DRECT rect = {4, 2, 6, 3};
    // Right and bottom are exclusive: {4, 2, 6, 3} covers just the pixels (4, 2) and (5, 2).
    ASSERT_EQ(dev->Clear(1, &rect, D3DCLEAR_TARGET, 0x00ABCDEF, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                               &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(dev->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    // The pointer returned for a part starts at the part's corner, so row[0] is pixel (4, 2).
    // row[0] and row[1] show the cleared colour, and row[2], pixel (6, 2), is still red because 6
    // + 2 is less than 16.
    RECT part = {4, 2, 8, 4};
    ASSERT_EQ(copy->LockRect(&locked, &part, D3DLOCK_READONLY), D3D_OK);
    const uint32_t* row = (const uint32_t*)locked.pBits;
    EXPECT_EQ(row[0], 0xFFABCDEFu);
    EXPECT_EQ(row[1], 0xFFABCDEFu);
    EXPECT_EQ(row[2], 0xFFFF0000u);
    // The next row is reached through Pitch, which counts bytes, and holds pixel (4, 3), just
    // below the cleared rectangle.
    EXPECT_EQ(((const uint32_t*)((const uint8_t*)locked.pBits + locked.Pitch))[0], 0xFFFF0000u);
    ASSERT_EQ(copy->UnlockRect(), D3D_OK);

    // What is refused: locking the back buffer, copies of another size or
    // pool, a copy from something else than the back buffer.
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(
        dev->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr),
        D3D_OK);
    testsupport::DiagnosticLog log;
    EXPECT_EQ(back->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->GetRenderTargetData(back, small), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->GetRenderTargetData(copy, small), D3DERR_INVALIDCALL);
    IDirect3DSurface9* refused = nullptr;
    EXPECT_EQ(dev->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &refused,
                                               nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        dev->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &refused, nullptr),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(copy->LockRect(&locked, &part, 0), D3D_OK);
    // Unlike a vertex buffer, a surface takes one lock at a time. The refused call leaves the
    // first lock in force, so a single UnlockRect is enough.
    EXPECT_EQ(copy->LockRect(&locked, &part, 0), D3DERR_INVALIDCALL); // locked twice
    EXPECT_EQ(copy->UnlockRect(), D3D_OK);
    // Starts inside the 32 by 32 surface but ends at 40: a rectangle that sticks out is refused
    // and not cut to size.
    RECT outside = {30, 30, 40, 40};
    EXPECT_EQ(copy->LockRect(&locked, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(log.codes(), (std::vector<Diagnostic>{
                               Diagnostic::D3D9_BACK_BUFFER_LOCK, Diagnostic::D3D9_READ_BACK_SIZE,
                               Diagnostic::D3D9_READ_BACK_SOURCE, Diagnostic::D3D9_SURFACE_FORMAT,
                               Diagnostic::D3D9_SURFACE_POOL, Diagnostic::D3D9_ALREADY_LOCKED,
                               Diagnostic::D3D9_LOCK_RECT}));
    EXPECT_EQ(refused, nullptr);
    small->Release();
    copy->Release();
    back->Release();
}

TEST_F(DeviceTest, ClearChecksItsArguments) {
    D3DRECT rect = {0, 0, 4, 4};
    struct Case {
        const char* name;
        DWORD count;
        const D3DRECT* rects;
        DWORD flags;
        float z;
        Diagnostic code;
    };
    // NaN compares false with everything, so a range check written as "below 0 or above 1" would
    // let it through. This case requires that it is caught.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"stencil", 0, nullptr, D3DCLEAR_STENCIL, 1.0f, Diagnostic::D3D9_NO_STENCIL_BUFFER},
        {"no flags", 0, nullptr, 0, 1.0f, Diagnostic::D3D9_CLEAR_FLAGS},
        {"count without rectangles", 1, nullptr, D3DCLEAR_TARGET, 1.0f,
         Diagnostic::D3D9_CLEAR_RECTS},
        {"rectangles without count", 0, &rect, D3DCLEAR_TARGET, 1.0f, Diagnostic::D3D9_CLEAR_RECTS},
        {"depth above 1", 0, nullptr, D3DCLEAR_ZBUFFER, 1.5f, Diagnostic::D3D9_CLEAR_DEPTH_RANGE},
        {"depth below 0", 0, nullptr, D3DCLEAR_ZBUFFER, -0.25f, Diagnostic::D3D9_CLEAR_DEPTH_RANGE},
        {"depth NaN", 0, nullptr, D3DCLEAR_ZBUFFER, nan, Diagnostic::D3D9_CLEAR_DEPTH_RANGE},
    };
    // Each row must be refused with a single code, so the arguments other than the one under test
    // are kept valid.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::DiagnosticLog log;
        EXPECT_EQ(dev->Clear(c.count, c.rects, c.flags, 0, c.z, 0), D3DERR_INVALIDCALL);
        EXPECT_EQ(log.codes(), std::vector<Diagnostic>{c.code});
    }
}

TEST_F(DeviceTest, PresentShowsTheBackBufferAndRefusesWhatItCannot) {
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    RECT r = {0, 0, 1, 1};
    // Opened after the successful Present, so it holds the three refusals: a source rectangle,
    // another target window and, once the window is destroyed, no window to show the picture in.
    testsupport::DiagnosticLog log;
    EXPECT_EQ(dev->Present(&r, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->Present(nullptr, nullptr, window, nullptr), D3DERR_INVALIDCALL);
    // Destroys the window under the living device. Present must notice and refuse, and the device
    // must still be releasable in TearDown.
    DestroyWindow(window);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(log.codes(), (std::vector<Diagnostic>{Diagnostic::D3D9_PRESENT_ARGUMENTS,
                                                    Diagnostic::D3D9_PRESENT_ARGUMENTS,
                                                    Diagnostic::D3D9_PRESENT_WINDOW}));
}

// ---- The recorder ----

TEST_F(DeviceTest, TheRecorderKeepsTheCallsOfTheCurrentFrame) {
    // Switched on before the render state is set, because that call is expected as the first entry
    // of the list.
    standin::setRecording(dev, true);
    const std::vector<Vertex> strip = {at(2, 2), at(20, 2), at(2, 20), at(20, 20), at(30, 20)};
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), D3D_OK);
    // Triangles 0 and 1 wind clockwise (culled); the third (2 3 4) has no area.
    EXPECT_EQ(drawVertices(strip, D3DPT_TRIANGLESTRIP, 3), D3D_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The list of a finished frame stays readable after its Present. Locking, filling and
    // releasing the buffer happen in drawVertices too, but they leave no entry among the names
    // expected below.
    const auto& calls = standin::recordedCalls(dev);
    std::vector<std::string> names;
    for (const auto& c : calls) {
        names.push_back(c.name);
    }
    const std::vector<std::string> expected = {
        "SetRenderState", "CreateVertexBuffer", "SetStreamSource", "BeginScene",
        "DrawPrimitive",  "EndScene",           "Present"};
    EXPECT_EQ(names, expected);
    // Index 4 is DrawPrimitive in the order just compared. This refers into the recorder's list,
    // so it may be used up to the next recorded call, which starts a new list.
    const standin::RecordedCall& draw = calls[4];
    ASSERT_TRUE(draw.isDraw);
    EXPECT_EQ(draw.args, (std::vector<double>{D3DPT_TRIANGLESTRIP, 0, 3}));
    EXPECT_EQ(draw.draw.cullMode, (DWORD)D3DCULL_CW);
    EXPECT_EQ(draw.draw.fillMode, (DWORD)D3DFILL_SOLID);
    EXPECT_EQ(draw.draw.shadeMode, (DWORD)D3DSHADE_GOURAUD);
    EXPECT_EQ(draw.draw.zEnable, (DWORD)D3DZB_TRUE);
    EXPECT_EQ(draw.draw.fvf, 0x42u);
    EXPECT_EQ(draw.draw.stride, 16u);
    // Five vertices of 16 bytes. The record holds the bytes the draw read as well as the length of
    // the bound buffer; both are 80 here because the draw uses the whole buffer.
    EXPECT_EQ(draw.draw.bufferLength, 80u);
    ASSERT_EQ(draw.draw.vertexBytes.size(), 80u);
    EXPECT_EQ(std::memcmp(draw.draw.vertexBytes.data(), strip.data(), 80), 0);
    // The triangle without area is counted together with the two that face the wrong way, so the
    // three triangles of the strip are all accounted for and none was drawn.
    EXPECT_EQ(draw.draw.trianglesCulled, 3u);
    EXPECT_EQ(draw.draw.trianglesDrawn, 0u);
    EXPECT_EQ(calls[0].args, (std::vector<double>{D3DRS_CULLMODE, D3DCULL_CW}));

    // The first call after Present starts the next frame's list.
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = 2.0f;
    // Present ended the last frame, so this call replaces the list with one that has a single
    // entry. The checks below fetch the list anew for that reason.
    ASSERT_EQ(dev->SetTransform(D3DTS_VIEW, &m), D3D_OK);
    ASSERT_EQ(standin::recordedCalls(dev).size(), 1u);
    EXPECT_TRUE(standin::recordedCalls(dev)[0].hasMatrix);
    EXPECT_EQ(standin::recordedCalls(dev)[0].matrix._11, 2.0f);
    // Queries are not recorded; refused calls are, with their result.
    DWORD value;
    // The size goes from 1 to 2 over this query and the refused call after it, so just one of them
    // was recorded.
    dev->GetRenderState(D3DRS_ZENABLE, &value);
    testsupport::DiagnosticLog log;
    dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
    EXPECT_EQ(log.codes(), std::vector<Diagnostic>{Diagnostic::D3D9_FILL_POINT});
    ASSERT_EQ(standin::recordedCalls(dev).size(), 2u);
    EXPECT_EQ(standin::recordedCalls(dev)[1].result, D3DERR_INVALIDCALL);
    // Off: nothing is kept.
    standin::setRecording(dev, false);
    EXPECT_TRUE(standin::recordedCalls(dev).empty());
    // Draws a whole frame's worth of calls with the recorder off, to show that the empty list
    // stays empty and was not merely emptied once.
    drawVertices(strip, D3DPT_TRIANGLESTRIP, 3);
    EXPECT_TRUE(standin::recordedCalls(dev).empty());
}

TEST_F(DeviceTest, RecordingChangesNoPixelAndRecordsTheSameTraceEachTime) {
    // Draws inside the clip volume, across the near plane of the program's
    // projection and wholly behind the eye, each drawn with the recorder off
    // and twice with it on.
    D3DXMATRIX projection;
    // An eighth of a turn of view angle, aspect 1, near 0 and far 100. With near 0 the clip z
    // equals w, so a vertex with a negative model z gets a negative w and lies behind the eye.
    D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.0f, 0.0f, 100.0f);
    struct Case {
        const char* name;
        bool project;
        D3DPRIMITIVETYPE type;
        std::vector<Vertex> v;
        UINT primitives;
        // Triangles expected to be drawn and to be thrown away whole. A triangle cut by the near
        // plane counts once as drawn and not as clipped, as the second case shows.
        uint32_t drawn, clipped;
    };
    const Case cases[] = {
        {"inside",
         false,
         D3DPT_TRIANGLESTRIP,
         {at(2, 2, 0xFF0000), at(29, 3, 0x00FF00), at(3, 28, 0x0000FF), at(30, 30, 0xFFFFFF)},
         2,
         2,
         0},
        {"across the near plane",
         true,
         D3DPT_TRIANGLELIST,
         {{-3, -1, 5, 0xFF00FF}, {3, 3, -1, 0xFFFFFF}, {0, 3, 5, 0x00FFFF}},
         1,
         1,
         0},
        {"behind the eye",
         true,
         D3DPT_TRIANGLEFAN,
         {{0, 0, -5, 0xFFFFFF}, {1, 0, -5, 0xFFFFFF}, {0, 1, -5, 0xFFFFFF}, {-1, 0, -5, 0}},
         2,
         0,
         2},
    };
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD), D3D_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        ASSERT_EQ(dev->SetTransform(D3DTS_PROJECTION, c.project ? &projection : &identity), D3D_OK);
        std::vector<uint32_t> pictures[3];
        std::string traces[3];
        // Run 0 has the recorder off and gives the picture to compare with; runs 1 and 2 have it
        // on and must give that same picture and the same trace as each other.
        for (int run = 0; run < 3; run++) {
            standin::setRecording(dev, run > 0);
            ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
                      D3D_OK);
            EXPECT_EQ(drawVertices(c.v, c.type, c.primitives), D3D_OK);
            pictures[run] = readBack();
            traces[run] = standin::recordedTrace(dev);
            if (run > 0) {
                const standin::RecordedCall* draw = nullptr;
                for (const auto& call : standin::recordedCalls(dev)) {
                    // Keeps the last draw of the list. There is one draw per run, and the check
                    // for null below fails if it was not recorded.
                    draw = call.isDraw ? &call : draw;
                }
                ASSERT_NE(draw, nullptr);
                EXPECT_EQ(draw->draw.trianglesDrawn, c.drawn);
                EXPECT_EQ(draw->draw.trianglesClipped, c.clipped);
                EXPECT_EQ(draw->draw.vertexBytes.size(), c.v.size() * sizeof(Vertex));
            }
        }
        standin::setRecording(dev, false);
        EXPECT_TRUE(traces[0].empty());
        EXPECT_FALSE(traces[1].empty());
        EXPECT_EQ(traces[1], traces[2]);
        EXPECT_EQ(pictures[0], pictures[1]);
        EXPECT_EQ(pictures[0], pictures[2]);
        // Ties the picture to the expected counts: a case that should draw must leave some pixel
        // that is not black, and the one behind the eye must leave none.
        const bool anyDrawn = std::any_of(pictures[0].begin(), pictures[0].end(),
                                          [](uint32_t p) { return p != 0xFF000000u; });
        EXPECT_EQ(anyDrawn, c.drawn > 0);
    }
}

// Who was answered with which trace, for the requests below: each request
// names its answer by the function it passes (a plain function, as the page
// passes its own).
std::vector<std::pair<std::string, std::string>> answeredTraces;
// The name is a template argument, which makes answerTrace<'a'> and answerTrace<'b'> two separate
// functions with the same signature. That is how an answer can be told apart without passing any
// extra data.
template <char kName> void answerTrace(const std::string& trace) {
    answeredTraces.emplace_back(std::string(1, kName), trace);
}

// A frame's trace asked for while the program runs (the page's Inspect):
// the frame in progress finishes unrecorded, the next whole frame is handed
// over at its Present, as the capture tool's recording of that frame would
// write it, and recording stops again.
TEST_F(DeviceTest, ARequestedTraceIsTheNextWholeFrameAsRecordingGivesIt) {
    const std::vector<Vertex> strip = {at(2, 2), at(20, 2), at(2, 20), at(20, 20)};
    // Frame i's calls, in two halves: its view and draw, then its Present.
    auto drawHalf = [&](int i) {
        D3DMATRIX m;
        std::memset(&m, 0, sizeof(m));
        // Makes the trace of each frame unique, together with the clear colour below: frame 2 has
        // 3.0 on the diagonal and clears to 0xFF000002. As x, y, z and w grow by the same factor,
        // the picture does not depend on i.
        m._11 = m._22 = m._33 = m._44 = 1.0f + (float)i;
        ASSERT_EQ(dev->SetTransform(D3DTS_VIEW, &m), D3D_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u + (DWORD)i, 1.0f, 0), D3D_OK);
        ASSERT_EQ(drawVertices(strip, D3DPT_TRIANGLESTRIP, 2), D3D_OK);
    };
    auto present = [&]() { ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); };
    const int kFrames = 4;

    // The reference: each frame recorded as the capture tool records it.
    std::vector<std::string> reference;
    // Records the four frames one by one, each read after its Present and before the recorder is
    // switched off, which would empty the list.
    for (int i = 0; i < kFrames; i++) {
        standin::setRecording(dev, true);
        drawHalf(i);
        present();
        reference.push_back(standin::recordedTrace(dev));
        standin::setRecording(dev, false);
    }
    // If two neighbouring frames had the same trace, an answer with the wrong frame would go
    // unnoticed in the cases below.
    for (int i = 1; i < kFrames; i++) {
        ASSERT_NE(reference[i], reference[i - 1]);
    }

    // What happens where: before frame f's first call ("start"), between its
    // draw and its Present ("middle"): ask (with an answer's name), cancel.
    struct Step {
        int frame;
        const char* where;
        const char* action; // "ask" or "cancel"
        const char* name;
    };
    struct Case {
        const char* title;
        std::vector<Step> steps;
        // Who was answered, with which frame's trace.
        std::vector<std::pair<std::string, int>> answers;
    };
    const Case cases[] = {
        {"asked before a frame: that frame finishes, the next is handed over",
         {{0, "start", "ask", "a"}},
         {{"a", 1}}},
        {"asked in the middle of a frame", {{1, "middle", "ask", "a"}}, {{"a", 2}}},
        {"cancelled before the frame: no answer",
         {{0, "middle", "ask", "a"}, {0, "middle", "cancel", ""}},
         {}},
        {"cancelled while its frame is recorded: no answer",
         {{0, "middle", "ask", "a"}, {1, "middle", "cancel", ""}},
         {}},
        {"asked again before the answer: only the second is answered",
         {{0, "start", "ask", "a"}, {0, "middle", "ask", "b"}},
         {{"b", 1}}},
        {"asked again while the first's frame is recorded: the next frame answers it",
         {{0, "middle", "ask", "a"}, {1, "middle", "ask", "b"}},
         {{"b", 2}}},
        {"asked again after the answer",
         {{0, "middle", "ask", "a"}, {2, "start", "ask", "b"}},
         {{"a", 1}, {"b", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        answeredTraces.clear();
        // Carries out the steps planned for this point, in table order. Asking and cancelling may
        // both fall on the same point, as in the first cancelling case, and then their order
        // decides the outcome.
        auto act = [&](int frame, const char* where) {
            for (const Step& step : c.steps) {
                if (step.frame != frame || std::strcmp(step.where, where) != 0) {
                    continue;
                }
                if (std::strcmp(step.action, "ask") == 0) {
                    ASSERT_TRUE(std::strcmp(step.name, "a") == 0 ||
                                std::strcmp(step.name, "b") == 0);
                    standin::requestFrameTrace(std::strcmp(step.name, "a") == 0 ? answerTrace<'a'>
                                                                                : answerTrace<'b'>);
                } else {
                    standin::cancelFrameTraceRequest();
                }
            }
        };
        // Plays the same four frames as the reference, with the recorder left to the request.
        // Asked in the middle of frame 0, the recording begins after that frame's Present, covers
        // frame 1 from its first call and is answered at frame 1's Present.
        for (int i = 0; i < kFrames; i++) {
            act(i, "start");
            drawHalf(i);
            act(i, "middle");
            present();
        }
        std::vector<std::pair<std::string, std::string>> want;
        // Turns each expected frame number into the trace recorded for it, so the comparison
        // covers who was answered, in which order and with what text.
        for (const auto& [name, frame] : c.answers) {
            want.emplace_back(name, reference[frame]);
        }
        EXPECT_EQ(answeredTraces, want);
        // Recording is off again once answered or cancelled.
        EXPECT_TRUE(standin::recordedCalls(dev).empty());
        // Makes sure that no request is left waiting when the next case begins.
        standin::cancelFrameTraceRequest();
    }
}

// Coverage counting keeps one number per pixel, saying how often it was written since the target
// was last cleared. It is empty while switched off.
TEST_F(DeviceTest, CoverageCountsRestartAtEachClearOfTheTarget) {
    standin::setCoverageCounting(dev, true);
    ASSERT_EQ(standin::coverageCounts(dev).size(), (size_t)width * height);
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    // With the depth test off, the second draw at the same depth is written whatever the
    // comparison function says, so both draws must count.
    ASSERT_EQ(dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    const std::vector<Vertex> quad = {at(0, 0), at(8, 0), at(0, 8), at(8, 8)};
    drawVertices(quad, D3DPT_TRIANGLESTRIP, 2);
    drawVertices(quad, D3DPT_TRIANGLESTRIP, 2);
    // Pixel (3, 3) lies in the first triangle of the quad, as 3 + 3 is less than 8, and so gets
    // one write per draw, 2 in all. Pixel (9, 3) is right of the quad's edge at 8 and stays at 0.
    EXPECT_EQ(standin::coverageCounts(dev)[3 * width + 3], 2u);
    EXPECT_EQ(standin::coverageCounts(dev)[3 * width + 9], 0u);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(standin::coverageCounts(dev)[3 * width + 3], 2u) << "a depth clear keeps them";
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(standin::coverageCounts(dev)[3 * width + 3], 0u);
    standin::setCoverageCounting(dev, false);
    EXPECT_TRUE(standin::coverageCounts(dev).empty());
}

// ---- Frames under the program's projection and degenerate matrices ----

TEST_F(DeviceTest, ANearZeroProjectionDrawsWhatIsInFrontAtDepthOne) {
    // The program's projection: near distance 0, so z = w for every vertex.
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.0f, 0.0f, 100.0f);
    // These three values are compared exactly because the test rests on them: clip z is z * 1 + 0
    // and w is z * 1, so z / w is 1 for whatever is in front of the eye.
    ASSERT_EQ(projection._33, 1.0f);
    ASSERT_EQ(projection._34, 1.0f);
    ASSERT_EQ(projection._43, 0.0f);
    ASSERT_EQ(dev->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    standin::setRecording(dev, true);
    // A floor below the eye reaching behind it, and a wall crossing the eye plane.
    EXPECT_EQ(drawVertices({{-50, -2, -50, 0xFF0000},
                            {50, -2, -50, 0x00FF00},
                            {0, -2, 80, 0x0000FF},
                            {-3, -1, 5, 0xFFFFFF},
                            {3, 3, -1, 0xFFFFFF},
                            {0, 3, 5, 0xFFFFFF}},
                           D3DPT_TRIANGLELIST, 2),
              D3D_OK);
    // Finds the one recorded draw. Both triangles reach behind the eye and must be cut there, and
    // both still count as drawn.
    const standin::RecordedCall* draw = nullptr;
    for (const auto& c : standin::recordedCalls(dev)) {
        if (c.isDraw) {
            draw = &c;
        }
    }
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->draw.trianglesDrawn, 2u);
    std::vector<uint32_t> pixels = readBack();
    // The floor fills every row from 19 down (the horizon is at y = 16; row
    // 18 is the first whose rays meet the floor inside the triangle's width).
    for (UINT y = 19; y < height; y++) {
        for (UINT x = 0; x < width; x++) {
            ASSERT_NE(pixels[y * width + x], 0xFF000000u) << x << ", " << y;
        }
    }
    // Above the horizon, left of the wall: nothing.
    EXPECT_EQ(pixels[2 * width + 2], 0xFF000000u);
    // Depth is exactly 1.0 everywhere: a second floor in another colour,
    // LESSEQUAL against 65535, replaces the first wherever it covers.
    EXPECT_EQ(
        drawVertices({{-50, -2, -50, 0x123456}, {50, -2, -50, 0x123456}, {0, -2, 80, 0x123456}},
                     D3DPT_TRIANGLELIST, 1),
        D3D_OK);
    pixels = readBack();
    // Without distinct depths the order of drawing decides, and the later floor wins because
    // LESSEQUAL lets an equal depth pass. Under a strict comparison the first floor's colours
    // would remain.
    for (UINT y = 19; y < height; y++) {
        ASSERT_EQ(pixels[y * width + 5], 0xFF123456u) << y;
    }
}

TEST_F(DeviceTest, NotFiniteMatricesDrawNothingAndNeverCrash) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A minimised window's projection (aspect = w / 0 = inf), a look-at from
    // straight above the target (a NaN view), and matrices with inf or NaN.
    D3DXMATRIX infiniteAspect, aboveView, nanWorld, infWorld, hugeScale;
    // The horizontal scale is the vertical one divided by the aspect, so it becomes 0 and all
    // vertices fall onto one vertical line; their triangles have no area.
    D3DXMatrixPerspectiveFovLH(&infiniteAspect, 0.7853982f, inf, 0.0f, 100.0f);
    // The line of sight runs straight down, parallel to the up vector, so the cross product meant
    // to give the sideways axis is zero and has no direction.
    D3DXVECTOR3 eye(0, 20, 0), target(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&aboveView, &eye, &target, &up);
    D3DXMatrixIdentity(&nanWorld);
    nanWorld._22 = nan;
    D3DXMatrixIdentity(&infWorld);
    infWorld._41 = inf;
    D3DXMatrixIdentity(&hugeScale);
    // Finite by itself, and the next test draws with such a world. Used as world and view
    // together, the product is 1e60, far above the largest float of about 3.4e38, and becomes
    // infinite.
    hugeScale._11 = hugeScale._22 = hugeScale._33 = 1e30f;
    struct Case {
        const char* name;
        D3DTRANSFORMSTATETYPE slot;
        const D3DXMATRIX* matrix;
        bool alsoHugeView; // world * view overflows to infinity
    };
    const Case cases[] = {
        {"infinite aspect", D3DTS_PROJECTION, &infiniteAspect, false},
        {"view from straight above", D3DTS_VIEW, &aboveView, false},
        {"NaN in the world", D3DTS_WORLD, &nanWorld, false},
        {"infinity in the world", D3DTS_WORLD, &infWorld, false},
        {"1e30 world and view", D3DTS_WORLD, &hugeScale, true},
    };
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    standin::setRecording(dev, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // All three transforms are put back to good values before one is spoiled, so an earlier
        // case's matrix cannot be the reason why nothing is drawn.
        dev->SetTransform(D3DTS_WORLD, &identity);
        dev->SetTransform(D3DTS_VIEW, &identity);
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.0f, 0.0f, 100.0f);
        dev->SetTransform(D3DTS_PROJECTION, &projection);
        ASSERT_EQ(dev->SetTransform(c.slot, c.matrix), D3D_OK);
        if (c.alsoHugeView) {
            ASSERT_EQ(dev->SetTransform(D3DTS_VIEW, &hugeScale), D3D_OK);
        }
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        // Leaves the list to this case's draw, without the transforms and the clear that went
        // before.
        standin::clearRecording(dev);
        EXPECT_EQ(drawVertices({{-1, -1, 5, 0xFFFFFF},
                                {1, -1, 5, 0xFFFFFF},
                                {-1, 1, 5, 0xFFFFFF},
                                {1, 1, 5, 0xFFFFFF}},
                               D3DPT_TRIANGLESTRIP, 2),
                  D3D_OK);
        const standin::RecordedCall* draw = nullptr;
        for (const auto& call : standin::recordedCalls(dev)) {
            if (call.isDraw) {
                draw = &call;
            }
        }
        ASSERT_NE(draw, nullptr);
        EXPECT_EQ(draw->draw.trianglesDrawn, 0u);
        // The two triangles must be accounted for, but whether a broken one ends up as clipped or
        // as culled is left open, since it depends on where the bad number enters.
        EXPECT_EQ(draw->draw.trianglesClipped + draw->draw.trianglesCulled, 2u);
        for (uint32_t p : readBack()) {
            ASSERT_EQ(p, 0xFF000000u);
        }
    }
}

TEST_F(DeviceTest, HugeButFiniteCoordinatesGiveTheSamePicture) {
    // A world scaled by 1e30 under the near-0 projection: x, y, z and w all
    // grow alike and the picture is the picture at scale 1.
    D3DXMATRIX projection, scale;
    D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.0f, 0.0f, 100.0f);
    ASSERT_EQ(dev->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    const std::vector<Vertex> quad = {{-1.3f, -1.1f, 5, 0xFFFFFF},
                                      {1.2f, -0.9f, 4, 0xFFFFFF},
                                      {-0.8f, 1.4f, 6, 0xFFFFFF},
                                      {1.1f, 1.0f, 5, 0xFFFFFF}};
    std::vector<uint32_t> pictures[2];
    // At 1e30 the coordinates still fit a float, but the product of any two of them, about 1e60,
    // does not. The picture can match only if such products are not formed in single precision
    // before the division by w.
    const float factors[2] = {1.0f, 1e30f};
    for (int k = 0; k < 2; k++) {
        D3DXMatrixIdentity(&scale);
        scale._11 = scale._22 = scale._33 = factors[k];
        ASSERT_EQ(dev->SetTransform(D3DTS_WORLD, &scale), D3D_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        EXPECT_EQ(drawVertices(quad, D3DPT_TRIANGLESTRIP, 2), D3D_OK);
        pictures[k] = readBack();
    }
    // Rules out that the two pictures agree merely because both are black.
    EXPECT_GT(std::count(pictures[0].begin(), pictures[0].end(), 0xFFFFFFFFu), 30);
    EXPECT_EQ(pictures[0], pictures[1]);
}

// ---- The lost device and Reset ----

TEST_F(DeviceTest, ResetReturnsStatesAndTransformsToDefaultsAndManagedBuffersSurvive) {
    const std::vector<Vertex> triangle = {at(3, 3, 0x00FF00), at(28, 5, 0xFF0000),
                                          at(6, 27, 0x0000FF)};
    // The picture of the triangle under the defaults (lighting off).
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(drawVertices(triangle, D3DPT_TRIANGLELIST, 1), D3D_OK);
    const std::vector<uint32_t> before = readBack();
    // Guards the comparison at the end of the test: the triangle covers roughly 297 pixels, so a
    // picture with fewer than a hundred coloured ones would mean that the reference itself is
    // wrong.
    ASSERT_GT(
        std::count_if(before.begin(), before.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }),
        100);

    // A managed buffer that lives through the reset, bound to the stream.
    IDirect3DVertexBuffer9* kept = buffer(triangle);
    ASSERT_EQ(dev->SetStreamSource(0, kept, 0, sizeof(Vertex)), D3D_OK);
    // Every state the program and its keys change, and all three transforms.
    const RenderStateDefault changed[] = {
        {D3DRS_FILLMODE, D3DFILL_WIREFRAME},
        {D3DRS_SHADEMODE, D3DSHADE_FLAT},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_ZENABLE, D3DZB_FALSE},
        {D3DRS_ZFUNC, D3DCMP_ALWAYS},
        {D3DRS_LASTPIXEL, FALSE},
        {D3DRS_LIGHTING, FALSE},
    };
    // None of these values except LIGHTING's FALSE was set by the fixture, and all differ from the
    // defaults table, so a state that Reset forgot would be found by expectCreationDefaults.
    for (const RenderStateDefault& c : changed) {
        ASSERT_EQ(dev->SetRenderState(c.state, c.value), D3D_OK);
    }
    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 0.25f, -0.5f, 0.125f);
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
        ASSERT_EQ(dev->SetTransform(t, &moved), D3D_OK);
    }
    ASSERT_EQ(dev->BeginScene(), D3D_OK); // an open scene is closed by Reset

    D3DPRESENT_PARAMETERS pp = windowedParameters(window, width, height, true);
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(pp.BackBufferCount, 1u) << "written back as CreateDevice does";
    expectCreationDefaults(dev);
    // The new back buffer is black; the stream is unbound; the scene closed.
    const std::vector<uint32_t> cleared = readBack();
    EXPECT_EQ(std::count(cleared.begin(), cleared.end(), 0xFF000000u), (long)cleared.size());
    testsupport::DiagnosticLog log;
    // Refused because Reset closed the scene that was open when it was called.
    EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
    // Reset turned lighting back on and removed the vertex format. Both are set again so that the
    // draw below is refused for its missing stream and for nothing else.
    ASSERT_EQ(dev->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    ASSERT_EQ(dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(log.codes(), (std::vector<Diagnostic>{Diagnostic::D3D9_SCENE_NOT_BEGUN,
                                                    Diagnostic::D3D9_DRAW_NO_STREAM}));
    // The managed buffer kept its bytes and draws the same picture.
    void* data = nullptr;
    ASSERT_EQ(kept->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(data, triangle.data(), triangle.size() * sizeof(Vertex)), 0);
    ASSERT_EQ(kept->Unlock(), D3D_OK);
    ASSERT_EQ(dev->SetStreamSource(0, kept, 0, sizeof(Vertex)), D3D_OK);
    // Runs in the scene begun above. No Clear comes before it, so the match with the first picture
    // also needs the new depth buffer to let a depth of 0.5 pass.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(readBack(), before);
    ASSERT_EQ(dev->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(kept->Release(), 0u);
}

TEST_F(DeviceTest, EveryDrawTakesTheWorldAndViewInForceThen) {
    // One triangle drawn after each change of world or view (and after a
    // Reset): each picture is that of the transforms in force at its draw.
    const std::vector<Vertex> triangle = {at(3, 3, 0x00FF00), at(20, 5, 0xFF0000),
                                          at(6, 20, 0x0000FF)};
    // Clears, draws the one triangle and reads it back, so that a picture depends on nothing but
    // the transforms set before the call.
    auto picture = [&] {
        EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        EXPECT_EQ(drawVertices(triangle, D3DPT_TRIANGLELIST, 1), D3D_OK);
        return readBack();
    };
    auto set = [&](D3DTRANSFORMSTATETYPE t, const D3DXMATRIX& m) {
        ASSERT_EQ(dev->SetTransform(t, &m), D3D_OK);
    };
    D3DXMATRIX identity, right, down;
    D3DXMatrixIdentity(&identity);
    // In clip units: 0.25 of half the target's 32 pixels is 4 pixels to the right, and -0.25 in y
    // is 4 pixels down. The triangle stays inside the target under both.
    D3DXMatrixTranslation(&right, 0.25f, 0.0f, 0.0f);
    D3DXMatrixTranslation(&down, 0.0f, -0.25f, 0.0f);
    const std::vector<uint32_t> plain = picture();
    set(D3DTS_WORLD, right);
    // Any product of world and view kept from an earlier draw would show in this sequence, because
    // the pictures before and after a change must differ.
    const std::vector<uint32_t> moved = picture();
    EXPECT_NE(moved, plain);
    set(D3DTS_VIEW, down);
    const std::vector<uint32_t> both = picture();
    EXPECT_NE(both, moved);
    set(D3DTS_WORLD, identity);
    const std::vector<uint32_t> viewDown = picture();
    set(D3DTS_PROJECTION, identity); // changes neither world nor view
    // Setting the projection to the identity it already was must leave the picture as it is, with
    // world and view still in force.
    EXPECT_EQ(picture(), viewDown);
    set(D3DTS_VIEW, identity);
    set(D3DTS_WORLD, down);
    EXPECT_EQ(picture(), viewDown) << "world * view is the same product either way";
    set(D3DTS_WORLD, identity);
    EXPECT_EQ(picture(), plain);

    // Reset puts identities back: the next draw is the untransformed one.
    set(D3DTS_WORLD, right);
    // The world is moved once more before the Reset, so that a transform or product surviving it
    // would give the moved picture and not the plain one.
    EXPECT_EQ(picture(), moved);
    D3DPRESENT_PARAMETERS pp = windowedParameters(window, width, height, true);
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    ASSERT_EQ(dev->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    ASSERT_EQ(dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    EXPECT_EQ(picture(), plain);
}

TEST_F(DeviceTest, TheTransformIsTheSameSumsInOrderOnEveryKernelPath) {
    // clip = (v * (world * view)) * projection with row vectors in single
    // precision, every element summed in index order; the device's vector
    // paths (eight vertices at a time where the processor has AVX, the last
    // eight overlapping the group before; one at a time otherwise) must give
    // exactly these bits. 37 vertices: four whole groups of eight and a last
    // group that shares three with the fourth; the draw starts at vertex 2.
    D3DXMATRIX world, view, projection, spin, shift;
    D3DXMatrixRotationY(&spin, 0.7f);
    D3DXMatrixTranslation(&shift, 0.3f, -1.7f, 2.9f);
    D3DXMatrixMultiply(&world, &spin, &shift);
    // Inside this test the name at is this vector and hides the fixture's at() for making
    // vertices, which is why the vertices below are written out in full.
    D3DXVECTOR3 eye(1.5f, 2.25f, -6.0f), at(0.1f, 0.2f, 0.3f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 1.25f, 0.5f, 80.0f);
    ASSERT_EQ(dev->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    ASSERT_EQ(dev->SetTransform(D3DTS_VIEW, &view), D3D_OK);
    ASSERT_EQ(dev->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    std::vector<Vertex> vertices;
    // 39 vertices, of which the draw takes numbers 2 to 38. Positions are spread without a pattern
    // and the colour is a different multiple for each k, so a vertex written to the wrong place or
    // taken from the wrong start is recognised.
    for (int k = 0; k < 39; k++) {
        const float f = (float)k;
        vertices.push_back({std::sin(f * 1.3f) * 3.7f, std::cos(f * 0.7f) * 250.0f - 0.1f * f,
                            f * 0.37f - 5.0f, 0x10203u * (D3DCOLOR)k});
    }
    const size_t first = 2, count = 37;

    auto mul = [](const D3DMATRIX& a, const D3DMATRIX& b) {
        D3DMATRIX out;
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                // Adds from left to right. Floating-point addition is not associative, so another
                // grouping or a fused multiply-add could change the last bit, and the comparison
                // below is by bits.
                out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] +
                              a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
            }
        }
        return out;
    };
    // World and view are multiplied first and the projection is applied to the vertex afterwards.
    // Folding all three into one matrix would round differently and no longer match.
    const D3DMATRIX mv = mul(world, view);
    std::vector<standin::raster::ClipVertex> expected;
    for (size_t k = first; k < first + count; k++) {
        const Vertex& v = vertices[k];
        float e[4], c[4];
        for (int j = 0; j < 4; j++) {
            // The fourth term is the bare element because the vertex has w = 1; the projection
            // below has to multiply all four, since e[3] is a computed value.
            e[j] = v.x * mv.m[0][j] + v.y * mv.m[1][j] + v.z * mv.m[2][j] + mv.m[3][j];
        }
        for (int j = 0; j < 4; j++) {
            c[j] = e[0] * projection.m[0][j] + e[1] * projection.m[1][j] +
                   e[2] * projection.m[2][j] + e[3] * projection.m[3][j];
        }
        expected.push_back({c[0], c[1], c[2], c[3], v.color});
    }

    for (standin::raster::Level level : standin::raster::availableLevels()) {
        SCOPED_TRACE(standin::raster::levelName(level));
        standin::raster::Options options;
        options.level = level;
        standin::setRasterOptions(dev, options);
        // A strip of 37 vertices has 35 triangles. The picture does not matter here: what is
        // compared are the clip-space vertices the draw left behind, so nothing is cleared between
        // levels.
        ASSERT_EQ(drawVertices(vertices, D3DPT_TRIANGLESTRIP, (UINT)count - 2, (UINT)first),
                  D3D_OK);
        const std::vector<standin::raster::ClipVertex> got = standin::lastClipVertices(dev);
        ASSERT_EQ(got.size(), count);
        for (size_t k = 0; k < count; k++) {
            // Compares bits and not values, so even 0.0 against -0.0 would fail. The message
            // prints the vertex, as a plain mismatch of bytes would say nothing about where the
            // paths diverge.
            EXPECT_EQ(std::memcmp(&got[k], &expected[k], sizeof(expected[k])), 0)
                << "vertex " << k << ": " << got[k].x << " " << got[k].y << " " << got[k].z << " "
                << got[k].w << " " << got[k].color;
        }
    }
}

TEST_F(DeviceTest, ResetIsRefusedWhileADefaultPoolBufferOrTheBackBufferIsHeld) {
    // A managed buffer alive throughout does not stand in the way.
    IDirect3DVertexBuffer9* managed = buffer({at(1, 1), at(9, 1), at(1, 9)});
    struct Case {
        const char* name;
        // Takes the hold; returns what lets it go.
        std::function<std::function<void()>(IDirect3DDevice9*)> hold;
        Diagnostic code;
    };
    const Case cases[] = {
        {"a default-pool buffer the program holds",
         [](IDirect3DDevice9* d) -> std::function<void()> {
             IDirect3DVertexBuffer9* vb = nullptr;
             EXPECT_EQ(
                 d->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr),
                 D3D_OK);
             // Nobody but the program holds this buffer, so one Release frees it and removes the
             // obstacle.
             return [vb] { EXPECT_EQ(vb->Release(), 0u); };
         },
         Diagnostic::D3D9_RESET_DEFAULT_POOL},
        {"a default-pool buffer only the stream holds",
         [](IDirect3DDevice9* d) -> std::function<void()> {
             IDirect3DVertexBuffer9* vb = nullptr;
             EXPECT_EQ(d->CreateVertexBuffer(64, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT,
                                             &vb, nullptr),
                       D3D_OK);
             EXPECT_EQ(d->SetStreamSource(0, vb, 0, sizeof(Vertex)), D3D_OK);
             // The program's share is given back at once and the stream's remains. The buffer can
             // therefore be let go only by unbinding it, which is what the returned function does.
             EXPECT_EQ(vb->Release(), 1u);
             return [d] { EXPECT_EQ(d->SetStreamSource(0, nullptr, 0, 0), D3D_OK); };
         },
         Diagnostic::D3D9_RESET_DEFAULT_POOL},
        {"a reference to the back buffer",
         [](IDirect3DDevice9* d) -> std::function<void()> {
             IDirect3DSurface9* back = nullptr;
             EXPECT_EQ(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
             // Releases the extra reference and leaves the 1 that belongs to the device, which is
             // the count Reset accepts.
             return [back] { EXPECT_EQ(back->Release(), 1u); };
         },
         Diagnostic::D3D9_RESET_BACK_BUFFER_HELD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs the hold twice, since the refusal must be the same whether the device was working
        // or had been lost. The hold is taken before the loss, as a running program would have
        // done.
        for (bool lostFirst : {false, true}) {
            SCOPED_TRACE(lostFirst ? "after a loss" : "on a working device");
            std::function<void()> release = c.hold(dev);
            if (lostFirst) {
                // A lost device first has to become resettable. Without the second call Reset
                // would be refused for the loss itself and the held resource would not be reached.
                standin::loseDevice(dev);
                standin::allowDeviceReset(dev);
            }
            D3DPRESENT_PARAMETERS pp = windowedParameters(window, width, height, true);
            testsupport::DiagnosticLog log;
            EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
            EXPECT_EQ(log.codes(), std::vector<Diagnostic>{c.code});
            // As with bad parameters, the failed attempt leaves even a device that was working in
            // need of a Reset.
            EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
            EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
            release();
            // The same parameters are used again: what stood in the way was the held resource
            // alone.
            EXPECT_EQ(dev->Reset(&pp), D3D_OK);
            EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
            EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        }
    }
    EXPECT_EQ(managed->Release(), 0u);
}

TEST_F(DeviceTest, ALostDeviceShowsAndDrawsNothingUntilItIsResettableAndReset) {
    standin::setRecording(dev, true);
    standin::setCoverageCounting(dev, true);
    const std::vector<Vertex> triangle = {at(2, 2), at(30, 2), at(2, 30)};
    // Counts the pixels touched since the last clear of the target, which tells whether a draw got
    // through even on a device whose picture cannot be read back.
    auto pixelsWritten = [&] {
        const std::vector<uint32_t>& counts = standin::coverageCounts(dev);
        return std::count_if(counts.begin(), counts.end(), [](uint32_t n) { return n != 0; });
    };
    D3DPRESENT_PARAMETERS pp = windowedParameters(window, width, height, true);
    testsupport::DiagnosticLog log;

    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    // The loss happens before the loop, so the first stage has no change of its own to make and
    // simply looks at the lost device.
    standin::loseDevice(dev);
    struct Stage {
        const char* name;
        void (*change)(IDirect3DDevice9*);
        HRESULT level;    // TestCooperativeLevel's answer
        HRESULT present;  // Present's result
        HRESULT readBack; // GetRenderTargetData's result
        bool tryReset;    // a Reset with good parameters is tried at the end
        HRESULT reset;    // and returns this
        bool draws;       // Clear and DrawPrimitive reach the pixels
    };
    // The stages form one sequence, each starting from the state the one before left. The fourth
    // is resettable while its calls are checked and is reset at its end; the fifth then finds the
    // device working. Reordering rows would change what they expect.
    const Stage stages[] = {
        {"lost", [](IDirect3DDevice9*) {}, D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICELOST,
         true, D3DERR_DEVICELOST, false},
        {"resettable", standin::allowDeviceReset, D3DERR_DEVICENOTRESET, D3DERR_DEVICELOST,
         D3DERR_DEVICELOST, false, 0, false},
        {"lost again before its reset", standin::loseDevice, D3DERR_DEVICELOST, D3DERR_DEVICELOST,
         D3DERR_DEVICELOST, false, 0, false},
        {"reset", standin::allowDeviceReset, D3DERR_DEVICENOTRESET, D3DERR_DEVICELOST,
         D3DERR_DEVICELOST, true, D3D_OK, false},
        {"working", [](IDirect3DDevice9*) {}, D3D_OK, D3D_OK, D3D_OK, false, 0, true},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        stage.change(dev);
        log.clear();
        EXPECT_EQ(dev->TestCooperativeLevel(), stage.level);
        // The state calls and a managed buffer work whatever the level.
        ASSERT_EQ(dev->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
        ASSERT_EQ(dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        ASSERT_EQ(dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
        // Clear and the draw answer D3D_OK in all stages, even when the device is lost and nothing
        // is written. A program notices the loss from Present or TestCooperativeLevel, not from
        // its drawing calls.
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        EXPECT_EQ(drawVertices(triangle, D3DPT_TRIANGLELIST, 1), D3D_OK);
        EXPECT_EQ(pixelsWritten() > 0, stage.draws);
        EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), stage.present);
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        ASSERT_EQ(dev->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8,
                                                   D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        EXPECT_EQ(dev->GetRenderTargetData(back, copy), stage.readBack);
        copy->Release();
        back->Release();
        std::vector<Diagnostic> expected;
        // One code comes from Present and one from GetRenderTargetData, the two calls that fail
        // here. The drawing calls and TestCooperativeLevel must add none.
        if (stage.present == D3DERR_DEVICELOST) {
            expected = {Diagnostic::D3D9_DEVICE_LOST, Diagnostic::D3D9_DEVICE_LOST};
        }
        if (stage.tryReset) {
            ASSERT_EQ(dev->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
            EXPECT_EQ(dev->Reset(&pp), stage.reset);
            // A Reset tried before the device has become resettable is refused with a third code.
            // In the later stage it succeeds and reports nothing.
            if (stage.reset == D3DERR_DEVICELOST) {
                expected.push_back(Diagnostic::D3D9_RESET_WHILE_LOST);
            }
        }
        EXPECT_EQ(log.codes(), expected);
    }
    // The recorder has both new calls with their results; Reset with the
    // parameters as it left them.
    std::vector<HRESULT> levels;
    // Collects the answers left in the list after the last stage. A single D3D_OK shows that the
    // earlier stages are gone, so a Present refused because of the loss still ends the recorder's
    // frame.
    for (const standin::RecordedCall& call : standin::recordedCalls(dev)) {
        if (call.name == "TestCooperativeLevel") {
            levels.push_back(call.result);
        }
    }
    EXPECT_EQ(levels, std::vector<HRESULT>{D3D_OK}) << "the working stage's frame";
    // Empties the list so that the Reset below is its one entry.
    standin::clearRecording(dev);
    EXPECT_EQ(dev->Reset(&pp), D3D_OK);
    const auto& calls = standin::recordedCalls(dev);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "Reset");
    EXPECT_EQ(calls[0].result, D3D_OK);
    EXPECT_EQ(calls[0].args, std::vector<double>{1});
    ASSERT_TRUE(calls[0].hasPresentParameters);
    // The record keeps the structure itself, so the size, the back buffer count of 1 and the
    // window can be checked after the call.
    EXPECT_EQ(calls[0].presentParameters.BackBufferWidth, width);
    EXPECT_EQ(calls[0].presentParameters.BackBufferCount, 1u);
    EXPECT_EQ(calls[0].presentParameters.hDeviceWindow, window);
}

} // namespace
