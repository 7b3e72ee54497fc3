// Render states, transforms and the vertex format.
//
// Render states: every state d3d9.h declares has Direct3D 9's documented
// default. SetRenderState refuses (D3DERR_INVALIDCALL and a diagnostic)
// an unknown state and a value the device does not implement: D3DZB_USEW,
// D3DFILL_POINT, D3DSHADE_PHONG, alpha test, alpha blending, dithering, fog,
// stencil, scissor test, antialiased lines, D3DRS_CLIPPING FALSE and a colour
// write mask without red, green and blue. D3DRS_LIGHTING TRUE (the default)
// can be set but a draw with it is refused: this device has no lighting.
// The states that only act with lighting or blending (ambient, colour vertex,
// normalize normals, diffuse material source, blend factors) and
// D3DRS_MULTISAMPLEANTIALIAS (no multisampled target) are kept and returned
// by GetRenderState.
//
// Transforms: world, view and projection; others are refused. The vertex
// format: only D3DFVF_XYZ | D3DFVF_DIFFUSE.
#include "d3d9/device.h"
#include "d3d9/render_state_defaults.h"
#include "d3d9/render_state_rules.h"

#include <array>
#include <cstring>

namespace standin {
namespace d3d9 {

D3DMATRIX identityMatrix() {
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

void Device::setDefaultRenderStates() {
    for (const RenderStateDefault& entry : kRenderStateDefaults) {
        renderStates_[entry.state] = renderStateDefault(entry, hasDepth_);
    }
}

void Device::recordState(RecordedState* state) const {
    state->width = width_;
    state->height = height_;
    state->depth = hasDepth_;
    for (const RenderStateDefault& entry : kRenderStateDefaults) {
        if (renderStates_[entry.state] != renderStateDefault(entry, hasDepth_)) {
            state->renderStates.emplace_back((DWORD)entry.state, renderStates_[entry.state]);
        }
    }
    state->world = world_;
    state->view = view_;
    state->projection = projection_;
    state->fvf = fvf_;
    state->stride = streamStride_;
}

HRESULT Device::validateRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    const char* method = "IDirect3DDevice9::SetRenderState";
    if (!knownRenderState(state)) {
        reportDiagnostic(Diagnostic::D3D9_RENDER_STATE, method, "state %u", (unsigned)state);
        return D3DERR_INVALIDCALL;
    }
    Diagnostic why;
    if (refusedValue(state, value, &why)) {
        reportDiagnostic(why, method, "state %u value %u", (unsigned)state, (unsigned)value);
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    return recorder_.call("SetRenderState", std::tie(state, value), [&]() -> HRESULT {
        const HRESULT valid = validateRenderState(state, value);
        if (FAILED(valid)) {
            return valid;
        }
        renderStates_[state] = value;
        return D3D_OK;
    });
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    const char* method = "IDirect3DDevice9::GetRenderState";
    if (value == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method, "value");
        return D3DERR_INVALIDCALL;
    }
    if (!knownRenderState(state)) {
        reportDiagnostic(Diagnostic::D3D9_RENDER_STATE, method, "state %u", (unsigned)state);
        return D3DERR_INVALIDCALL;
    }
    *value = renderStates_[state];
    return D3D_OK;
}

// The matrix kept for `state`, or null (with the refusal reported) for a
// null matrix or a slot that is not implemented.
D3DMATRIX* Device::transformSlot(const char* method, D3DTRANSFORMSTATETYPE state,
                                 const D3DMATRIX* matrix) {
    if (matrix == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, method, "matrix");
        return nullptr;
    }
    // By number: D3DTS_WORLD is not a member of the enumeration in every
    // Direct3D 9 header (it is D3DTS_WORLDMATRIX(0)).
    switch ((DWORD)state) {
    case D3DTS_WORLD:
        return &world_;
    case D3DTS_VIEW:
        return &view_;
    case D3DTS_PROJECTION:
        return &projection_;
    default:
        reportDiagnostic(Diagnostic::D3D9_TRANSFORM_STATE, method, "%u", (unsigned)state);
        return nullptr;
    }
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    return recorder_.call("SetTransform", std::tie(state, matrix), [&]() -> HRESULT {
        D3DMATRIX* slot = transformSlot("IDirect3DDevice9::SetTransform", state, matrix);
        if (slot == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        *slot = *matrix;
        worldViewStale_ = worldViewStale_ || slot != &projection_;
        return D3D_OK;
    });
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    D3DMATRIX* slot = transformSlot("IDirect3DDevice9::GetTransform", state, matrix);
    if (slot == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *matrix = *slot;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    return recorder_.call("SetFVF", std::tie(fvf), [&]() -> HRESULT {
        if (!acceptsFvf(fvf)) {
            reportDiagnostic(Diagnostic::D3D9_FVF, "IDirect3DDevice9::SetFVF", "0x%lx",
                             (unsigned long)fvf);
            return D3DERR_INVALIDCALL;
        }
        fvf_ = fvf;
        return D3D_OK;
    });
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (fvf == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_NULL_POINTER, "IDirect3DDevice9::GetFVF",
                         "vertex format");
        return D3DERR_INVALIDCALL;
    }
    *fvf = fvf_;
    return D3D_OK;
}

} // namespace d3d9
} // namespace standin
