#include "tools/harness/harness.h"

#include "app/app.h"
#include "gfx/device.h"

#ifndef _WIN32
#include "win32/window_host.h"
#endif

#include <cstring>

namespace harness {

HINSTANCE moduleInstance() {
#ifdef _WIN32
    return GetModuleHandleW(nullptr);
#else
    return nullptr;
#endif
}

void useHeadless(bool headless) {
#ifdef _WIN32
    (void)headless;
#else
    standin::setHeadless(headless);
#endif
}

Start startProgram(int showCommand, HWND* window, void (*setup)(HWND)) {
    HWND created = createMainWindow(moduleInstance());
    if (window != nullptr) {
        *window = created;
    }
    if (created == nullptr) {
        return Start::NoWindow;
    }
    ShowWindow(created, showCommand);
    (setup != nullptr ? setup : setupDevice)(created);
    if (device == nullptr) {
        releaseDevice();
        return Start::NoDevice;
    }
    setProjection(800, 600);
    return Start::Started;
}

bool readBackBuffer(IDirect3DDevice9* dev, Pixels* out) {
    *out = Pixels();
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    bool ok = false;
    if (SUCCEEDED(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) &&
        SUCCEEDED(backBuffer->GetDesc(&desc)) && desc.Format == D3DFMT_X8R8G8B8 &&
        SUCCEEDED(dev->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                   D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(dev->GetRenderTargetData(backBuffer, copy)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        out->width = desc.Width;
        out->height = desc.Height;
        out->argb.resize((size_t)desc.Width * desc.Height);
        for (UINT y = 0; y < desc.Height; y++) {
            std::memcpy(&out->argb[(size_t)y * desc.Width],
                        (const uint8_t*)locked.pBits + (size_t)y * locked.Pitch,
                        desc.Width * sizeof(uint32_t));
        }
        copy->UnlockRect();
        ok = true;
    }
    if (copy != nullptr) {
        copy->Release();
    }
    if (backBuffer != nullptr) {
        backBuffer->Release();
    }
    return ok;
}

} // namespace harness
