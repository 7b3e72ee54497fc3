#include "gfx/device.h"

#include <cstring>

IDirect3D9* d3d = nullptr;
IDirect3DDevice9* device = nullptr;
D3DPRESENT_PARAMETERS savedPresentParameters;
bool deviceLost = false;

const RenderStateSetting initialRenderStates[kProgramRenderStates] = {
    {D3DRS_LIGHTING, FALSE},          {D3DRS_CULLMODE, D3DCULL_NONE},  {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_SHADEMODE, D3DSHADE_FLAT}, {D3DRS_FILLMODE, D3DFILL_SOLID},
};

// How long a frame waits while the device is lost and cannot be reset yet.
const DWORD kLostDevicePauseMs = 10;

void fillPresentParameters(D3DPRESENT_PARAMETERS* d3dpp, HWND window) {
    std::memset(d3dpp, 0, sizeof(*d3dpp));
    d3dpp->BackBufferWidth = 800;
    d3dpp->BackBufferHeight = 600;
    d3dpp->BackBufferFormat = D3DFMT_X8R8G8B8;
    d3dpp->BackBufferCount = 0;
    d3dpp->MultiSampleType = D3DMULTISAMPLE_NONE;
    d3dpp->MultiSampleQuality = 0;
    d3dpp->SwapEffect = D3DSWAPEFFECT_DISCARD;
    d3dpp->hDeviceWindow = window;
    d3dpp->Windowed = TRUE;
    d3dpp->EnableAutoDepthStencil = TRUE;
    d3dpp->AutoDepthStencilFormat = D3DFMT_D16;
    d3dpp->Flags = 0;
    d3dpp->FullScreen_RefreshRateInHz = 0;
    d3dpp->PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
}

void setInitialRenderStates() {
    for (int i = 0; i < kProgramRenderStates; i++) {
        device->SetRenderState(initialRenderStates[i].state, initialRenderStates[i].value);
    }
}

void setupDevice(HWND window) {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (d3d == nullptr) {
        return;
    }

    D3DPRESENT_PARAMETERS d3dpp;
    fillPresentParameters(&d3dpp, window);
    d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &d3dpp, &device);
    if (device == nullptr) {
        return;
    }
    savedPresentParameters = d3dpp;
    deviceLost = false;
    setInitialRenderStates();
}

void setProjection(int width, int height) {
    if (device == nullptr) {
        return;
    }
    // Both integers are exact in double; the quotient is rounded once. A zero
    // height gives infinity or NaN without a trap (exceptions stay masked).
    float aspect = (float)((double)width / (double)height);
    D3DXMATRIX matProjection;
    D3DXMatrixPerspectiveFovLH(&matProjection, 0.7853982f, aspect, 0.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &matProjection);
}

bool presentBackBuffer() {
    if (device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) {
        deviceLost = true;
    }
    return !deviceLost;
}

// Resets the device with the saved parameters. Reset returns every render
// state to its default and every transform to the identity, so the states
// and the projection in force are read from the device first and set again.
bool resetDevice() {
    DWORD values[kProgramRenderStates];
    for (int i = 0; i < kProgramRenderStates; i++) {
        values[i] = initialRenderStates[i].value;
        device->GetRenderState(initialRenderStates[i].state, &values[i]);
    }
    D3DMATRIX matProjection;
    device->GetTransform(D3DTS_PROJECTION, &matProjection);

    D3DPRESENT_PARAMETERS d3dpp = savedPresentParameters;
    if (FAILED(device->Reset(&d3dpp))) {
        return false;
    }
    for (int i = 0; i < kProgramRenderStates; i++) {
        device->SetRenderState(initialRenderStates[i].state, values[i]);
    }
    device->SetTransform(D3DTS_PROJECTION, &matProjection);
    return true;
}

bool deviceReady() {
    if (!deviceLost) {
        return true;
    }
    HRESULT hr = device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICENOTRESET && resetDevice()) {
        hr = D3D_OK;
    }
    if (hr != D3D_OK) {
        Sleep(kLostDevicePauseMs);
        return false;
    }
    deviceLost = false;
    return true;
}

void releaseDevice() {
    if (device != nullptr) {
        device->Release();
        device = nullptr;
    }
    if (d3d != nullptr) {
        d3d->Release();
        d3d = nullptr;
    }
    deviceLost = false;
}
