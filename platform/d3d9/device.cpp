// The Direct3D object, the software device and the recorder.
//
// Render states: every state d3d9.h declares has Direct3D 9's documented
// default. SetRenderState refuses (D3DERR_INVALIDCALL and a diagnostic)
// an unknown state and a value the device does not implement: D3DZB_USEW,
// D3DFILL_POINT, D3DSHADE_PHONG, alpha test, alpha blending, dithering, fog,
// stencil, scissor test, antialiased lines, D3DRS_CLIPPING FALSE and a colour
// write mask without red, green and blue. D3DRS_LIGHTING TRUE (the default)
// can be set but a draw with it is refused: this device has no lighting.
// The states that only act with lighting or blending (ambient, colour vertex,
// normalize normals, diffuse material source, blend factors) and
// D3DRS_MULTISAMPLEANTIALIAS (no multisampled target) are kept and returned
// by GetRenderState.
//
// Recording: the calls that change the device or its pictures are recorded
// (Clear, BeginScene, EndScene, Present, SetRenderState, SetTransform,
// SetFVF, CreateVertexBuffer, SetStreamSource, DrawPrimitive), refused ones
// included with their result; queries (Get*) and the read-back calls are not.
#include "d3d9.h"

#include "objects.h"
#include "diagnostics.h"
#include "raster.h"
#include "recorder.h"

#include "../win32/window_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace standin {
namespace d3d9 {

namespace {

bool gRefuseDeviceCreation = false;

const DWORD kColorVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
const UINT kColorVertexStride = 16;

// D3DBLEND and D3DMCS values used only as defaults.
const DWORD kBlendZero = 1;
const DWORD kBlendOne = 2;
const DWORD kMaterialColor1 = 1;

struct RenderStateInfo {
    D3DRENDERSTATETYPE state;
    DWORD defaultValue;
};

// The states this device knows, with Direct3D 9's defaults. D3DRS_ZENABLE's
// default depends on the depth buffer and is set at creation.
const RenderStateInfo kRenderStates[] = {
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, kBlendOne},
    {D3DRS_DESTBLEND, kBlendZero},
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
    {D3DRS_DIFFUSEMATERIALSOURCE, kMaterialColor1},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_COLORWRITEENABLE, 0x0000000F},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
};
const int kRenderStateSlots = 256;

bool knownRenderState(D3DRENDERSTATETYPE state) {
    for (const RenderStateInfo& info : kRenderStates) {
        if (info.state == state) {
            return true;
        }
    }
    return false;
}

// Whether a value of a known state is refused, and why (*why).
bool refusedValue(D3DRENDERSTATETYPE state, DWORD value, Diagnostic* why) {
    Diagnostic code = Diagnostic::D3D9_RENDER_STATE_VALUE;
    bool refused = false;
    switch (state) {
    case D3DRS_ZENABLE:
        code = value == D3DZB_USEW ? Diagnostic::D3D9_W_BUFFER : code;
        refused = value != D3DZB_FALSE && value != D3DZB_TRUE;
        break;
    case D3DRS_FILLMODE:
        code = value == D3DFILL_POINT ? Diagnostic::D3D9_FILL_POINT : code;
        refused = value != D3DFILL_SOLID && value != D3DFILL_WIREFRAME;
        break;
    case D3DRS_SHADEMODE:
        code = value == D3DSHADE_PHONG ? Diagnostic::D3D9_SHADE_PHONG : code;
        refused = value != D3DSHADE_FLAT && value != D3DSHADE_GOURAUD;
        break;
    case D3DRS_CULLMODE:
        refused = value < D3DCULL_NONE || value > D3DCULL_CCW;
        break;
    case D3DRS_ZFUNC:
        refused = value < D3DCMP_NEVER || value > D3DCMP_ALWAYS;
        break;
    case D3DRS_ALPHATESTENABLE:
        code = Diagnostic::D3D9_ALPHA_TEST;
        refused = value != FALSE;
        break;
    case D3DRS_ALPHABLENDENABLE:
        code = Diagnostic::D3D9_ALPHA_BLEND;
        refused = value != FALSE;
        break;
    case D3DRS_DITHERENABLE:
        code = Diagnostic::D3D9_DITHER;
        refused = value != FALSE;
        break;
    case D3DRS_FOGENABLE:
        code = Diagnostic::D3D9_FOG;
        refused = value != FALSE;
        break;
    case D3DRS_STENCILENABLE:
        code = Diagnostic::D3D9_STENCIL;
        refused = value != FALSE;
        break;
    case D3DRS_SCISSORTESTENABLE:
        code = Diagnostic::D3D9_SCISSOR_TEST;
        refused = value != FALSE;
        break;
    case D3DRS_ANTIALIASEDLINEENABLE:
        code = Diagnostic::D3D9_ANTIALIASED_LINES;
        refused = value != FALSE;
        break;
    case D3DRS_CLIPPING:
        code = Diagnostic::D3D9_CLIPPING_OFF;
        refused = value == FALSE;
        break;
    case D3DRS_COLORWRITEENABLE:
        code = Diagnostic::D3D9_COLOR_WRITE_MASK;
        refused = (value & 0x7) != 0x7 || value > 0xF;
        break;
    default:
        break;
    }
    *why = code;
    return refused;
}

