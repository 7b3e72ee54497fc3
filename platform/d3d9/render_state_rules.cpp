// Which render states and values the stand-in device takes (see
// render_state_rules.h), for the device and for readers of recorded state.
#include "d3d9/render_state_rules.h"

#include "d3d9/standin.h"

#include <array>
#include <cstdint>

namespace standin {
namespace d3d9 {

namespace {

// kRenderStateDefaults by state number: one look-up for every SetRenderState.
constexpr std::array<bool, kRenderStateSlots> kKnownStates = [] {
    std::array<bool, kRenderStateSlots> known{};
    for (const RenderStateDefault& entry : kRenderStateDefaults) {
        // Indexing by the state's number needs every listed state below kRenderStateSlots; since
        // this runs at compile time, a larger one stops the build.
        known[entry.state] = true;
    }
    return known;
}();

} // namespace

bool knownRenderState(D3DRENDERSTATETYPE state) {
    // The range test must come first, as it guards the array index. The unsigned cast makes a
    // negative number fail it too.
    return (uint32_t)state < (uint32_t)kRenderStateSlots && kKnownStates[state];
}

namespace {

// The states the device implements only off (FALSE), and why on is refused.
struct OffOnlyState {
    D3DRENDERSTATETYPE state;
    Diagnostic whenOn;
};
const OffOnlyState kOffOnlyStates[] = {
    {D3DRS_ALPHATESTENABLE, Diagnostic::D3D9_ALPHA_TEST},
    {D3DRS_ALPHABLENDENABLE, Diagnostic::D3D9_ALPHA_BLEND},
    {D3DRS_DITHERENABLE, Diagnostic::D3D9_DITHER},
    {D3DRS_FOGENABLE, Diagnostic::D3D9_FOG},
    {D3DRS_STENCILENABLE, Diagnostic::D3D9_STENCIL},
    {D3DRS_SCISSORTESTENABLE, Diagnostic::D3D9_SCISSOR_TEST},
    {D3DRS_ANTIALIASEDLINEENABLE, Diagnostic::D3D9_ANTIALIASED_LINES},
};

} // namespace

// Expects a state that knownRenderState accepts: an unknown one reaches the default case and comes
// back as not refused. *why is written even when the value is accepted, so it means something only
// on true.
bool refusedValue(D3DRENDERSTATETYPE state, DWORD value, Diagnostic* why) {
    Diagnostic code = Diagnostic::D3D9_RENDER_STATE_VALUE;
    bool refused = false;
    switch (state) {
    case D3DRS_ZENABLE:
        // W-buffering gets its own diagnostic; other bad values, such as 3, keep the general one.
        code = value == D3DZB_USEW ? Diagnostic::D3D9_W_BUFFER : code;
        refused = value != D3DZB_FALSE && value != D3DZB_TRUE;
        break;
    case D3DRS_FILLMODE:
        code = value == D3DFILL_POINT ? Diagnostic::D3D9_FILL_POINT : code;
        refused = value != D3DFILL_SOLID && value != D3DFILL_WIREFRAME;
        break;
    case D3DRS_SHADEMODE:
        code = value == D3DSHADE_PHONG ? Diagnostic::D3D9_SHADE_PHONG : code;
        refused = value != D3DSHADE_FLAT && value != D3DSHADE_GOURAUD;
        break;
    case D3DRS_CULLMODE:
        refused = value < D3DCULL_NONE || value > D3DCULL_CCW;
        break;
    case D3DRS_ZFUNC:
        refused = value < D3DCMP_NEVER || value > D3DCMP_ALWAYS;
        break;
    case D3DRS_CLIPPING:
        code = Diagnostic::D3D9_CLIPPING_OFF;
        refused = value == FALSE;
        break;
    case D3DRS_COLORWRITEENABLE:
        code = Diagnostic::D3D9_COLOR_WRITE_MASK;
        // Red, green and blue must all be written, while alpha may be either: 0x7 and 0xF pass,
        // 0xB lacks blue, and 0x17 exceeds 0xF.
        refused = (value & 0x7) != 0x7 || value > 0xF;
        break;
    default:
        // A known state with neither a case above nor a table entry, such as D3DRS_LIGHTING, takes
        // any value.
        for (const OffOnlyState& off : kOffOnlyStates) {
            if (off.state == state) {
                code = off.whenOn;
                // Any nonzero value counts as on, not just TRUE.
                refused = value != FALSE;
            }
        }
        break;
    }
    *why = code;
    return refused;
}

} // namespace d3d9

bool acceptsRenderState(DWORD state, DWORD value) {
    Diagnostic why;
    // The known-state test has to come first, because refusedValue lets unknown states through.
    // The reason is dropped.
    return d3d9::knownRenderState((D3DRENDERSTATETYPE)state) &&
           !d3d9::refusedValue((D3DRENDERSTATETYPE)state, value, &why);
}

bool acceptsFvf(DWORD fvf) {
    // An exact match, so 0 or any extra flag is turned down.
    return fvf == d3d9::kColorVertexFvf;
}

} // namespace standin
