// The recording device over the real Direct3D 9 device. Every method of
// IDirect3DDevice9 forwards to the real device; the ones a trace holds go
// through the call recorder's hook first, so that a trace made here has the
// stand-in's calls, arguments and fields. The state a frame starts from
// is asked of the real device (its Get* methods), and a draw's vertices are
// read back from the vertex buffer bound to stream 0 (the program's buffers
// are in the managed pool, which can be locked for reading).
//
// D3DPERF_BeginEvent and D3DPERF_EndEvent are defined here too, over
// d3d9.dll's own: linked into the capture tool, these are the ones the
// program's calls reach, and a recorder that is on keeps the names.
#include "tools/capture/recording_device.h"

#include "d3d9/recorder.h"
#include "d3d9/render_state_defaults.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace recording {
namespace {

// Wraps a real Direct3D 9 device so that the calls a trace needs pass through a CallRecorder on
// their way to it. wrapDevice builds the wrapper and the program uses that pointer in place of the
// real device. A recorded method hands its name, its arguments and a lambda making the real call
// to the recorder, which asks for the frame's starting state through the callback set in the
// constructor. The standin functions below find the recorder through the shared pointer `current`,
// so they need the wrapper's pointer. The D3DPERF functions take no device and use the recorder's
// static functions instead.
class RecordingDevice;
// The one recording device of the process (the capture tool makes one).
RecordingDevice* current = nullptr;

// Holds no copy of the device's state: every Get* method asks the real device, and so do
// recordState and recordDraw. Buffers, textures and surfaces are the real device's own objects,
// passed out and in unwrapped, so their pointers can be forwarded without translation.
class RecordingDevice final : public IDirect3DDevice9 {
  public:
    // Takes over the caller's reference to `real` without an AddRef; the last Release gives it
    // back. `real` must not be null, since the methods use it unchecked.
    explicit RecordingDevice(IDirect3DDevice9* real) : real_(real) {
        // The callback keeps a bare `this`. That holds because the recorder is a member and is
        // destroyed together with the device it points to.
        recorder_.setStateSource([this](standin::RecordedState* state) { recordState(state); });
        // A second wrapper takes this place from the first, and the standin functions then accept
        // only the newer one.
        current = this;
    }
    // The test matters when a newer wrapper has replaced this one: destroying the older must not
    // clear the pointer to the newer.
    ~RecordingDevice() {
        if (current == this) {
            current = nullptr;
        }
    }
    // A copy would carry a state callback that still points at the first object, and both would
    // release the same real device.
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    // The reference is valid only while the device lives; it dies with the last Release.
    standin::CallRecorder& recorder() { return recorder_; }