D3DMATRIX identityMatrix() {
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// a * b in single precision, each element summed in index order.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                          a.m[r][3] * b.m[3][c];
        }
    }
    return out;
}

class Direct3D9;

class Device final : public IDirect3DDevice9 {
  public:
    Device(Direct3D9* d3d, HWND window, UINT width, UINT height, bool depth, UINT interval);

    ULONG AddRef() override { return ++refCount_; }
    ULONG Release() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer,
                               HANDLE* sharedHandle) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                            UINT offsetInBytes, UINT stride) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                          UINT primitiveCount) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                IDirect3DSurface9* destSurface) override;

    // Recorder and statistics.
    void setRecording(bool on) {
        recording_ = on;
        calls_.clear();
        frameEnded_ = false;
    }
    const std::vector<RecordedCall>& calls() const { return calls_; }
    void clearCalls() {
        calls_.clear();
        frameEnded_ = false;
    }
    void setCoverageCounting(bool on) {
        counting_ = on;
        coverage_.assign(on ? (size_t)width_ * height_ : 0, 0u);
    }
    const std::vector<uint32_t>& coverage() const { return coverage_; }

  private:
    ~Device() override;

    HRESULT clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil);
    HRESULT present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion);
    HRESULT setRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT setTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    HRESULT setFVF(DWORD fvf);
    HRESULT createVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle);
    HRESULT setStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                            UINT offsetInBytes, UINT stride);
    HRESULT drawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount,
                          RecordedDraw* record);
    D3DMATRIX* transformSlot(D3DTRANSFORMSTATETYPE state);
    raster::Target target();

    // The call list: a call after a Present starts a new frame.
    RecordedCall& record(const char* name, std::initializer_list<double> args, HRESULT result) {
        if (frameEnded_) {
            calls_.clear();
            frameEnded_ = false;
        }
        calls_.emplace_back();
        RecordedCall& call = calls_.back();
        call.name = name;
        call.args.assign(args.begin(), args.end());
        call.result = result;
        return call;
    }

    ULONG refCount_ = 1;
    Direct3D9* d3d_;
    HWND window_;
    UINT width_;
    UINT height_;
    bool hasDepth_;
    UINT presentInterval_;
    Surface* backBuffer_;
    std::vector<uint16_t> depth_;
    raster::DepthSummary depthSummary_; // what is known of all of depth_

    DWORD renderStates_[kRenderStateSlots] = {};
    D3DMATRIX world_ = identityMatrix();
    D3DMATRIX view_ = identityMatrix();
    D3DMATRIX projection_ = identityMatrix();
    DWORD fvf_ = 0;
    VertexBuffer* stream_ = nullptr;
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    bool inScene_ = false;

    raster::Pipeline pipeline_;
    std::vector<raster::ClipVertex> clipVertices_;

    bool recording_ = false;
    bool frameEnded_ = false;
    std::vector<RecordedCall> calls_;
    bool counting_ = false;
    std::vector<uint32_t> coverage_;
};

class Direct3D9 final : public IDirect3D9 {
  public:
    ULONG AddRef() override { return ++refCount_; }
    ULONG Release() override {
        if (refCount_ == 0) {
            reportDiagnostic(Diagnostic::D3D9_NO_REFERENCES_LEFT, "IDirect3D9::Release");
            return 0;
        }
        const ULONG count = --refCount_;
        if (count == 0) {
            delete this;
        }
        return count;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* pp,
                         IDirect3DDevice9** returnedDeviceInterface) override;

  private:
    ~Direct3D9() override = default;
    ULONG refCount_ = 1;
};

