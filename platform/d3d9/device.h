// Internal to the software device: the Direct3D object and the device,
// whose recorded entry points go through its call recorder (recorder.h).
// The device's methods live by stage:
//   device_create.cpp   Direct3DCreate9 and CreateDevice (presentation parameters)
//   device.cpp          the device's life, Clear and scenes, buffers and streams, read-back
//   device_state.cpp    render states, transforms and the vertex format
//   device_draw.cpp     DrawPrimitive: vertex transform and hand-off to the rasterizer
//   device_present.cpp  Present: the hand-off to the window host
//   device_reset.cpp    the lost device: TestCooperativeLevel, Reset and the hooks that lose it
#pragma once

#include "d3d9/interfaces.h"
#include "d3d9/objects.h"
#include "raster/raster.h"
#include "d3d9/recorder.h"
#include "d3d9/render_state_rules.h"
#include "d3d9/standin.h"
#include "diagnostics.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace standin {
namespace d3d9 {

D3DMATRIX identityMatrix();

// What presentation parameters give a device: its window and its swap chain.
struct SwapChain {
    HWND window = nullptr;
    UINT width = 0;
    UINT height = 0;
    bool depth = false;
    UINT interval = 0;
};

// Checks presentation parameters for CreateDevice and Reset (`method` names
// the caller in diagnostics); a null device window takes `focusWindow`. On
// success fills in `chosen` and writes back into `pp` what Direct3D chose
// (the size, the format, the count); otherwise reports why and returns the
// error, leaving `pp` as it was.
HRESULT choosePresentation(const char* method, D3DPRESENT_PARAMETERS* pp, HWND focusWindow,
                           SwapChain* chosen);

// Whether the device works, is lost, or is lost and can be reset:
// TestCooperativeLevel's three answers.
enum class CooperativeLevel { operational, lost, notReset };

class Direct3D9;

class Device final : public DeviceInterface {
  public:
    Device(Direct3D9* d3d, HWND focusWindow, const SwapChain& chain);

