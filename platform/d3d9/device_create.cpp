// The Direct3D object: Direct3DCreate9 and CreateDevice, which checks the
// presentation parameters and fills in what it chose (the back buffer's size
// from the window's client area when 0, its format and count).
//
// Refuses: SDK versions other than D3D_SDK_VERSION, adapters other than 0,
// device types other than HAL, vertex processing other than software,
// behaviour flags other than D3DCREATE_FPU_PRESERVE, a missing or destroyed
// device window, full screen, multisampling, back buffers other than one
// X8R8G8B8, unknown swap effects, depth buffers other than D16, presentation
// flags, refresh rates, intervals other than default, one and immediate, and
// back buffers empty or larger than 16384. setRefuseDeviceCreation makes
// every CreateDevice fail as a machine without a usable adapter would.
// IDirect3DDevice9::Reset checks its presentation parameters through the
// same choosePresentation.
#include "d3d9/device.h"

#include "win32/window_host.h"

#include <algorithm>

namespace standin {
namespace d3d9 {

namespace {

// One switch for the whole process, which CreateDevice alone reads. Existing devices keep working,
// and their Reset is unaffected because choosePresentation does not look at it.
bool gRefuseDeviceCreation = false;

} // namespace

// The checks run first and the writes to pp and chosen come last, which is what keeps a refused
// structure unchanged. A new check belongs above those writes.
HRESULT choosePresentation(const char* method, D3DPRESENT_PARAMETERS* pp, HWND focusWindow,
                           SwapChain* chosen) {
    // Only a null device window falls back to the focus window. A destroyed one is refused even if
    // the focus window is alive.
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
    // D3DFMT_UNKNOWN leaves the choice to the device, and pp then reports X8R8G8B8.
    if (pp->BackBufferFormat != D3DFMT_X8R8G8B8 && pp->BackBufferFormat != D3DFMT_UNKNOWN) {
        reportDiagnostic(Diagnostic::D3D9_BACK_BUFFER_FORMAT, method, "%d",
                         (int)pp->BackBufferFormat);
        return D3DERR_INVALIDCALL;
    }
    // Counts 0 and 1 both mean one back buffer, and 0 is written back as 1.
    if (pp->BackBufferCount > 1) {
        reportDiagnostic(Diagnostic::D3D9_BACK_BUFFER_COUNT, method, "%u", pp->BackBufferCount);
        return D3DERR_INVALIDCALL;
    }
    // None of the three effects has the value 0, so a structure that was only zeroed is refused
    // here until the caller picks one.
    if (pp->SwapEffect != D3DSWAPEFFECT_DISCARD && pp->SwapEffect != D3DSWAPEFFECT_FLIP &&
        pp->SwapEffect != D3DSWAPEFFECT_COPY) {
        reportDiagnostic(Diagnostic::D3D9_SWAP_EFFECT, method, "%d", (int)pp->SwapEffect);
        return D3DERR_INVALIDCALL;
    }
    // The format is ignored while EnableAutoDepthStencil is off, so callers without a depth buffer
    // need not fill it in.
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
    // Each missing side is filled on its own: 800x0 on a window with a 640x480 client area becomes
    // 800x480. As the result goes back into pp, a later Reset with the same structure asks for
    // that fixed size and no longer follows the window.
    if (width == 0 || height == 0) {
        RECT client{};
        if (!GetClientRect(window, &client)) {
            reportDiagnostic(Diagnostic::D3D9_CLIENT_AREA, method);
            return D3DERR_INVALIDCALL;
        }
        if (width == 0) {
            // The clamp comes before the cast, because a negative extent turned into UINT would
            // become a huge width. It becomes 0 instead and is refused below.
            width = (UINT)std::max<LONG>(client.right - client.left, 0);
        }
        if (height == 0) {
            height = (UINT)std::max<LONG>(client.bottom - client.top, 0);
        }
    }
    // Tested after the client area has been filled in, so a window with an empty client area is
    // refused here just like an oversized request.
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
    chosen->window = window;
    chosen->width = width;
    chosen->height = height;
    // EnableAutoDepthStencil is a BOOL, so the comparison makes any nonzero value true.
    chosen->depth = pp->EnableAutoDepthStencil != FALSE;
    // The interval is passed on as given: the default is not turned into D3DPRESENT_INTERVAL_ONE
    // here.
    chosen->interval = pp->PresentationInterval;
    return D3D_OK;
}

ULONG Direct3D9::Release() {
    if (refCount_ == 0) {
        reportDiagnostic(Diagnostic::D3D9_NO_REFERENCES_LEFT, "IDirect3D9::Release");
        return 0;
    }
    // Devices hold references too, so the count reaches zero only after the application and every
    // device have let go. It is copied to a local because the member is gone after delete this.
    const ULONG count = --refCount_;
    if (count == 0) {
        delete this;
    }
    return count;
}

HRESULT Direct3D9::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                DWORD behaviorFlags, D3DPRESENT_PARAMETERS* pp,
                                IDirect3DDevice9** returned) {
    const char* method = "IDirect3D9::CreateDevice";
    // Both pointers are tested before *returned is cleared. Every later refusal thus leaves the
    // caller with a null device.
    if (returned == nullptr || pp == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method,
                         "presentation parameters or device");
        return D3DERR_INVALIDCALL;
    }
    *returned = nullptr;
    // This comes before the argument checks, so while the switch is on even a call with wrong
    // arguments gets D3DERR_NOTAVAILABLE.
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
    // Isolates the three vertex processing bits so that they can be compared as a whole. Exactly
    // the software bit must be set: none of them is refused, and so is software combined with
    // hardware.
    const DWORD processing =
        behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                         D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING) {
        reportDiagnostic(Diagnostic::D3D9_VERTEX_PROCESSING, method, "0x%lx",
                         (unsigned long)behaviorFlags);
        return D3DERR_INVALIDCALL;
    }
    // The software bit is known to be set by now, so D3DCREATE_FPU_PRESERVE is the one flag that
    // may accompany it. For example 0x22 passes, while 0x24, which asks for multithreading, is
    // refused.
    if ((behaviorFlags & ~(DWORD)(D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE)) !=
        0) {
        reportDiagnostic(Diagnostic::D3D9_BEHAVIOR_FLAGS, method, "0x%lx",
                         (unsigned long)behaviorFlags);
        return D3DERR_INVALIDCALL;
    }
    SwapChain chain;
    // chain is filled in only on success, so the error must be returned before a device is built
    // from it.
    const HRESULT hr = choosePresentation(method, pp, focusWindow, &chain);
    if (FAILED(hr)) {
        return hr;
    }
    *returned = new Device(this, focusWindow, chain);
    return D3D_OK;
}

} // namespace d3d9

// The setting stays until it is called again with false, so a test that turns it on has to turn it
// off for those that follow.
void setRefuseDeviceCreation(bool refuse) {
    d3d9::gRefuseDeviceCreation = refuse;
}

IDirect3D9* createDirect3D9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        reportDiagnostic(Diagnostic::D3D9_SDK_VERSION, "Direct3DCreate9", "%u", sdkVersion);
        return nullptr;
    }
    return new d3d9::Direct3D9();
}

} // namespace standin

#if !defined(_WIN32)
// Windows has its own, d3d9.dll's: a Windows build makes the stand-in's
// by name (standin::createDirect3D9).
IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
    return standin::createDirect3D9(sdkVersion);
}
#endif