HRESULT Direct3D9::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                DWORD behaviorFlags, D3DPRESENT_PARAMETERS* pp,
                                IDirect3DDevice9** returned) {
    const char* method = "IDirect3D9::CreateDevice";
    if (returned == nullptr || pp == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method,
                         "presentation parameters or device");
        return D3DERR_INVALIDCALL;
    }
    *returned = nullptr;
    if (gRefuseDeviceCreation) {
        reportDiagnostic(Diagnostic::D3D9_NO_ADAPTER, method);
        return D3DERR_NOTAVAILABLE;
    }
    if (adapter != D3DADAPTER_DEFAULT) {
        reportDiagnostic(Diagnostic::D3D9_ADAPTER, method, "%u", adapter);
        return D3DERR_INVALIDCALL;
    }
    if (deviceType != D3DDEVTYPE_HAL) {
        reportDiagnostic(Diagnostic::D3D9_DEVICE_TYPE, method, "%d", (int)deviceType);
        return D3DERR_NOTAVAILABLE;
    }
    const DWORD processing =
        behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                         D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING) {
        reportDiagnostic(Diagnostic::D3D9_VERTEX_PROCESSING, method, "0x%lx",
                         (unsigned long)behaviorFlags);
        return D3DERR_INVALIDCALL;
    }
    if ((behaviorFlags & ~(DWORD)(D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE)) !=
        0) {
        reportDiagnostic(Diagnostic::D3D9_BEHAVIOR_FLAGS, method, "0x%lx",
                         (unsigned long)behaviorFlags);
        return D3DERR_INVALIDCALL;
    }
    HWND window = pp->hDeviceWindow != nullptr ? pp->hDeviceWindow : focusWindow;
    if (window == nullptr || !isLiveWindow(window)) {
        reportDiagnostic(window == nullptr ? Diagnostic::D3D9_NO_DEVICE_WINDOW
                                           : Diagnostic::D3D9_DEAD_DEVICE_WINDOW,
                         method);
        return D3DERR_INVALIDCALL;
    }
    if (!pp->Windowed) {
        reportDiagnostic(Diagnostic::D3D9_FULL_SCREEN, method);
        return D3DERR_INVALIDCALL;
    }
    if (pp->MultiSampleType != D3DMULTISAMPLE_NONE || pp->MultiSampleQuality != 0) {
        reportDiagnostic(Diagnostic::D3D9_MULTISAMPLING, method, "type %d quality %lu",
                         (int)pp->MultiSampleType, (unsigned long)pp->MultiSampleQuality);
        return D3DERR_INVALIDCALL;
    }
    if (pp->BackBufferFormat != D3DFMT_X8R8G8B8 && pp->BackBufferFormat != D3DFMT_UNKNOWN) {
        reportDiagnostic(Diagnostic::D3D9_BACK_BUFFER_FORMAT, method, "%d",
                         (int)pp->BackBufferFormat);
        return D3DERR_INVALIDCALL;
    }
    if (pp->BackBufferCount > 1) {
        reportDiagnostic(Diagnostic::D3D9_BACK_BUFFER_COUNT, method, "%u", pp->BackBufferCount);
        return D3DERR_INVALIDCALL;
    }
    if (pp->SwapEffect != D3DSWAPEFFECT_DISCARD && pp->SwapEffect != D3DSWAPEFFECT_FLIP &&
        pp->SwapEffect != D3DSWAPEFFECT_COPY) {
        reportDiagnostic(Diagnostic::D3D9_SWAP_EFFECT, method, "%d", (int)pp->SwapEffect);
        return D3DERR_INVALIDCALL;
    }
    if (pp->EnableAutoDepthStencil && pp->AutoDepthStencilFormat != D3DFMT_D16) {
        reportDiagnostic(Diagnostic::D3D9_DEPTH_FORMAT, method, "%d",
                         (int)pp->AutoDepthStencilFormat);
        return D3DERR_INVALIDCALL;
    }
    if (pp->Flags != 0) {
        reportDiagnostic(Diagnostic::D3D9_PRESENT_FLAGS, method, "0x%lx", (unsigned long)pp->Flags);
        return D3DERR_INVALIDCALL;
    }
    if (pp->FullScreen_RefreshRateInHz != 0) {
        reportDiagnostic(Diagnostic::D3D9_REFRESH_RATE, method, "%u Hz",
                         pp->FullScreen_RefreshRateInHz);
        return D3DERR_INVALIDCALL;
    }
    if (pp->PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT &&
        pp->PresentationInterval != D3DPRESENT_INTERVAL_ONE &&
        pp->PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE) {
        reportDiagnostic(Diagnostic::D3D9_PRESENT_INTERVAL, method, "0x%lx",
                         (unsigned long)pp->PresentationInterval);
        return D3DERR_INVALIDCALL;
    }
    UINT width = pp->BackBufferWidth;
    UINT height = pp->BackBufferHeight;
    if (width == 0 || height == 0) {
        RECT client{};
        if (!GetClientRect(window, &client)) {
            reportDiagnostic(Diagnostic::D3D9_CLIENT_AREA, method);
            return D3DERR_INVALIDCALL;
        }
        if (width == 0) {
            width = (UINT)std::max<LONG>(client.right - client.left, 0);
        }
        if (height == 0) {
            height = (UINT)std::max<LONG>(client.bottom - client.top, 0);
        }
    }
    if (width == 0 || height == 0 || width > (UINT)raster::kMaxTargetSide ||
        height > (UINT)raster::kMaxTargetSide) {
        reportDiagnostic(Diagnostic::D3D9_TARGET_SIZE, method, "%ux%u", width, height);
        return D3DERR_INVALIDCALL;
    }
    // Direct3D fills in what it chose.
    pp->BackBufferWidth = width;
    pp->BackBufferHeight = height;
    pp->BackBufferFormat = D3DFMT_X8R8G8B8;
    pp->BackBufferCount = 1;
    *returned = new Device(this, window, width, height, pp->EnableAutoDepthStencil != FALSE,
                           pp->PresentationInterval);
    return D3D_OK;
}