    ULONG WINAPI AddRef() override { return ++refCount_; }
    ULONG WINAPI Release() override;
    HRESULT WINAPI TestCooperativeLevel() override;
    HRESULT WINAPI Reset(D3DPRESENT_PARAMETERS* pp) override;
    HRESULT WINAPI Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                         DWORD stencil) override;
    HRESULT WINAPI BeginScene() override;
    HRESULT WINAPI EndScene() override;
    HRESULT WINAPI Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                           const RGNDATA* dirtyRegion) override;
    HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT WINAPI SetFVF(DWORD fvf) override;
    HRESULT WINAPI GetFVF(DWORD* fvf) override;
    HRESULT WINAPI CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                      IDirect3DVertexBuffer9** vertexBuffer,
                                      HANDLE* sharedHandle) override;
    HRESULT WINAPI SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                                   UINT offsetInBytes, UINT stride) override;
    HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                                 UINT primitiveCount) override;
    HRESULT WINAPI GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                 IDirect3DSurface9** surface) override;
    HRESULT WINAPI CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                               D3DPOOL pool, IDirect3DSurface9** surface,
                                               HANDLE* sharedHandle) override;
    HRESULT WINAPI GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                       IDirect3DSurface9* destSurface) override;

    // Recorder and statistics.
    CallRecorder& recorder() { return recorder_; }
    void setFragmentSink(raster::FragmentSink* sink) { fragments_ = sink; }
    void setCoverageCounting(bool on) {
        counting_ = on;
        coverage_.assign(on ? (size_t)width_ * height_ : 0, 0u);
    }
    const std::vector<uint32_t>& coverage() const { return coverage_; }
    // How the rasterizer works for this device (the defaults unless a test
    // or the fuzzer sets others); carried by every Target the device makes.
    void setRasterOptions(const raster::Options& options) { rasterOptions_ = options; }
    // The clip-space vertices of the last draw that was transformed.
    std::vector<raster::ClipVertex> lastClipVertices() const {
        return std::vector<raster::ClipVertex>(clipVertices_.begin(),
                                               clipVertices_.begin() + clipVertexCount_);
    }

    // The lost device (standin.h): lose it, and let it be reset.
    void lose() { level_ = CooperativeLevel::lost; }
    void allowReset() {
        if (level_ == CooperativeLevel::lost) {
            level_ = CooperativeLevel::notReset;
        }
    }
    bool operational() const { return level_ == CooperativeLevel::operational; }

  private:
    ~Device() override;

    // The back buffer and depth buffer for `chain` (creation and Reset).
    void createSwapChain(const SwapChain& chain);

    // Every state at Direct3D 9's default (device_state.cpp).
    void setDefaultRenderStates();
    // The state in force, for the recorder when a frame starts.
    void recordState(RecordedState* state) const;
    D3DMATRIX* transformSlot(const char* method, D3DTRANSFORMSTATETYPE state,
                             const D3DMATRIX* matrix);
    raster::Target target();

    // The argument checks of the entry points, each reporting its refusal:
    // D3D_OK when the call may go on, else the error it returns.
    // A draw: how many vertices it reads and from which byte of the stream.
    HRESULT validateDraw(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount,
                         uint64_t* vertexCount, uint64_t* firstByte) const;
    HRESULT validateClear(DWORD count, const D3DRECT* rects, DWORD flags, float z) const;
    HRESULT validateStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                                 UINT offsetInBytes, UINT stride) const;
    static HRESULT validateRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT validateCreateVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer,
                                       HANDLE* sharedHandle) const;
    HRESULT validatePresent(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) const;
    // Reset: also marks the device as needing a reset, whatever refuses it,
    // and chooses the new swap chain (*chain).
    HRESULT validateReset(D3DPRESENT_PARAMETERS* pp, SwapChain* chain);

    // A draw's vertices from the stream's bytes to clip space (clipVertices_),
    // by the pipeline that then draws what it returns on `target`.
    raster::TransformedDraw transformVertices(const raster::Target& target, const uint8_t* bytes,
                                              size_t vertexCount);
    // The render states as the rasterizer takes them.
    raster::State rasterState() const;

    ULONG refCount_ = 1;
    Direct3D9* d3d_;
    HWND focusWindow_;
    HWND window_ = nullptr;
    UINT width_ = 0;
    UINT height_ = 0;
    bool hasDepth_ = false;
    UINT presentInterval_ = 0;
    Surface* backBuffer_ = nullptr;
    std::vector<uint16_t> depth_;
    raster::DepthSummary depthSummary_;  // what is known of all of depth_
    raster::ColorSummary colorSummary_;  // what is known of the back buffer
    std::vector<RowExtent> changedRows_; // Present's: what changed since the last one

    DWORD renderStates_[kRenderStateSlots] = {};
    D3DMATRIX world_ = identityMatrix();
    D3DMATRIX view_ = identityMatrix();
    D3DMATRIX projection_ = identityMatrix();
    // world_ * view_ as transformVertices last computed it; stale once
    // either changes (SetTransform, Reset).
    D3DMATRIX worldView_ = identityMatrix();
    bool worldViewStale_ = true;
    DWORD fvf_ = 0;
    VertexBuffer* stream_ = nullptr;
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    bool inScene_ = false;
    CooperativeLevel level_ = CooperativeLevel::operational;
    // The live vertex buffers this device created in D3DPOOL_DEFAULT.
    std::shared_ptr<UINT> defaultPoolBuffers_ = std::make_shared<UINT>(0);

    raster::Pipeline pipeline_;
    raster::Options rasterOptions_;
    std::vector<raster::ClipVertex> clipVertices_;
    size_t clipVertexCount_ = 0; // how many of them the last transform wrote

    CallRecorder recorder_;
    raster::FragmentSink* fragments_ = nullptr; // standin::setFragmentSink's
    bool counting_ = false;
    std::vector<uint32_t> coverage_;
};

class Direct3D9 final : public Direct3D9Interface {
  public:
    ULONG WINAPI AddRef() override { return ++refCount_; }
    ULONG WINAPI Release() override;
    HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                DWORD behaviorFlags, D3DPRESENT_PARAMETERS* pp,
                                IDirect3DDevice9** returnedDeviceInterface) override;

  private:
    ~Direct3D9() override = default;
    ULONG refCount_ = 1;
};

// Only this device's objects exist in the process.
inline Device* asDevice(IDirect3DDevice9* device) {
    return static_cast<Device*>(device);
}

} // namespace d3d9
} // namespace standin