    // IUnknown: the recording device answers for itself as a device.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // Both interfaces must answer with the wrapper. Forwarding them would hand the caller the
        // real device, and calls made through that pointer would skip the recorder.
        if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IDirect3DDevice9))) {
            // The caller receives a reference of its own and owes one Release for it.
            AddRef();
            *object = this;
            return S_OK;
        }
        // Other interfaces come from the real device, and their references are counted there, not
        // in references_.
        return real_->QueryInterface(riid, object);
    }
    // Counts references to the wrapper only; the real device sees none of them. The increment is a
    // plain one, so AddRef and Release must not run on two threads at once.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The wrapper holds a single reference to the real device however high its own count goes. For
    // example, after one AddRef the count is 2; the first Release returns 1 and touches nothing
    // else, the second returns 0 and ends both.
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because references_ no longer exists once the object has deleted itself,
        // and the count still has to be returned.
        const ULONG left = --references_;
        if (left == 0) {
            // Recording stops before the real device is given up, since the recorder's state
            // callback reads from that device.
            recorder_.setOn(false);
            real_->Release();
            delete this;
        }
        return left;
    }

    // The recorded calls.
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override {
        // The pattern of all recorded methods: the name, the arguments as a tuple of references,
        // and a lambda that makes the real call and yields its result. The tuple and the lambda
        // refer to this method's parameters, so neither may be kept after the call returns. A
        // method without arguments passes an empty tuple.
        return recorder_.call("TestCooperativeLevel", std::tie(),
                              [&] { return real_->TestCooperativeLevel(); });
    }
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* pp) override {
        return recorder_.call("Reset", std::tie(pp), [&] { return real_->Reset(pp); });
    }
    HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect,
                                      HWND destWindowOverride,
                                      const RGNDATA* dirtyRegion) override {
        return recorder_.call(
            "Present", std::tie(sourceRect, destRect, destWindowOverride, dirtyRegion),
            [&] { return real_->Present(sourceRect, destRect, destWindowOverride, dirtyRegion); });
    }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** vertexBuffer,
                                                 HANDLE* sharedHandle) override {
        // The new buffer is the real device's own object. SetStreamSource later receives the same
        // pointer back, and recordDraw can lock it directly.
        return recorder_.call("CreateVertexBuffer",
                              std::tie(length, usage, fvf, pool, vertexBuffer, sharedHandle), [&] {
                                  return real_->CreateVertexBuffer(length, usage, fvf, pool,
                                                                   vertexBuffer, sharedHandle);
                              });
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override {
        return recorder_.call("BeginScene", std::tie(), [&] { return real_->BeginScene(); });
    }
    HRESULT STDMETHODCALLTYPE EndScene() override {
        return recorder_.call("EndScene", std::tie(), [&] { return real_->EndScene(); });
    }
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                                    float z, DWORD stencil) override {
        // `rects` is an array of `count` entries, and null with a count of 0 clears the whole
        // viewport, so the pointer has a meaning only together with the count before it in the
        // tuple.
        return recorder_.call("Clear", std::tie(count, rects, flags, color, z, stencil),
                              [&] { return real_->Clear(count, rects, flags, color, z, stencil); });
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state,
                                           const D3DMATRIX* matrix) override {
        return recorder_.call("SetTransform", std::tie(state, matrix),
                              [&] { return real_->SetTransform(state, matrix); });
    }
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return recorder_.call("SetRenderState", std::tie(state, value),
                              [&] { return real_->SetRenderState(state, value); });
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override {
        return recorder_.call("SetFVF", std::tie(fvf), [&] { return real_->SetFVF(fvf); });
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* data,
                                              UINT offsetInBytes, UINT stride) override {
        // `data` may be null, which unbinds the stream. recordState and recordDraw therefore have
        // to cope with a stream 0 that has no buffer.
        return recorder_.call(
            "SetStreamSource", std::tie(streamNumber, data, offsetInBytes, stride),
            [&] { return real_->SetStreamSource(streamNumber, data, offsetInBytes, stride); });
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex,
                                            UINT primitiveCount) override {
        // Differs from the other recorded methods in that its lambda takes a record to fill,
        // because a draw's arguments name vertices by number and the trace also wants their bytes.
        return recorder_.call("DrawPrimitive", std::tie(type, startVertex, primitiveCount),
                              [&](standin::RecordedDraw* record) {
                                  // A null record means no details are wanted for this draw, so
                                  // the buffer is not locked and the draw costs no read-back.
                                  if (record != nullptr) {
                                      // Read before the real draw, while stream 0 holds exactly
                                      // the buffer, offset and stride that the draw is about to
                                      // use.
                                      recordDraw(type, startVertex, primitiveCount, record);
                                  }
                                  return real_->DrawPrimitive(type, startVertex, primitiveCount);
                              });
    }

    // Everything else, forwarded as it comes.
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override {
        // From here to the private part, calls go straight to the real device and add nothing to
        // the trace, the other draw calls included. To have one of them recorded, give it the
        // recorder_.call form used above.
        return real_->GetAvailableTextureMem();
    }
    HRESULT STDMETHODCALLTYPE EvictManagedResources() override {
        return real_->EvictManagedResources();
    }
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** d3d9) override {
        // Yields the real device's parent object; a device created through it is not wrapped.
        return real_->GetDirect3D(d3d9);
    }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override {
        return real_->GetDeviceCaps(caps);
    }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override {
        return real_->GetDisplayMode(swapChain, mode);
    }
    HRESULT STDMETHODCALLTYPE
    GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override {
        return real_->GetCreationParameters(parameters);
    }
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT x, UINT y,
                                                  IDirect3DSurface9* bitmap) override {
        return real_->SetCursorProperties(x, y, bitmap);
    }
    void STDMETHODCALLTYPE SetCursorPosition(INT x, INT y, DWORD flags) override {
        real_->SetCursorPosition(x, y, flags);
    }
    BOOL STDMETHODCALLTYPE ShowCursor(BOOL show) override { return real_->ShowCursor(show); }
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pp,
                                                        IDirect3DSwapChain9** chain) override {
        return real_->CreateAdditionalSwapChain(pp, chain);
    }
    HRESULT STDMETHODCALLTYPE GetSwapChain(UINT index, IDirect3DSwapChain9** chain) override {
        return real_->GetSwapChain(index, chain);
    }
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override {
        return real_->GetNumberOfSwapChains();
    }
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                            IDirect3DSurface9** surface) override {
        // The surface comes back with a reference the caller must release. recordState calls the
        // same method of the real device and is bound by the same rule.
        return real_->GetBackBuffer(swapChain, index, type, surface);
    }
    HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* status) override {
        return real_->GetRasterStatus(swapChain, status);
    }
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode(BOOL enable) override {
        return real_->SetDialogBoxMode(enable);
    }
    void STDMETHODCALLTYPE SetGammaRamp(UINT swapChain, DWORD flags,
                                        const D3DGAMMARAMP* ramp) override {
        real_->SetGammaRamp(swapChain, flags, ramp);
    }
    void STDMETHODCALLTYPE GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override {
        real_->GetGammaRamp(swapChain, ramp);
    }
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DTexture9** texture,
                                            HANDLE* sharedHandle) override {
        return real_->CreateTexture(width, height, levels, usage, format, pool, texture,
                                    sharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels,
                                                  DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                  IDirect3DVolumeTexture9** texture,
                                                  HANDLE* sharedHandle) override {
        return real_->CreateVolumeTexture(width, height, depth, levels, usage, format, pool,
                                          texture, sharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage,
                                                D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DCubeTexture9** texture,
                                                HANDLE* sharedHandle) override {
        return real_->CreateCubeTexture(edgeLength, levels, usage, format, pool, texture,
                                        sharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format,
                                                D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                                                HANDLE* sharedHandle) override {
        return real_->CreateIndexBuffer(length, usage, format, pool, buffer, sharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                                 D3DMULTISAMPLE_TYPE multiSample,
                                                 DWORD multiSampleQuality, BOOL lockable,
                                                 IDirect3DSurface9** surface,
                                                 HANDLE* sharedHandle) override {
        return real_->CreateRenderTarget(width, height, format, multiSample, multiSampleQuality,
                                         lockable, surface, sharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                        D3DMULTISAMPLE_TYPE multiSample,
                                                        DWORD multiSampleQuality, BOOL discard,
                                                        IDirect3DSurface9** surface,
                                                        HANDLE* sharedHandle) override {
        return real_->CreateDepthStencilSurface(width, height, format, multiSample,
                                                multiSampleQuality, discard, surface, sharedHandle);
    }
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                            IDirect3DSurface9* destination,
                                            const POINT* destPoint) override {
        return real_->UpdateSurface(source, sourceRect, destination, destPoint);
    }
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* source,
                                            IDirect3DBaseTexture9* destination) override {
        return real_->UpdateTexture(source, destination);
    }
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                                  IDirect3DSurface9* destination) override {
        return real_->GetRenderTargetData(renderTarget, destination);
    }
    HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT swapChain,
                                                 IDirect3DSurface9* destination) override {
        return real_->GetFrontBufferData(swapChain, destination);
    }
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                          IDirect3DSurface9* destination, const RECT* destRect,
                                          D3DTEXTUREFILTERTYPE filter) override {
        return real_->StretchRect(source, sourceRect, destination, destRect, filter);
    }
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* surface, const RECT* rect,
                                        D3DCOLOR color) override {
        return real_->ColorFill(surface, rect, color);
    }
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                          D3DPOOL pool, IDirect3DSurface9** surface,
                                                          HANDLE* sharedHandle) override {
        return real_->CreateOffscreenPlainSurface(width, height, format, pool, surface,
                                                  sharedHandle);
    }
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
        // Does not alter the size that recordState reports: it reads the first back buffer of swap
        // chain 0, not the target set here.
        return real_->SetRenderTarget(index, surface);
    }
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override {
        return real_->GetRenderTarget(index, surface);
    }
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* surface) override {
        // Decides what recordState sees as depth, because it asks for the surface currently set.
        // Setting null here makes the next recorded state say there is no depth buffer.
        return real_->SetDepthStencilSurface(surface);
    }
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** surface) override {
        return real_->GetDepthStencilSurface(surface);
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state,
                                           D3DMATRIX* matrix) override {
        return real_->GetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state,
                                                const D3DMATRIX* matrix) override {
        // Changes the matrix held by the real device without an entry in the trace; recordState
        // finds the product when it next reads the transforms.
        return real_->MultiplyTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) override {
        return real_->SetViewport(viewport);
    }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* viewport) override {
        return real_->GetViewport(viewport);
    }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* material) override {
        return real_->SetMaterial(material);
    }
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* material) override {
        return real_->GetMaterial(material);
    }
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9* light) override {
        return real_->SetLight(index, light);
    }
    HRESULT STDMETHODCALLTYPE GetLight(DWORD index, D3DLIGHT9* light) override {
        return real_->GetLight(index, light);
    }
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, BOOL enable) override {
        return real_->LightEnable(index, enable);
    }
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, BOOL* enable) override {
        return real_->GetLightEnable(index, enable);
    }
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float* plane) override {
        return real_->SetClipPlane(index, plane);
    }
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD index, float* plane) override {
        return real_->GetClipPlane(index, plane);
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return real_->GetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE type,
                                               IDirect3DStateBlock9** block) override {
        // Applying a block is a call on the block object and does not pass through this class, yet
        // it changes render states and transforms. Reading the state from the real device takes
        // such changes in, which a tally of Set* calls made here would not.
        return real_->CreateStateBlock(type, block);
    }
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override { return real_->BeginStateBlock(); }
    HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** block) override {
        return real_->EndStateBlock(block);
    }
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9* status) override {
        return real_->SetClipStatus(status);
    }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* status) override {
        return real_->GetClipStatus(status);
    }
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
        return real_->GetTexture(stage, texture);
    }
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        return real_->SetTexture(stage, texture);
    }
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                   DWORD* value) override {
        return real_->GetTextureStageState(stage, type, value);
    }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                   DWORD value) override {
        return real_->SetTextureStageState(stage, type, value);
    }
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type,
                                              DWORD* value) override {
        return real_->GetSamplerState(sampler, type, value);
    }
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type,
                                              DWORD value) override {
        return real_->SetSamplerState(sampler, type, value);
    }
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* passes) override {
        return real_->ValidateDevice(passes);
    }
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT palette,
                                                const PALETTEENTRY* entries) override {
        return real_->SetPaletteEntries(palette, entries);
    }
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT palette, PALETTEENTRY* entries) override {
        return real_->GetPaletteEntries(palette, entries);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT palette) override {
        return real_->SetCurrentTexturePalette(palette);
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* palette) override {
        return real_->GetCurrentTexturePalette(palette);
    }
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* rect) override {
        return real_->SetScissorRect(rect);
    }
    HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* rect) override {
        return real_->GetScissorRect(rect);
    }
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(BOOL software) override {
        return real_->SetSoftwareVertexProcessing(software);
    }
    BOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override {
        return real_->GetSoftwareVertexProcessing();
    }
    HRESULT STDMETHODCALLTYPE SetNPatchMode(float segments) override {
        return real_->SetNPatchMode(segments);
    }
    float STDMETHODCALLTYPE GetNPatchMode() override { return real_->GetNPatchMode(); }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex,
                                                   UINT minVertexIndex, UINT numVertices,
                                                   UINT startIndex, UINT primitiveCount) override {
        // Forwarded without reading vertices or indices; only DrawPrimitive fills a RecordedDraw.
        return real_->DrawIndexedPrimitive(type, baseVertexIndex, minVertexIndex, numVertices,
                                           startIndex, primitiveCount);
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                              const void* data, UINT stride) override {
        // Takes its vertices from the caller's memory rather than from a buffer. Direct3D leaves
        // stream 0 unbound afterwards, so a later look at that stream can find a null buffer.
        return real_->DrawPrimitiveUP(type, primitiveCount, data, stride);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                                     UINT numVertices, UINT primitiveCount,
                                                     const void* indexData, D3DFORMAT indexFormat,
                                                     const void* vertexData,
                                                     UINT vertexStride) override {
        return real_->DrawIndexedPrimitiveUP(type, minVertexIndex, numVertices, primitiveCount,
                                             indexData, indexFormat, vertexData, vertexStride);
    }
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT srcStartIndex, UINT destIndex, UINT vertexCount,
                                              IDirect3DVertexBuffer9* destBuffer,
                                              IDirect3DVertexDeclaration9* declaration,
                                              DWORD flags) override {
        return real_->ProcessVertices(srcStartIndex, destIndex, vertexCount, destBuffer,
                                      declaration, flags);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(
        const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) override {
        return real_->CreateVertexDeclaration(elements, declaration);
    }
    HRESULT STDMETHODCALLTYPE
    SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
        return real_->SetVertexDeclaration(declaration);
    }
    HRESULT STDMETHODCALLTYPE
    GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override {
        return real_->GetVertexDeclaration(declaration);
    }
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* fvf) override { return real_->GetFVF(fvf); }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* function,
                                                 IDirect3DVertexShader9** shader) override {
        // The shader is the real device's own object, which is why SetVertexShader can pass the
        // pointer on as it is.
        return real_->CreateVertexShader(function, shader);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* shader) override {
        return real_->SetVertexShader(shader);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** shader) override {
        return real_->GetVertexShader(shader);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT start, const float* data,
                                                       UINT count) override {
        return real_->SetVertexShaderConstantF(start, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT start, float* data,
                                                       UINT count) override {
        return real_->GetVertexShaderConstantF(start, data, count);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT start, const int* data,
                                                       UINT count) override {
        return real_->SetVertexShaderConstantI(start, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT start, int* data, UINT count) override {
        return real_->GetVertexShaderConstantI(start, data, count);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT start, const BOOL* data,
                                                       UINT count) override {
        return real_->SetVertexShaderConstantB(start, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT start, BOOL* data,
                                                       UINT count) override {
        return real_->GetVertexShaderConstantB(start, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** data,
                                              UINT* offsetInBytes, UINT* stride) override {
        // A successful call adds a reference to the returned buffer, so every caller must release
        // it, as recordState and recordDraw do.
        return real_->GetStreamSource(streamNumber, data, offsetInBytes, stride);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT streamNumber, UINT divider) override {
        return real_->SetStreamSourceFreq(streamNumber, divider);
    }
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT streamNumber, UINT* divider) override {
        return real_->GetStreamSourceFreq(streamNumber, divider);
    }
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* indices) override {
        return real_->SetIndices(indices);
    }
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** indices) override {
        return real_->GetIndices(indices);
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* function,
                                                IDirect3DPixelShader9** shader) override {
        return real_->CreatePixelShader(function, shader);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* shader) override {
        return real_->SetPixelShader(shader);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** shader) override {
        return real_->GetPixelShader(shader);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT start, const float* data,
                                                      UINT count) override {
        return real_->SetPixelShaderConstantF(start, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT start, float* data,
                                                      UINT count) override {
        return real_->GetPixelShaderConstantF(start, data, count);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT start, const int* data,
                                                      UINT count) override {
        return real_->SetPixelShaderConstantI(start, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT start, int* data, UINT count) override {
        return real_->GetPixelShaderConstantI(start, data, count);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT start, const BOOL* data,
                                                      UINT count) override {
        return real_->SetPixelShaderConstantB(start, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) override {
        return real_->GetPixelShaderConstantB(start, data, count);
    }
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float* segments,
                                            const D3DRECTPATCH_INFO* info) override {
        return real_->DrawRectPatch(handle, segments, info);
    }
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float* segments,
                                           const D3DTRIPATCH_INFO* info) override {
        return real_->DrawTriPatch(handle, segments, info);
    }
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT handle) override {
        return real_->DeletePatch(handle);
    }
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override {
        // Issue and GetData are called on the returned object, so queries run between the program
        // and the real device without reaching this class again.
        return real_->CreateQuery(type, query);
    }

  private:
    // The state in force when a frame starts, as the real device holds it.
    void recordState(standin::RecordedState* state) {
        // Runs as the recorder's state callback and talks to real_ directly. Going through the
        // wrapper's own methods could put the reading itself into the trace for any method that is
        // recorded.
        IDirect3DSurface9* surface = nullptr;
        D3DSURFACE_DESC desc;
        // The second call runs only if the first gave a surface, and `desc` is read only after
        // both succeeded, as it is uninitialised until then. Otherwise width and height stay as
        // the recorder passed them.
        if (SUCCEEDED(real_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)) &&
            SUCCEEDED(surface->GetDesc(&desc))) {
            state->width = desc.Width;
            state->height = desc.Height;
        }
        // Stands outside the condition above because GetDesc can fail after GetBackBuffer has
        // already added a reference. A back buffer reference left open would make a later Reset
        // fail.
        if (surface != nullptr) {
            surface->Release();
            // The same variable serves the depth query below. If that query failed without writing
            // to it, a stale pointer would be released a second time.
            surface = nullptr;
        }
        // Without a depth buffer the call fails, which here is an answer and not an error. The
        // result must be known before the loop below, which passes it to renderStateDefault: in
        // Direct3D 9 the default of D3DRS_ZENABLE depends on whether there is a depth buffer.
        state->depth = SUCCEEDED(real_->GetDepthStencilSurface(&surface)) && surface != nullptr;
        if (surface != nullptr) {
            surface->Release();
        }
        for (const standin::RenderStateDefault& entry : standin::kRenderStateDefaults) {
            DWORD value = 0;
            // Keeps only the states that differ from their default, so a reader of the trace must
            // start from the same defaults. A state whose default is 1 and that reads 0 is stored
            // as the pair (state, 0); if it reads 1 it is left out. A state the device refuses to
            // report is left out as well.
            if (SUCCEEDED(real_->GetRenderState(entry.state, &value)) &&
                value != standin::renderStateDefault(entry, state->depth)) {
                state->renderStates.emplace_back((DWORD)entry.state, value);
            }
        }
        // D3DTS_WORLD is the first world matrix only; the further ones used for vertex blending
        // are not read.
        real_->GetTransform(D3DTS_WORLD, &state->world);
        real_->GetTransform(D3DTS_VIEW, &state->view);
        real_->GetTransform(D3DTS_PROJECTION, &state->projection);
        real_->GetFVF(&state->fvf);
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0, stride = 0;
        // The call can succeed and still give a null buffer when nothing is bound, so both are
        // tested. The stride is stored only with a buffer; the offset is fetched because the
        // method requires the argument, and is not stored.
        if (SUCCEEDED(real_->GetStreamSource(0, &buffer, &offset, &stride)) && buffer != nullptr) {
            state->stride = stride;
            // Gives back the reference GetStreamSource added; the device's own binding keeps the
            // buffer alive.
            buffer->Release();
        }
    }

    // The vertices the draw reads from stream 0, locked for reading.
    void recordDraw(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount,
                    standin::RecordedDraw* record) {
        // The arguments are stored first, so the record holds them even when the vertices cannot
        // be read and the function leaves early.
        record->primitiveType = type;
        record->startVertex = startVertex;
        record->primitiveCount = primitiveCount;
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0, stride = 0;
        // With no buffer on stream 0 there is nothing to read, and no reference to give back
        // either, so returning here leaks nothing.
        if (FAILED(real_->GetStreamSource(0, &buffer, &offset, &stride)) || buffer == nullptr) {
            return;
        }
        // Set ahead of the range check: a draw whose range does not fit the buffer still has its
        // stride in the record.
        record->stride = stride;
        D3DVERTEXBUFFER_DESC desc;
        // Computed in 64 bits because the 32-bit product can wrap: start vertex 200,000,000 with
        // stride 24 is 4,800,000,000, beyond the 4,294,967,295 a UINT holds. A wrapped value could
        // pass the size check below and pick the wrong bytes.
        const uint64_t first = offset + (uint64_t)startVertex * stride;
        // The bytes the draw covers, counted from `first`. Two triangles of a triangle list are 6
        // vertices; at stride 20 that is 120 bytes, and with start vertex 4 and offset 0 the range
        // runs from byte 80 up to 200, so the buffer must hold at least 200.
        const uint64_t bytes = standin::verticesOfDraw(type, primitiveCount) * stride;
        void* data = nullptr;
        // The order of the tests matters. `desc` is filled by GetDesc before its size is used. A
        // length of 0 is kept from Lock, which would take offset 0 with size 0 to mean the whole
        // buffer. Once the end is known to lie within desc.Size, itself a UINT, the casts to UINT
        // lose nothing.
        if (SUCCEEDED(buffer->GetDesc(&desc)) && bytes > 0 && first + bytes <= desc.Size &&
            SUCCEEDED(buffer->Lock((UINT)first, (UINT)bytes, &data, D3DLOCK_READONLY))) {
            // Filled in only together with the vertex bytes, so a record without bytes from this
            // function has no buffer length from it either.
            record->bufferLength = desc.Size;
            const uint8_t* from = (const uint8_t*)data;
            // The bytes are copied while the lock is held, since the pointer is no longer valid
            // after Unlock. The real draw follows this function, so the buffer has to be unlocked
            // by then.
            record->vertexBytes.assign(from, from + bytes);
            buffer->Unlock();
        }
        // Reached whether or not the lock succeeded, so the reference from GetStreamSource is
        // returned on both paths.
        buffer->Release();
    }

    // One reference is owned here, taken over in the constructor and released when references_
    // reaches 0.
    IDirect3DDevice9* real_;
    // Starts at 1 for the pointer that wrapDevice returns.
    ULONG references_ = 1;
    standin::CallRecorder recorder_;
};

} // namespace

