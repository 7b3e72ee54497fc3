// Tools and tests: the presentation parameters of a windowed device with an
// X8R8G8B8 back buffer of width x height (0 for the window's client size),
// an optional D16 depth buffer and no wait for the display's refresh.
#pragma once

#include "platform/platform.h"

#include <cstring>

inline D3DPRESENT_PARAMETERS windowedParameters(HWND window, UINT width, UINT height, bool depth) {
    D3DPRESENT_PARAMETERS pp;
    std::memset(&pp, 0, sizeof(pp));
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}