Device::Device(Direct3D9* d3d, HWND window, UINT width, UINT height, bool depth, UINT interval)
    : d3d_(d3d), window_(window), width_(width), height_(height), hasDepth_(depth),
      presentInterval_(interval) {
    d3d_->AddRef();
    backBuffer_ = new Surface(width, height, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    if (hasDepth_) {
        depth_.assign((size_t)width * height, 0xFFFF);
        depthSummary_.uniform = true;
        depthSummary_.value = 0xFFFF;
    }
    for (const RenderStateInfo& info : kRenderStates) {
        renderStates_[info.state] = info.defaultValue;
    }
    renderStates_[D3DRS_ZENABLE] = hasDepth_ ? D3DZB_TRUE : D3DZB_FALSE;
}

Device::~Device() {
    if (stream_ != nullptr) {
        stream_->Release();
    }
    backBuffer_->Release();
    d3d_->Release();
}

ULONG Device::Release() {
    if (refCount_ == 0) {
        reportDiagnostic(Diagnostic::D3D9_NO_REFERENCES_LEFT, "IDirect3DDevice9::Release");
        return 0;
    }
    const ULONG count = --refCount_;
    if (count == 0) {
        delete this;
    }
    return count;
}

raster::Target Device::target() {
    raster::Target t;
    t.color = backBuffer_->pixels();
    t.colorPitch = backBuffer_->pitchPixels();
    t.depth = hasDepth_ ? depth_.data() : nullptr;
    t.depthPitch = (int)width_;
    t.depthSummary = hasDepth_ ? &depthSummary_ : nullptr;
    t.width = (int)width_;
    t.height = (int)height_;
    t.coverage = counting_ ? coverage_.data() : nullptr;
    return t;
}

// ---- Clear, scenes, Present ----

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    const HRESULT hr = clear(count, rects, flags, color, z, stencil);
    if (__builtin_expect(recording_, 0)) {
        record("Clear",
               {(double)count, rects != nullptr ? 1.0 : 0.0, (double)flags, (double)color,
                (double)z, (double)stencil},
               hr);
    }
    return hr;
}

