// The lost device: TestCooperativeLevel, Reset, and standin.h's hooks that
// lose a device and make it resettable.
//
// A device is operational, lost (it cannot be reset yet) or lost and
// resettable. While it is not operational, Present returns D3DERR_DEVICELOST
// and shows nothing, GetRenderTargetData returns D3DERR_DEVICELOST, and Clear
// and DrawPrimitive succeed (after their usual checks) and draw nothing; the
// state calls (render states, transforms, vertex format, stream), scenes,
// vertex buffers and their locks work as on an operational device.
//
// Reset rebuilds the swap chain from its presentation parameters (checked
// as CreateDevice checks them, and written back the same way): a new black
// back buffer and depth buffer. Every render state returns to its default as
// at creation, the transforms to the identity, the vertex format to none and
// stream 0 to no buffer, and an open scene is closed. Managed vertex buffers
// survive with their contents.
//
// Refuses: Reset while the device is lost and not yet resettable
// (D3DERR_DEVICELOST), while a D3DPOOL_DEFAULT vertex buffer of the device is
// alive (bound to the stream or not) or a reference to the back buffer from
// GetBackBuffer is held, and with presentation parameters CreateDevice would
// refuse (D3DERR_INVALIDCALL). A refused Reset leaves the device needing a
// reset: nothing is drawn or shown until a Reset succeeds. (Direct3D 9 calls
// that state lost; nothing keeps it lost here, so TestCooperativeLevel
// answers D3DERR_DEVICENOTRESET at once.)
#include "d3d9/device.h"

namespace standin {
namespace d3d9 {

HRESULT Device::TestCooperativeLevel() {
    return recorder_.call("TestCooperativeLevel", std::tie(), [&]() -> HRESULT {
        switch (level_) {
        case CooperativeLevel::lost:
            return D3DERR_DEVICELOST;
        case CooperativeLevel::notReset:
            return D3DERR_DEVICENOTRESET;
        default:
            return D3D_OK;
        }
    });
}

HRESULT Device::validateReset(D3DPRESENT_PARAMETERS* pp, SwapChain* chain) {
    const char* method = "IDirect3DDevice9::Reset";
    if (level_ == CooperativeLevel::lost) {
        reportDiagnostic(Diagnostic::D3D9_RESET_WHILE_LOST, method);
        return D3DERR_DEVICELOST;
    }
    // Whatever refuses the reset, the device then needs one.
    level_ = CooperativeLevel::notReset;
    if (pp == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method, "presentation parameters");
        return D3DERR_INVALIDCALL;
    }
    if (*defaultPoolBuffers_ != 0) {
        reportDiagnostic(Diagnostic::D3D9_RESET_DEFAULT_POOL, method, "%u vertex buffers",
                         *defaultPoolBuffers_);
        return D3DERR_INVALIDCALL;
    }
    if (backBuffer_->references() > 1) {
        reportDiagnostic(Diagnostic::D3D9_RESET_BACK_BUFFER_HELD, method, "%lu references",
                         (unsigned long)(backBuffer_->references() - 1));
        return D3DERR_INVALIDCALL;
    }
    // The parameters are checked (and written back) as CreateDevice does.
    return choosePresentation(method, pp, focusWindow_, chain);
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pp) {
    return recorder_.call("Reset", std::tie(pp), [&]() -> HRESULT {
        SwapChain chain;
        const HRESULT valid = validateReset(pp, &chain);
        if (FAILED(valid)) {
            return valid;
        }
        createSwapChain(chain);
        setDefaultRenderStates();
        world_ = view_ = projection_ = identityMatrix();
        worldViewStale_ = true;
        fvf_ = 0;
        if (stream_ != nullptr) {
            stream_->Release();
            stream_ = nullptr;
        }
        streamOffset_ = 0;
        streamStride_ = 0;
        inScene_ = false;
        level_ = CooperativeLevel::operational;
        return D3D_OK;
    });
}

} // namespace d3d9

void loseDevice(IDirect3DDevice9* device) {
    if (device != nullptr) {
        d3d9::asDevice(device)->lose();
    }
}

void allowDeviceReset(IDirect3DDevice9* device) {
    if (device != nullptr) {
        d3d9::asDevice(device)->allowReset();
    }
}

} // namespace standin
