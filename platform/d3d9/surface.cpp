// X8R8G8B8 surfaces: the back buffer and off-screen plain surfaces.
#include "d3d9/objects.h"

namespace standin {
namespace d3d9 {

// Every pixel starts as 0xFF000000, black with the top byte set. Rows are packed without padding,
// and widening to size_t first keeps the product out of 32-bit arithmetic.
Surface::Surface(UINT width, UINT height, DWORD usage, D3DPOOL pool)
    : width_(width), height_(height), usage_(usage), pool_(pool),
      pixels_((size_t)width * height, 0xFF000000u) {}

ULONG Surface::AddRef() {
    return ++refCount_;
}

ULONG Surface::Release() {
    // Without this check, decrementing an unsigned zero would wrap to a huge count.
    if (refCount_ == 0) {
        reportDiagnostic(Diagnostic::D3D9_NO_REFERENCES_LEFT, "IDirect3DSurface9::Release");
        return 0;
    }
    // The count is copied out because refCount_ no longer exists once the object has deleted
    // itself.
    const ULONG count = --refCount_;
    if (count == 0) {
        delete this;
    }
    return count;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (desc == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, "IDirect3DSurface9::GetDesc",
                         "description");
        return D3DERR_INVALIDCALL;
    }
    desc->Format = D3DFMT_X8R8G8B8;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = width_;
    desc->Height = height_;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    const char* method = "IDirect3DSurface9::LockRect";
    if (lockedRect == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method, "locked rectangle");
        return D3DERR_INVALIDCALL;
    }
    // Cleared before the remaining checks, so a refused lock leaves a null pointer and zero pitch.
    lockedRect->pBits = nullptr;
    lockedRect->Pitch = 0;
    if (isRenderTarget()) {
        // A back buffer is lockable only when created lockable, which this
        // device does not offer: read it with GetRenderTargetData.
        reportDiagnostic(Diagnostic::D3D9_BACK_BUFFER_LOCK, method);
        return D3DERR_INVALIDCALL;
    }
    if ((flags & ~(DWORD)(D3DLOCK_READONLY | D3DLOCK_DISCARD)) != 0) {
        reportDiagnostic(Diagnostic::D3D9_LOCK_FLAGS, method, "0x%lx", (unsigned long)flags);
        return D3DERR_INVALIDCALL;
    }
    // One lock at a time, unlike VertexBuffer, which counts nested locks.
    if (locked_) {
        reportDiagnostic(Diagnostic::D3D9_ALREADY_LOCKED, method);
        return D3DERR_INVALIDCALL;
    }
    LONG left = 0, top = 0;
    if (rect != nullptr) {
        // Right and bottom are exclusive, so width 64 accepts right = 64; empty rectangles are
        // refused. Once the first four tests pass, right and bottom are positive and the casts to
        // UINT keep their values.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || (UINT)rect->right > width_ ||
            (UINT)rect->bottom > height_) {
            reportDiagnostic(Diagnostic::D3D9_LOCK_RECT, method);
            return D3DERR_INVALIDCALL;
        }
        left = rect->left;
        top = rect->top;
    }
    locked_ = true;
    // The pitch spans a full surface row even for a sub-rectangle. With width 64, left 3 and top
    // 2, the pitch is 256 and pBits points at pixel 2 * 64 + 3 = 131.
    lockedRect->Pitch = (INT)(width_ * sizeof(uint32_t));
    lockedRect->pBits = pixels_.data() + (size_t)top * width_ + (size_t)left;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (!locked_) {
        reportDiagnostic(Diagnostic::D3D9_NOT_LOCKED, "IDirect3DSurface9::UnlockRect");
        return D3DERR_INVALIDCALL;
    }
    // Nothing is copied back, since LockRect handed out the address of pixels_ itself.
    locked_ = false;
    return D3D_OK;
}

} // namespace d3d9
} // namespace standin