HRESULT Device::clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD) {
    const char* method = "IDirect3DDevice9::Clear";
    if ((count == 0) != (rects == nullptr)) {
        reportDiagnostic(Diagnostic::D3D9_CLEAR_RECTS, method);
        return D3DERR_INVALIDCALL;
    }
    if ((flags & ~(DWORD)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 ||
        flags == 0) {
        reportDiagnostic(Diagnostic::D3D9_CLEAR_FLAGS, method, "0x%lx", (unsigned long)flags);
        return D3DERR_INVALIDCALL;
    }
    if ((flags & D3DCLEAR_STENCIL) != 0) {
        reportDiagnostic(Diagnostic::D3D9_NO_STENCIL_BUFFER, method);
        return D3DERR_INVALIDCALL;
    }
    if ((flags & D3DCLEAR_ZBUFFER) != 0) {
        if (!hasDepth_) {
            reportDiagnostic(Diagnostic::D3D9_NO_DEPTH_BUFFER, method);
            return D3DERR_INVALIDCALL;
        }
        if (!(z >= 0.0f && z <= 1.0f)) {
            reportDiagnostic(Diagnostic::D3D9_CLEAR_DEPTH_RANGE, method, "%g", (double)z);
            return D3DERR_INVALIDCALL;
        }
    }
    const raster::Target t = target();
    const D3DRECT whole = {0, 0, (LONG)width_, (LONG)height_};
    const D3DRECT* list = count == 0 ? &whole : rects;
    const DWORD n = count == 0 ? 1 : count;
    for (DWORD k = 0; k < n; ++k) {
        const D3DRECT& r = list[k];
        if ((flags & D3DCLEAR_TARGET) != 0) {
            raster::clearColor(t, color, r.x1, r.y1, r.x2, r.y2);
        }
        if ((flags & D3DCLEAR_ZBUFFER) != 0) {
            raster::clearDepth(t, z, r.x1, r.y1, r.x2, r.y2);
        }
    }
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    HRESULT hr = D3D_OK;
    if (inScene_) {
        reportDiagnostic(Diagnostic::D3D9_SCENE_NESTED, "IDirect3DDevice9::BeginScene");
        hr = D3DERR_INVALIDCALL;
    } else {
        inScene_ = true;
    }
    if (__builtin_expect(recording_, 0)) {
        record("BeginScene", {}, hr);
    }
    return hr;
}

HRESULT Device::EndScene() {
    HRESULT hr = D3D_OK;
    if (!inScene_) {
        reportDiagnostic(Diagnostic::D3D9_SCENE_NOT_BEGUN, "IDirect3DDevice9::EndScene");
        hr = D3DERR_INVALIDCALL;
    } else {
        inScene_ = false;
    }
    if (__builtin_expect(recording_, 0)) {
        record("EndScene", {}, hr);
    }
    return hr;
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const RGNDATA* dirtyRegion) {
    const HRESULT hr = present(sourceRect, destRect, destWindowOverride, dirtyRegion);
    if (__builtin_expect(recording_, 0)) {
        record("Present",
               {sourceRect != nullptr ? 1.0 : 0.0, destRect != nullptr ? 1.0 : 0.0,
                destWindowOverride != nullptr ? 1.0 : 0.0, dirtyRegion != nullptr ? 1.0 : 0.0},
               hr);
        frameEnded_ = true;
    }
    return hr;
}

HRESULT Device::present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const RGNDATA* dirtyRegion) {
    const char* method = "IDirect3DDevice9::Present";
    if (sourceRect != nullptr || destRect != nullptr || destWindowOverride != nullptr ||
        dirtyRegion != nullptr) {
        reportDiagnostic(Diagnostic::D3D9_PRESENT_ARGUMENTS, method);
        return D3DERR_INVALIDCALL;
    }
    const bool wait = presentInterval_ != (UINT)D3DPRESENT_INTERVAL_IMMEDIATE;
    if (!presentToWindow(window_, backBuffer_->pixels(), (int)width_, (int)height_,
                         (int)(width_ * sizeof(uint32_t)), wait)) {
        reportDiagnostic(Diagnostic::D3D9_PRESENT_WINDOW, method);
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// ---- States ----

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    const HRESULT hr = setRenderState(state, value);
    if (__builtin_expect(recording_, 0)) {
        record("SetRenderState", {(double)state, (double)value}, hr);
    }
    return hr;
}

HRESULT Device::setRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    const char* method = "IDirect3DDevice9::SetRenderState";
    if (!knownRenderState(state)) {
        reportDiagnostic(Diagnostic::D3D9_RENDER_STATE, method, "state %u", (unsigned)state);
        return D3DERR_INVALIDCALL;
    }
    Diagnostic why;
    if (refusedValue(state, value, &why)) {
        reportDiagnostic(why, method, "state %u value %u", (unsigned)state, (unsigned)value);
        return D3DERR_INVALIDCALL;
    }
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    const char* method = "IDirect3DDevice9::GetRenderState";
    if (value == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method, "value");
        return D3DERR_INVALIDCALL;
    }
    if (!knownRenderState(state)) {
        reportDiagnostic(Diagnostic::D3D9_RENDER_STATE, method, "state %u", (unsigned)state);
        return D3DERR_INVALIDCALL;
    }
    *value = renderStates_[state];
    return D3D_OK;
}

D3DMATRIX* Device::transformSlot(D3DTRANSFORMSTATETYPE state) {
    switch (state) {
    case D3DTS_WORLD:
        return &world_;
    case D3DTS_VIEW:
        return &view_;
    case D3DTS_PROJECTION:
        return &projection_;
    default:
        return nullptr;
    }
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    const HRESULT hr = setTransform(state, matrix);
    if (__builtin_expect(recording_, 0)) {
        RecordedCall& call =
            record("SetTransform", {(double)state, matrix != nullptr ? 1.0 : 0.0}, hr);
        if (matrix != nullptr) {
            call.hasMatrix = true;
            call.matrix = *matrix;
        }
    }
    return hr;
}

