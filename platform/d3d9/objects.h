// Internal to the software device: the vertex buffer and surface objects and
// the recycled memory behind vertex buffers.
#pragma once

#include "d3d9/interfaces.h"
#include "diagnostics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace standin {
namespace d3d9 {

// A vertex buffer: reference counted, its bytes (zeroed at creation) in one
// block with the object itself, recycled through size-class free lists.
class VertexBuffer final : public VertexBufferInterface {
  public:
    // Creates a buffer of `length` bytes, or returns the error to report. A
    // D3DPOOL_DEFAULT buffer counts itself in `defaultPoolCount` while it
    // lives (the creating device's count: Reset needs them all released).
    static HRESULT create(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                          const std::shared_ptr<UINT>& defaultPoolCount, VertexBuffer** out);

    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    HRESULT WINAPI Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT WINAPI Unlock() override;
    HRESULT WINAPI GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    const uint8_t* bytes() const { return data_; }
    UINT length() const { return length_; }

  private:
    VertexBuffer(uint8_t* data, size_t blockSize, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                 std::shared_ptr<UINT> defaultPoolCount)
        : data_(data), blockSize_(blockSize), length_(length), usage_(usage), fvf_(fvf),
          pool_(pool), defaultPoolCount_(std::move(defaultPoolCount)) {
        if (defaultPoolCount_ != nullptr) {
            ++*defaultPoolCount_;
        }
    }
    ~VertexBuffer() override {
        if (defaultPoolCount_ != nullptr) {
            --*defaultPoolCount_;
        }
    }

    ULONG refCount_ = 1;
    uint8_t* data_;
    size_t blockSize_;
    UINT length_;
    DWORD usage_;
    DWORD fvf_;
    D3DPOOL pool_;
    std::shared_ptr<UINT> defaultPoolCount_; // null outside D3DPOOL_DEFAULT
    UINT lockCount_ = 0;
};

// An X8R8G8B8 surface: the back buffer (a render target, not lockable) or an
// off-screen plain surface in system memory.
class Surface final : public SurfaceInterface {
  public:
    Surface(UINT width, UINT height, DWORD usage, D3DPOOL pool);

    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    HRESULT WINAPI GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT WINAPI LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT WINAPI UnlockRect() override;

    uint32_t* pixels() { return pixels_.data(); }
    const uint32_t* pixels() const { return pixels_.data(); }
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    int pitchPixels() const { return (int)width_; }
    bool isRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    // References held, the device's own included (the back buffer: 1 when
    // only the device holds it).
    ULONG references() const { return refCount_; }
    D3DPOOL pool() const { return pool_; }

  private:
    ~Surface() override = default;

    ULONG refCount_ = 1;
    UINT width_;
    UINT height_;
    DWORD usage_;
    D3DPOOL pool_;
    bool locked_ = false;
    std::vector<uint32_t> pixels_;
};

} // namespace d3d9
} // namespace standin