// Afterwards the caller should use and release only the returned device, since it now owns the
// reference to `real`. Calls made on `real` directly still work but are not recorded.
IDirect3DDevice9* wrapDevice(IDirect3DDevice9* real) {
    return new RecordingDevice(real);
}

} // namespace recording

// The recorder's device functions, for the recording device.
namespace standin {
namespace {

// The recorder of `device`; null, with a line on stderr, for a device that
// is not the recording device (the real one records nothing).
CallRecorder* recorderOf(IDirect3DDevice9* device, const char* function) {
    // Compares addresses only and does not look into `device`, so any pointer may be passed, null
    // included. The cast brings both sides to the interface type before the comparison.
    if (recording::current != nullptr &&
        device == static_cast<IDirect3DDevice9*>(recording::current)) {
        return &recording::current->recorder();
    }
    // The caller's name goes into the message, so that the line shows which of the functions below
    // was given the wrong device.
    std::fprintf(stderr, "%s: not the recording device (recording::wrapDevice); nothing recorded\n",
                 function);
    return nullptr;
}

} // namespace

// For a device that is not the current wrapper this changes nothing beyond the line on stderr, so
// a caller that needs a trace should not take the return as proof that recording started.
void setRecording(IDirect3DDevice9* device, bool on) {
    if (CallRecorder* recorder = recorderOf(device, "standin::setRecording")) {
        recorder->setOn(on);
    }
}

// The returned reference must not be used after the device is gone, and the list behind it is the
// recorder's own, so copy it if it has to outlast clearRecording or further recorded calls.
const std::vector<RecordedCall>& recordedCalls(IDirect3DDevice9* device) {
    // Static so that the reference returned for an unknown device still points at a living, empty
    // list after the function ends.
    static const std::vector<RecordedCall> none;
    CallRecorder* recorder = recorderOf(device, "standin::recordedCalls");
    return recorder != nullptr ? recorder->calls() : none;
}

void clearRecording(IDirect3DDevice9* device) {
    if (CallRecorder* recorder = recorderOf(device, "standin::clearRecording")) {
        recorder->clear();
    }
}

// Returns a string of its own, unlike recordedCalls, so the text can be kept after the device is
// released. An unknown device gives an empty string.
std::string recordedTrace(IDirect3DDevice9* device) {
    CallRecorder* recorder = recorderOf(device, "standin::recordedTrace");
    return recorder != nullptr ? recorder->trace() : std::string();
}

} // namespace standin

