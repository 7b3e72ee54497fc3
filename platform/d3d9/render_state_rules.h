// The render states and values the stand-in device takes, and its one
// vertex format: the device refuses the rest (with a diagnostic), and the
// inspector's trace reader refuses a trace that asks for them, on every
// platform the inspector runs on (Windows' included: this file needs only
// a Direct3D 9 header, the stand-in's or the platform's).
#pragma once

#include "d3d9/render_state_defaults.h"
#include "diagnostics.h"

namespace standin {
namespace d3d9 {

// The one vertex format the device implements: position and colour, 16 bytes.
const DWORD kColorVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
const UINT kColorVertexStride = 16;

// Render states are kept by number; every declared state is below this.
const int kRenderStateSlots = 256;

// A state of kRenderStateDefaults.
bool knownRenderState(D3DRENDERSTATETYPE state);

// Whether a value of a known state is refused, and why (*why).
bool refusedValue(D3DRENDERSTATETYPE state, DWORD value, Diagnostic* why);

} // namespace d3d9
} // namespace standin