HRESULT Device::setTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    const char* method = "IDirect3DDevice9::SetTransform";
    if (matrix == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method, "matrix");
        return D3DERR_INVALIDCALL;
    }
    D3DMATRIX* slot = transformSlot(state);
    if (slot == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_TRANSFORM_STATE, method, "%u", (unsigned)state);
        return D3DERR_INVALIDCALL;
    }
    *slot = *matrix;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    const char* method = "IDirect3DDevice9::GetTransform";
    if (matrix == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method, "matrix");
        return D3DERR_INVALIDCALL;
    }
    D3DMATRIX* slot = transformSlot(state);
    if (slot == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_TRANSFORM_STATE, method, "%u", (unsigned)state);
        return D3DERR_INVALIDCALL;
    }
    *matrix = *slot;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    const HRESULT hr = setFVF(fvf);
    if (__builtin_expect(recording_, 0)) {
        record("SetFVF", {(double)fvf}, hr);
    }
    return hr;
}

HRESULT Device::setFVF(DWORD fvf) {
    if (fvf != kColorVertexFvf) {
        reportDiagnostic(Diagnostic::D3D9_FVF, "IDirect3DDevice9::SetFVF", "0x%lx",
                         (unsigned long)fvf);
        return D3DERR_INVALIDCALL;
    }
    fvf_ = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (fvf == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, "IDirect3DDevice9::GetFVF",
                         "vertex format");
        return D3DERR_INVALIDCALL;
    }
    *fvf = fvf_;
    return D3D_OK;
}

// ---- Vertex buffers and streams ----

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
    const HRESULT hr = createVertexBuffer(length, usage, fvf, pool, vertexBuffer, sharedHandle);
    if (__builtin_expect(recording_, 0)) {
        record("CreateVertexBuffer",
               {(double)length, (double)usage, (double)fvf, (double)pool,
                vertexBuffer != nullptr ? 1.0 : 0.0, sharedHandle != nullptr ? 1.0 : 0.0},
               hr);
    }
    return hr;
}

HRESULT Device::createVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
    const char* method = "IDirect3DDevice9::CreateVertexBuffer";
    if (vertexBuffer == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method, "vertex buffer");
        return D3DERR_INVALIDCALL;
    }
    *vertexBuffer = nullptr;
    if (sharedHandle != nullptr) {
        reportDiagnostic(Diagnostic::D3D9_SHARED_HANDLE, method);
        return D3DERR_INVALIDCALL;
    }
    VertexBuffer* buffer = nullptr;
    const HRESULT hr = VertexBuffer::create(length, usage, fvf, pool, &buffer);
    *vertexBuffer = buffer;
    return hr;
}

HRESULT Device::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                                UINT offsetInBytes, UINT stride) {
    const HRESULT hr = setStreamSource(streamNumber, streamData, offsetInBytes, stride);
    if (__builtin_expect(recording_, 0)) {
        record("SetStreamSource",
               {(double)streamNumber, streamData != nullptr ? 1.0 : 0.0, (double)offsetInBytes,
                (double)stride},
               hr);
    }
    return hr;
}

HRESULT Device::setStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                                UINT offsetInBytes, UINT stride) {
    const char* method = "IDirect3DDevice9::SetStreamSource";
    if (streamNumber != 0) {
        reportDiagnostic(Diagnostic::D3D9_STREAM_NUMBER, method, "%u", streamNumber);
        return D3DERR_INVALIDCALL;
    }
    if (streamData != nullptr && stride != kColorVertexStride) {
        reportDiagnostic(Diagnostic::D3D9_STREAM_STRIDE, method, "%u", stride);
        return D3DERR_INVALIDCALL;
    }
    if (offsetInBytes % 4 != 0) {
        reportDiagnostic(Diagnostic::D3D9_STREAM_OFFSET, method, "%u", offsetInBytes);
        return D3DERR_INVALIDCALL;
    }
    // Only this device's buffers exist in the process.
    VertexBuffer* buffer = static_cast<VertexBuffer*>(streamData);
    if (buffer != nullptr) {
        buffer->AddRef();
    }
    if (stream_ != nullptr) {
        stream_->Release();
    }
    stream_ = buffer;
    streamOffset_ = buffer != nullptr ? offsetInBytes : 0;
    streamStride_ = buffer != nullptr ? stride : 0;
    return D3D_OK;
}

// ---- Drawing ----

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                              UINT primitiveCount) {
    if (__builtin_expect(recording_, 0)) {
        RecordedDraw draw;
        const HRESULT hr = drawPrimitive(primitiveType, startVertex, primitiveCount, &draw);
        RecordedCall& call =
            record("DrawPrimitive",
                   {(double)primitiveType, (double)startVertex, (double)primitiveCount}, hr);
        call.isDraw = true;
        call.draw = std::move(draw);
        return hr;
    }
    return drawPrimitive(primitiveType, startVertex, primitiveCount, nullptr);
}

