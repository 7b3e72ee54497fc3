// The software device: its life (creation of the back buffer and depth
// buffer, reference counting), Clear and scenes, vertex buffers and the
// stream, read-back of the back buffer, and the pixel statistics.
//
// Refuses: Clear with a count and rectangle pointer that disagree, flags
// other than D3DCLEAR_TARGET and D3DCLEAR_ZBUFFER, a depth clear without a
// depth buffer or outside [0, 1]; nested or unbegun scenes; shared handles;
// streams other than 0, strides other than 16 bytes and offsets not a
// multiple of 4; back buffers other than the one; off-screen surfaces other
// than X8R8G8B8 in system memory; read-back into a surface of another size,
// and read-back while the device is lost (D3DERR_DEVICELOST). While lost,
// Clear succeeds and clears nothing.
//
// Recording: the calls that change the device or its pictures are recorded
// (Clear, BeginScene, EndScene, Present, SetRenderState, SetTransform,
// SetFVF, CreateVertexBuffer, SetStreamSource, DrawPrimitive,
// TestCooperativeLevel, Reset), refused ones
// included with their result, each through one hook (CallRecorder::call);
// queries (Get*) and the read-back calls are not.
#include "d3d9/device.h"

#include <cstring>

namespace standin {
namespace d3d9 {

// Device(): the swap chain is built here in full, so backBuffer_ is never null afterwards, and
// target(), read-back and the destructor use it without a check.
Device::Device(Direct3D9* d3d, HWND focusWindow, const SwapChain& chain)
    : d3d_(d3d), focusWindow_(focusWindow) {
    // The device holds its own reference on the Direct3D object, so an application may release its
    // own as soon as it has the device. The destructor gives this one back.
    d3d_->AddRef();
    createSwapChain(chain);
    setDefaultRenderStates();
    // The lambda captures the bare device pointer. That holds because recorder_ is a member and
    // goes away together with the device.
    recorder_.setStateSource([this](RecordedState* state) { recordState(state); });
}

// Private, and reached through Release when the count gets to zero. It gives back the references
// the device took: the bound stream's from SetStreamSource, its own on the back buffer, and the
// Direct3D object's from the constructor. A back buffer reference handed out by GetBackBuffer is
// separate and stays with its holder.
Device::~Device() {
    if (stream_ != nullptr) {
        stream_->Release();
    }
    backBuffer_->Release();
    d3d_->Release();
}

// Replaces sizes, buffers and summaries together, because target() combines them without checking
// that they agree. Pointers in a raster::Target made earlier do not survive this call.
void Device::createSwapChain(const SwapChain& chain) {
    window_ = chain.window;
    width_ = chain.width;
    height_ = chain.height;
    hasDepth_ = chain.depth;
    presentInterval_ = chain.interval;
    // Null only on the first call, from the constructor. Later the device drops just its own
    // reference to the old surface.
    if (backBuffer_ != nullptr) {
        backBuffer_->Release();
    }
    backBuffer_ = new Surface(width_, height_, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    // assign rewrites every entry even when the size stays the same, so no depth of the old chain
    // survives. 0xFFFF is the farthest 16-bit depth. At 640x480 this makes 307200 entries, and
    // without a depth buffer it leaves none.
    depth_.assign(hasDepth_ ? (size_t)width_ * height_ : 0, 0xFFFF);
    colorSummary_.reset((int)height_, 0xFF000000u); // as a new surface holds
    depthSummary_ = raster::DepthSummary();
    // The summary must say what depth_ now holds, since the rasterizer may settle whole triangles
    // from it. A summary left over from the old buffer would decide them on depths that are gone.
    if (hasDepth_) {
        depthSummary_.uniform = true;
        depthSummary_.value = 0xFFFF;
    }
    // target() hands out coverage_ by bare pointer for width_ * height_ pixels, so a change of
    // size has to resize it too. The counts start again from zero.
    if (counting_) {
        coverage_.assign((size_t)width_ * height_, 0u);
    }
}

ULONG Device::Release() {
    if (refCount_ == 0) {
        reportDiagnostic(Diagnostic::D3D9_NO_REFERENCES_LEFT, "IDirect3DDevice9::Release");
        return 0;
    }
    // The count is kept in a local because refCount_ no longer exists once delete this has run.
    const ULONG count = --refCount_;
    if (count == 0) {
        delete this;
    }
    return count;
}

// Builds a fresh view of the device's buffers on each call. It owns nothing: the pointers lead
// into the back buffer, depth_, coverage_ and the summaries, so it should be used at once and not
// kept across Reset or setCoverageCounting.
raster::Target Device::target() {
    raster::Target t;
    t.color = backBuffer_->pixels();
    t.colorPitch = backBuffer_->pitchPixels();
    // A null depth pointer, with a null summary below, tells the rasterizer that there is no depth
    // buffer.
    t.depth = hasDepth_ ? depth_.data() : nullptr;
    // depth_ is packed without gaps, so its rows are exactly width_ entries apart, whatever the
    // pitch of the colour surface.
    t.depthPitch = (int)width_;
    t.depthSummary = hasDepth_ ? &depthSummary_ : nullptr;
    t.colorSummary = &colorSummary_;
    t.width = (int)width_;
    t.height = (int)height_;
    t.coverage = counting_ ? coverage_.data() : nullptr;
    t.options = rasterOptions_;
    if (fragments_ != nullptr) {
        // Every fragment meets the depth test, none is decided for a whole
        // triangle at once.
        t.fragments = fragments_;
        // Only this target's copy of the options is changed, so what setRasterOptions stored is in
        // force again once the sink is removed.
        t.options.depthSummaries = false;
        t.options.colorSummaries = false;
    }
    return t;
}

// ---- Clear and scenes ----

HRESULT Device::validateClear(DWORD count, const D3DRECT* rects, DWORD flags, float z) const {
    const char* method = "IDirect3DDevice9::Clear";
    // Count and pointer must both be empty or both be given: (0, null) and (2, rects) pass, while
    // (0, rects) and (2, null) are refused.
    if ((count == 0) != (rects == nullptr)) {
        reportDiagnostic(Diagnostic::D3D9_CLEAR_RECTS, method);
        return D3DERR_INVALIDCALL;
    }
    // The stencil bit is let through this mask so that the next test can refuse it with a
    // diagnostic of its own. A call with no flags at all is refused here as well.
    if ((flags & ~(DWORD)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 ||
        flags == 0) {
        reportDiagnostic(Diagnostic::D3D9_CLEAR_FLAGS, method, "0x%lx", (unsigned long)flags);
        return D3DERR_INVALIDCALL;
    }
    if ((flags & D3DCLEAR_STENCIL) != 0) {
        reportDiagnostic(Diagnostic::D3D9_NO_STENCIL_BUFFER, method);
        return D3DERR_INVALIDCALL;
    }
    // z is looked at only when depth is to be cleared, so a colour-only clear may pass any value.
    if ((flags & D3DCLEAR_ZBUFFER) != 0) {
        if (!hasDepth_) {
            reportDiagnostic(Diagnostic::D3D9_NO_DEPTH_BUFFER, method);
            return D3DERR_INVALIDCALL;
        }
        // Written as a negated range test so that NaN is refused too: both comparisons are false
        // for it, whereas z < 0 || z > 1 would let it through.
        if (!(z >= 0.0f && z <= 1.0f)) {
            reportDiagnostic(Diagnostic::D3D9_CLEAR_DEPTH_RANGE, method, "%g", (double)z);
            return D3DERR_INVALIDCALL;
        }
    }
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    return recorder_.call("Clear", std::tie(count, rects, flags, color, z, stencil),
                          [&]() -> HRESULT {
                              // The arguments are checked before the device's state, so a
                              // malformed Clear is refused even while the device is lost. stencil
                              // is not checked, as a clear that asks for stencil is refused by its
                              // flag.
                              const HRESULT valid = validateClear(count, rects, flags, z);
                              if (FAILED(valid)) {
                                  return valid;
                              }
                              if (!operational()) {
                                  return D3D_OK; // a lost device draws nothing
                              }
                              const raster::Target t = target();
                              // An empty list means the whole back buffer. Turning it into one
                              // rectangle, {0, 0, 640, 480} for a 640x480 buffer, lets both cases
                              // share the loop below.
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
                          });
}

// inScene_ is all that pairs BeginScene with EndScene. A refused nested call leaves the outer
// scene open, so one EndScene still closes it. Neither method asks operational(), so the pairing
// works the same on a lost device.
HRESULT Device::BeginScene() {
    return recorder_.call("BeginScene", std::tie(), [&]() -> HRESULT {
        if (inScene_) {
            reportDiagnostic(Diagnostic::D3D9_SCENE_NESTED, "IDirect3DDevice9::BeginScene");
            return D3DERR_INVALIDCALL;
        }
        inScene_ = true;
        return D3D_OK;
    });
}

HRESULT Device::EndScene() {
    return recorder_.call("EndScene", std::tie(), [&]() -> HRESULT {
        if (!inScene_) {
            reportDiagnostic(Diagnostic::D3D9_SCENE_NOT_BEGUN, "IDirect3DDevice9::EndScene");
            return D3DERR_INVALIDCALL;
        }
        inScene_ = false;
        return D3D_OK;
    });
}

// ---- Vertex buffers and streams ----

HRESULT Device::validateCreateVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer,
                                           HANDLE* sharedHandle) const {
    const char* method = "IDirect3DDevice9::CreateVertexBuffer";
    // This test has to come first, because the output is set to null right after it. From then on
    // a refused call leaves the caller with a null pointer and not a stale one.
    if (vertexBuffer == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method, "vertex buffer");
        return D3DERR_INVALIDCALL;
    }
    *vertexBuffer = nullptr;
    if (sharedHandle != nullptr) {
        reportDiagnostic(Diagnostic::D3D9_SHARED_HANDLE, method);
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
    return recorder_.call(
        "CreateVertexBuffer", std::tie(length, usage, fvf, pool, vertexBuffer, sharedHandle),
        [&]() -> HRESULT {
            const HRESULT valid = validateCreateVertexBuffer(vertexBuffer, sharedHandle);
            if (FAILED(valid)) {
                return valid;
            }
            // create makes further checks of its own. It also receives the shared counter of
            // default-pool buffers; being a shared_ptr, that counter can outlive the device if a
            // buffer keeps a copy.
            VertexBuffer* buffer = nullptr;
            const HRESULT hr =
                VertexBuffer::create(length, usage, fvf, pool, defaultPoolBuffers_, &buffer);
            *vertexBuffer = buffer;
            return hr;
        });
}

HRESULT Device::validateStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                                     UINT offsetInBytes, UINT stride) const {
    const char* method = "IDirect3DDevice9::SetStreamSource";
    if (streamNumber != 0) {
        reportDiagnostic(Diagnostic::D3D9_STREAM_NUMBER, method, "%u", streamNumber);
        return D3DERR_INVALIDCALL;
    }
    // The stride matters only with a buffer, so SetStreamSource(0, nullptr, 0, 0) is accepted and
    // unbinds the stream.
    if (streamData != nullptr && stride != kColorVertexStride) {
        reportDiagnostic(Diagnostic::D3D9_STREAM_STRIDE, method, "%u", stride);
        return D3DERR_INVALIDCALL;
    }
    // The offset is checked even when unbinding. It need not be a multiple of the stride: 20
    // passes, although a vertex takes 16 bytes, while 6 is refused.
    if (offsetInBytes % 4 != 0) {
        reportDiagnostic(Diagnostic::D3D9_STREAM_OFFSET, method, "%u", offsetInBytes);
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData,
                                UINT offsetInBytes, UINT stride) {
    return recorder_.call("SetStreamSource",
                          std::tie(streamNumber, streamData, offsetInBytes, stride),
                          [&]() -> HRESULT {
                              // A refused call returns before anything is touched, so the earlier
                              // binding stays in force.
                              const HRESULT valid = validateStreamSource(streamNumber, streamData,
                                                                         offsetInBytes, stride);
                              if (FAILED(valid)) {
                                  return valid;
                              }
                              // Only this device's buffers exist in the process.
                              VertexBuffer* buffer = static_cast<VertexBuffer*>(streamData);
                              // The new buffer gains its reference before the old one loses its
                              // own. When the same buffer is bound again and the stream holds its
                              // last reference, the opposite order would destroy it just before it
                              // is stored.
                              if (buffer != nullptr) {
                                  buffer->AddRef();
                              }
                              if (stream_ != nullptr) {
                                  stream_->Release();
                              }
                              stream_ = buffer;
                              // Unbinding also clears offset and stride, so (0, nullptr, 32, 16)
                              // stores 0 and 0, not the values passed in.
                              streamOffset_ = buffer != nullptr ? offsetInBytes : 0;
                              streamStride_ = buffer != nullptr ? stride : 0;
                              return D3D_OK;
                          });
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
    // There is one swap chain with one back buffer, so index 0 is the only valid one for both.
    // *surface is already null when this refuses.
    if (swapChain != 0 || backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO) {
        reportDiagnostic(Diagnostic::D3D9_BACK_BUFFER_INDEX, method);
        return D3DERR_INVALIDCALL;
    }
    // The caller gets a reference of its own and must release it. After a Reset that surface is no
    // longer the device's back buffer.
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
    // Both sides must lie between 1 and raster::kMaxTargetSide, the same limits choosePresentation
    // sets for back buffers.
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
    // The loss is tested before either surface is looked at, so a lost device gives the same
    // answer whatever the arguments are.
    if (!operational()) {
        reportDiagnostic(Diagnostic::D3D9_DEVICE_LOST, method);
        return D3DERR_DEVICELOST;
    }
    // Compared by pointer: this refuses null, off-screen surfaces, and a back buffer still held
    // from before a Reset.
    if (renderTarget != backBuffer_) {
        reportDiagnostic(Diagnostic::D3D9_READ_BACK_SOURCE, method);
        return D3DERR_INVALIDCALL;
    }
    Surface* dest = static_cast<Surface*>(destSurface);
    // The pool test also rules out the back buffer as its own destination, since it is created in
    // D3DPOOL_DEFAULT. The copy below therefore has two distinct surfaces.
    if (dest == nullptr || dest->pool() != D3DPOOL_SYSTEMMEM) {
        reportDiagnostic(Diagnostic::D3D9_READ_BACK_DESTINATION, method);
        return D3DERR_INVALIDCALL;
    }
    if (dest->width() != width_ || dest->height() != height_) {
        reportDiagnostic(Diagnostic::D3D9_READ_BACK_SIZE, method, "%ux%u for %ux%u", dest->width(),
                         dest->height(), width_, height_);
        return D3DERR_INVALIDCALL;
    }
    // A single copy of 4 bytes per pixel, 1228800 bytes for 640x480. It relies on equal sizes,
    // checked above, and on rows that follow each other without a gap in both surfaces.
    std::memcpy(dest->pixels(), backBuffer_->pixels(), (size_t)width_ * height_ * 4);
    return D3D_OK;
}

} // namespace d3d9

// Each call starts afresh: switching on zeroes the counts even if counting was already on, and
// switching off empties them. Read the counts before switching off.
void setCoverageCounting(IDirect3DDevice9* device, bool on) {
    if (device != nullptr) {
        d3d9::asDevice(device)->setCoverageCounting(on);
    }
}

// The result refers to the device's live counts, so it changes with later draws and must not be
// used after the device is gone. Copy it to compare two frames.
const std::vector<uint32_t>& coverageCounts(IDirect3DDevice9* device) {
    static const std::vector<uint32_t> none;
    return device != nullptr ? d3d9::asDevice(device)->coverage() : none;
}

// Takes effect with the next Target the device makes. While a fragment sink is set, target() still
// turns the depth and colour summaries off, whatever is asked here.
void setRasterOptions(IDirect3DDevice9* device, const raster::Options& options) {
    if (device != nullptr) {
        d3d9::asDevice(device)->setRasterOptions(options);
    }
}

// Returned by value, so unlike coverageCounts the result is unaffected by later draws.
std::vector<raster::ClipVertex> lastClipVertices(IDirect3DDevice9* device) {
    return device != nullptr ? d3d9::asDevice(device)->lastClipVertices()
                             : std::vector<raster::ClipVertex>();
}

} // namespace standin

namespace standin {

// Only setting a sink can fail, when the rasterizer has no fragment paths, and then any sink
// already set stays. Removing one with null succeeds either way. The device stores the bare
// pointer, so the sink must live until it is replaced or removed.
bool setFragmentSink(IDirect3DDevice9* device, raster::FragmentSink* sink) {
    if (sink != nullptr && !raster::kFragmentPaths) {
        reportDiagnostic(Diagnostic::D3D9_NO_FRAGMENT_PATHS, "setFragmentSink");
        return false;
    }
    if (device != nullptr) {
        d3d9::asDevice(device)->setFragmentSink(sink);
    }
    return true;
}

void setRecording(IDirect3DDevice9* device, bool on) {
    if (device != nullptr) {
        d3d9::asDevice(device)->recorder().setOn(on);
    }
}

const std::vector<RecordedCall>& recordedCalls(IDirect3DDevice9* device) {
    static const std::vector<RecordedCall> none;
    return device != nullptr ? d3d9::asDevice(device)->recorder().calls() : none;
}

void clearRecording(IDirect3DDevice9* device) {
    if (device != nullptr) {
        d3d9::asDevice(device)->recorder().clear();
    }
}

// Without a device the trace is an empty string, just as the other queries here give empty
// results.
std::string recordedTrace(IDirect3DDevice9* device) {
    return device != nullptr ? d3d9::asDevice(device)->recorder().trace() : std::string();
}

} // namespace standin
