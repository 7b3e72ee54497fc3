// The render states the stand-in device knows, with Direct3D 9's documented
// defaults: the device starts from them, and a frame's trace lists the
// states that differ from them (on the stand-in and over the real device
// alike). D3DRS_ZENABLE's default depends on the depth buffer.
#pragma once

#ifdef _WIN32
#include <d3d9.h>
#else
#include "d3d9/d3d9.h"
#endif

#include <cstddef>

namespace standin {

struct RenderStateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

namespace render_state_values {
// D3DBLEND and D3DMCS values used only as defaults.
constexpr DWORD kBlendZero = 1;
constexpr DWORD kBlendOne = 2;
constexpr DWORD kMaterialColor1 = 1;
} // namespace render_state_values

// In the order of the states' numbers.
constexpr RenderStateDefault kRenderStateDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, render_state_values::kBlendOne},
    {D3DRS_DESTBLEND, render_state_values::kBlendZero},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, render_state_values::kMaterialColor1},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_COLORWRITEENABLE, 0x0000000F},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
};

constexpr bool renderStateDefaultsInOrder() {
    for (size_t i = 1; i < sizeof(kRenderStateDefaults) / sizeof(kRenderStateDefaults[0]); i++) {
        if (kRenderStateDefaults[i - 1].state >= kRenderStateDefaults[i].state) {
            return false;
        }
    }
    return true;
}
static_assert(renderStateDefaultsInOrder(),
              "a trace lists the states in the order of their numbers");

// A state's default on a device with (depth) or without a depth buffer.
constexpr DWORD renderStateDefault(const RenderStateDefault& entry, bool depth) {
    return entry.state == D3DRS_ZENABLE ? (DWORD)(depth ? D3DZB_TRUE : D3DZB_FALSE) : entry.value;
}

} // namespace standin