HRESULT Device::drawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount,
                              RecordedDraw* record) {
    const char* method = "IDirect3DDevice9::DrawPrimitive";
    if (record != nullptr) {
        record->primitiveType = type;
        record->startVertex = startVertex;
        record->primitiveCount = primitiveCount;
        record->cullMode = renderStates_[D3DRS_CULLMODE];
        record->fillMode = renderStates_[D3DRS_FILLMODE];
        record->shadeMode = renderStates_[D3DRS_SHADEMODE];
        record->zEnable = renderStates_[D3DRS_ZENABLE];
        record->fvf = fvf_;
        record->stride = streamStride_;
        record->bufferLength = stream_ != nullptr ? stream_->length() : 0;
    }
    if (!inScene_) {
        reportDiagnostic(Diagnostic::D3D9_DRAW_OUTSIDE_SCENE, method);
        return D3DERR_INVALIDCALL;
    }
    uint64_t vertexCount = 0;
    switch (type) {
    case D3DPT_TRIANGLELIST:
        vertexCount = 3 * (uint64_t)primitiveCount;
        break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        vertexCount = (uint64_t)primitiveCount + 2;
        break;
    default:
        reportDiagnostic(Diagnostic::D3D9_PRIMITIVE_TYPE, method, "%d", (int)type);
        return D3DERR_INVALIDCALL;
    }
    if (primitiveCount == 0) {
        reportDiagnostic(Diagnostic::D3D9_PRIMITIVE_COUNT_ZERO, method);
        return D3DERR_INVALIDCALL;
    }
    if (fvf_ != kColorVertexFvf) {
        reportDiagnostic(Diagnostic::D3D9_DRAW_NO_FVF, method);
        return D3DERR_INVALIDCALL;
    }
    if (stream_ == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_DRAW_NO_STREAM, method);
        return D3DERR_INVALIDCALL;
    }
    if (renderStates_[D3DRS_LIGHTING] != FALSE) {
        reportDiagnostic(Diagnostic::D3D9_DRAW_LIGHTING, method);
        return D3DERR_INVALIDCALL;
    }
    // All in 64 bits: start + count never wraps.
    const uint64_t firstByte = (uint64_t)streamOffset_ + (uint64_t)startVertex * streamStride_;
    const uint64_t byteCount = vertexCount * streamStride_;
    if (firstByte + byteCount > stream_->length()) {
        reportDiagnostic(Diagnostic::D3D9_DRAW_PAST_BUFFER, method, "bytes %llu to %llu of %u",
                         (unsigned long long)firstByte, (unsigned long long)(firstByte + byteCount),
                         stream_->length());
        return D3DERR_INVALIDCALL;
    }
    const uint8_t* bytes = stream_->bytes() + firstByte;
    if (record != nullptr) {
        record->vertexBytes.assign(bytes, bytes + byteCount);
    }

    // Fixed-function transform: eye = v * (world * view), clip = eye * projection,
    // with row vectors, in single precision.
    const D3DMATRIX mv = multiply(world_, view_);
    const D3DMATRIX& p = projection_;
    clipVertices_.resize((size_t)vertexCount);
    for (size_t k = 0; k < (size_t)vertexCount; ++k) {
        float in[3];
        DWORD color;
        std::memcpy(in, bytes + k * kColorVertexStride, sizeof(in));
        std::memcpy(&color, bytes + k * kColorVertexStride + 12, sizeof(color));
        float eye[4];
        for (int c = 0; c < 4; ++c) {
            eye[c] = in[0] * mv.m[0][c] + in[1] * mv.m[1][c] + in[2] * mv.m[2][c] + mv.m[3][c];
        }
        float clip[4];
        for (int c = 0; c < 4; ++c) {
            clip[c] =
                eye[0] * p.m[0][c] + eye[1] * p.m[1][c] + eye[2] * p.m[2][c] + eye[3] * p.m[3][c];
        }
        raster::ClipVertex& v = clipVertices_[k];
        v.x = clip[0];
        v.y = clip[1];
        v.z = clip[2];
        v.w = clip[3];
        v.color = color;
    }

    raster::State state;
    state.depthTest = hasDepth_ && renderStates_[D3DRS_ZENABLE] == D3DZB_TRUE;
    state.depthWrite = renderStates_[D3DRS_ZWRITEENABLE] != FALSE;
    state.depthFunc = (D3DCMPFUNC)renderStates_[D3DRS_ZFUNC];
    state.flatShading = renderStates_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    state.wireframe = renderStates_[D3DRS_FILLMODE] == D3DFILL_WIREFRAME;
    state.lastPixel = renderStates_[D3DRS_LASTPIXEL] != FALSE;
    state.cullMode = (D3DCULL)renderStates_[D3DRS_CULLMODE];

    raster::Counts counts;
    pipeline_.draw(target(), state, clipVertices_.data(), clipVertices_.size(), type,
                   primitiveCount, &counts);
    if (record != nullptr) {
        record->trianglesCulled = counts.culled;
        record->trianglesClipped = counts.clipped;
        record->trianglesDrawn = counts.drawn;
    }
    return D3D_OK;
}

