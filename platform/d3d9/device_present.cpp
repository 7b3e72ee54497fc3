// Present: hands the back buffer to the window host, which scales it onto
// the device window's client area (and waits for the display's refresh unless
// the presentation interval is immediate), with the rows' extents that
// changed since the last present where the colour summary knows them.
//
// Refuses: source and destination rectangles, a window override and a dirty
// region (each must be null), and a device window that cannot show the
// picture (destroyed). On a lost device (lost or waiting for Reset) it shows
// nothing and returns D3DERR_DEVICELOST.
#include "d3d9/device.h"

#include "win32/window_host.h"

namespace standin {
namespace d3d9 {

HRESULT Device::validatePresent(const RECT* sourceRect, const RECT* destRect,
                                HWND destWindowOverride, const RGNDATA* dirtyRegion) const {
    const char* method = "IDirect3DDevice9::Present";
    if (sourceRect != nullptr || destRect != nullptr || destWindowOverride != nullptr ||
        dirtyRegion != nullptr) {
        reportDiagnostic(Diagnostic::D3D9_PRESENT_ARGUMENTS, method);
        return D3DERR_INVALIDCALL;
    }
    if (!operational()) {
        reportDiagnostic(Diagnostic::D3D9_DEVICE_LOST, method);
        return D3DERR_DEVICELOST;
    }
    return D3D_OK;
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const RGNDATA* dirtyRegion) {
    const HRESULT hr = recorder_.call(
        "Present", std::tie(sourceRect, destRect, destWindowOverride, dirtyRegion),
        [&]() -> HRESULT {
            const char* method = "IDirect3DDevice9::Present";
            const HRESULT valid =
                validatePresent(sourceRect, destRect, destWindowOverride, dirtyRegion);
            if (FAILED(valid)) {
                return valid;
            }
            const bool wait = presentInterval_ != (UINT)D3DPRESENT_INTERVAL_IMMEDIATE;
            // What changed since the last present, where the colour summary
            // knows: the host may copy only that.
            const bool some =
                raster::takeChangedRows(&colorSummary_, &changedRows_, rasterOptions_.level);
            if (!presentToWindow(window_, backBuffer_->pixels(), (int)width_, (int)height_,
                                 (int)(width_ * sizeof(uint32_t)), wait,
                                 some ? changedRows_.data() : nullptr)) {
                colorSummary_.allChanged = true; // this image was not shown
                reportDiagnostic(Diagnostic::D3D9_PRESENT_WINDOW, method);
                return D3DERR_INVALIDCALL;
            }
            return D3D_OK;
        });
    // A frame's trace asked for (the browser page's Inspect) is handed over
    // here, before Present returns to the program.
    recorder_.framePresented();
    return hr;
}

} // namespace d3d9
} // namespace standin