// The program's names for parts of its frame: kept by a recorder that is on
// (in UTF-8), then handed to d3d9.dll's own functions.
namespace {

// Looks the function up in the library itself, which finds d3d9.dll's export and not the
// definition of the same name below; calling that one would recurse. The cast is unchecked, so
// Function must match the export's signature and calling convention.
template <typename Function> Function d3d9Function(const char* name) {
    // Each Function type has its own copy of this static, so the library is loaded once per type.
    // It is not freed here, which keeps the looked-up addresses valid for the rest of the process.
    static HMODULE module = LoadLibraryW(L"d3d9.dll");
    // Null comes back both when the library cannot be loaded and when it lacks the export, so
    // callers have one case to test.
    return module != nullptr ? (Function)(void*)GetProcAddress(module, name) : nullptr;
}

std::string toUtf8(const WCHAR* text) {
    if (text == nullptr) {
        return std::string();
    }
    // The first call only measures. Length -1 means the text ends at its null character, and the
    // size returned counts that terminator: a name of the single letter é gives 3, two UTF-8 bytes
    // and the null.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // 0 is a failed conversion and 1 is the terminator alone; either way there is no text to
    // return.
    if (size <= 1) {
        return std::string();
    }
    // Must have room for the terminator, because the second call writes it too.
    std::string out((size_t)size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    // Drops the terminator from the string's length; with it, the name would carry a stray null
    // character. In the case of é, 3 becomes 2.
    out.resize((size_t)size - 1);
    return out;
}

} // namespace

// Replaces the library's function of this name for code linked with it, and keeps its result: the
// nesting level, or 0 when the real function cannot be found.
int WINAPI D3DPERF_BeginEvent(D3DCOLOR color, const WCHAR* name) {
    typedef int(WINAPI * BeginEvent)(D3DCOLOR, const WCHAR*);
    // The test comes first so that a name is converted to UTF-8 only when some recorder is on. The
    // static functions are used because the call does not say which device it belongs to.
    if (standin::CallRecorder::anyOn()) {
        standin::CallRecorder::beginEvent(color, toUtf8(name));
    }
    // Looked up on the first call and then kept, a null result included, so a failed lookup is not
    // tried again.
    static const BeginEvent real = d3d9Function<BeginEvent>("D3DPERF_BeginEvent");
    return real != nullptr ? real(color, name) : 0;
}

// Closes the event opened last, so the program must pair it with D3DPERF_BeginEvent. Recording
// comes before forwarding, as it does there, and the two keep the same order in the trace as in
// the program.
int WINAPI D3DPERF_EndEvent(void) {
    typedef int(WINAPI * EndEvent)();
    if (standin::CallRecorder::anyOn()) {
        standin::CallRecorder::endEvent();
    }
    static const EndEvent real = d3d9Function<EndEvent>("D3DPERF_EndEvent");
    return real != nullptr ? real() : 0;
}