// ---- Read-back ----

HRESULT Device::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                              IDirect3DSurface9** surface) {
    const char* method = "IDirect3DDevice9::GetBackBuffer";
    if (surface == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method, "surface");
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    if (swapChain != 0 || backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO) {
        reportDiagnostic(Diagnostic::D3D9_BACK_BUFFER_INDEX, method);
        return D3DERR_INVALIDCALL;
    }
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    const char* method = "IDirect3DDevice9::CreateOffscreenPlainSurface";
    if (surface == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method, "surface");
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    if (sharedHandle != nullptr) {
        reportDiagnostic(Diagnostic::D3D9_SHARED_HANDLE, method);
        return D3DERR_INVALIDCALL;
    }
    if (format != D3DFMT_X8R8G8B8) {
        reportDiagnostic(Diagnostic::D3D9_SURFACE_FORMAT, method, "%d", (int)format);
        return D3DERR_INVALIDCALL;
    }
    if (pool != D3DPOOL_SYSTEMMEM) {
        reportDiagnostic(Diagnostic::D3D9_SURFACE_POOL, method, "%d", (int)pool);
        return D3DERR_INVALIDCALL;
    }
    if (width == 0 || height == 0 || width > (UINT)raster::kMaxTargetSide ||
        height > (UINT)raster::kMaxTargetSide) {
        reportDiagnostic(Diagnostic::D3D9_TARGET_SIZE, method, "%ux%u", width, height);
        return D3DERR_INVALIDCALL;
    }
    *surface = new Surface(width, height, 0, D3DPOOL_SYSTEMMEM);
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                    IDirect3DSurface9* destSurface) {
    const char* method = "IDirect3DDevice9::GetRenderTargetData";
    if (renderTarget != backBuffer_) {
        reportDiagnostic(Diagnostic::D3D9_READ_BACK_SOURCE, method);
        return D3DERR_INVALIDCALL;
    }
    Surface* dest = static_cast<Surface*>(destSurface);
    if (dest == nullptr || dest->pool() != D3DPOOL_SYSTEMMEM) {
        reportDiagnostic(Diagnostic::D3D9_READ_BACK_DESTINATION, method);
        return D3DERR_INVALIDCALL;
    }
    if (dest->width() != width_ || dest->height() != height_) {
        reportDiagnostic(Diagnostic::D3D9_READ_BACK_SIZE, method, "%ux%u for %ux%u", dest->width(),
                         dest->height(), width_, height_);
        return D3DERR_INVALIDCALL;
    }
    std::memcpy(dest->pixels(), backBuffer_->pixels(), (size_t)width_ * height_ * 4);
    return D3D_OK;
}

Device* asDevice(IDirect3DDevice9* device) {
    return static_cast<Device*>(device);
}

} // namespace

} // namespace d3d9

void setRecording(IDirect3DDevice9* device, bool on) {
    if (device != nullptr) {
        d3d9::asDevice(device)->setRecording(on);
    }
}

const std::vector<RecordedCall>& recordedCalls(IDirect3DDevice9* device) {
    static const std::vector<RecordedCall> none;
    return device != nullptr ? d3d9::asDevice(device)->calls() : none;
}

void clearRecording(IDirect3DDevice9* device) {
    if (device != nullptr) {
        d3d9::asDevice(device)->clearCalls();
    }
}

void setRefuseDeviceCreation(bool refuse) {
    d3d9::gRefuseDeviceCreation = refuse;
}

void setCoverageCounting(IDirect3DDevice9* device, bool on) {
    if (device != nullptr) {
        d3d9::asDevice(device)->setCoverageCounting(on);
    }
}

const std::vector<uint32_t>& coverageCounts(IDirect3DDevice9* device) {
    static const std::vector<uint32_t> none;
    return device != nullptr ? d3d9::asDevice(device)->coverage() : none;
}

} // namespace standin

IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        standin::reportDiagnostic(standin::Diagnostic::D3D9_SDK_VERSION, "Direct3DCreate9", "%u",
                                  sdkVersion);
        return nullptr;
    }
    return new standin::d3d9::Direct3D9();
}
