// DrawPrimitive: the checks of a draw, the fixed-function vertex transform
// (row vectors, single precision; world * view kept from draw to draw, the
// vertices done by the rasterizer's Pipeline::transform) and the hand-off of
// the clip-space vertices to the rasterizer with the render states in force.
//
// Refuses: a draw outside BeginScene/EndScene, primitives other than
// triangle lists, strips and fans, a count of 0, no vertex format or no
// vertex buffer on stream 0, D3DRS_LIGHTING TRUE, and a draw that would read
// past the end of its vertex buffer (it draws nothing). On a lost device a
// draw that passes the checks succeeds and draws nothing.
#include "d3d9/device.h"

#include <cstddef>

namespace standin {
namespace d3d9 {

namespace {

// a * b in single precision, each element summed in index order.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                          a.m[r][3] * b.m[3][c];
        }
    }
    return out;
}

} // namespace

HRESULT Device::validateDraw(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount,
                             uint64_t* vertexCount, uint64_t* firstByte) const {
    const char* method = "IDirect3DDevice9::DrawPrimitive";
    if (!inScene_) {
        reportDiagnostic(Diagnostic::D3D9_DRAW_OUTSIDE_SCENE, method);
        return D3DERR_INVALIDCALL;
    }
    if (verticesOfDraw(type, 1) == 0) {
        reportDiagnostic(Diagnostic::D3D9_PRIMITIVE_TYPE, method, "%d", (int)type);
        return D3DERR_INVALIDCALL;
    }
    *vertexCount = verticesOfDraw(type, primitiveCount);
    if (primitiveCount == 0) {
        reportDiagnostic(Diagnostic::D3D9_PRIMITIVE_COUNT_ZERO, method);
        return D3DERR_INVALIDCALL;
    }
    if (fvf_ != kColorVertexFvf) {
        reportDiagnostic(Diagnostic::D3D9_DRAW_NO_FVF, method);
        return D3DERR_INVALIDCALL;
    }
    if (stream_ == nullptr) {
        reportDiagnostic(Diagnostic::D3D9_DRAW_NO_STREAM, method);
        return D3DERR_INVALIDCALL;
    }
    if (renderStates_[D3DRS_LIGHTING] != FALSE) {
        reportDiagnostic(Diagnostic::D3D9_DRAW_LIGHTING, method);
        return D3DERR_INVALIDCALL;
    }
    // All in 64 bits: start + count never wraps.
    *firstByte = (uint64_t)streamOffset_ + (uint64_t)startVertex * streamStride_;
    const uint64_t byteCount = *vertexCount * streamStride_;
    if (*firstByte + byteCount > stream_->length()) {
        reportDiagnostic(Diagnostic::D3D9_DRAW_PAST_BUFFER, method, "bytes %llu to %llu of %u",
                         (unsigned long long)*firstByte,
                         (unsigned long long)(*firstByte + byteCount), stream_->length());
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

raster::TransformedDraw Device::transformVertices(const raster::Target& target,
                                                  const uint8_t* bytes, size_t vertexCount) {
    if (worldViewStale_) {
        worldView_ = multiply(world_, view_);
        worldViewStale_ = false;
    }
    if (clipVertices_.size() < vertexCount) {
        clipVertices_.resize(vertexCount);
    }
    clipVertexCount_ = vertexCount;
    static_assert(kColorVertexStride == 16, "a vertex is x, y, z and its colour");
    return pipeline_.transform(target, bytes, vertexCount, worldView_, projection_,
                               clipVertices_.data());
}

raster::State Device::rasterState() const {
    raster::State state;
    state.depthTest = hasDepth_ && renderStates_[D3DRS_ZENABLE] == D3DZB_TRUE;
    state.depthWrite = renderStates_[D3DRS_ZWRITEENABLE] != FALSE;
    state.depthFunc = (D3DCMPFUNC)renderStates_[D3DRS_ZFUNC];
    state.flatShading = renderStates_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    state.wireframe = renderStates_[D3DRS_FILLMODE] == D3DFILL_WIREFRAME;
    state.lastPixel = renderStates_[D3DRS_LASTPIXEL] != FALSE;
    state.cullMode = (D3DCULL)renderStates_[D3DRS_CULLMODE];
    return state;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    return recorder_.call(
        "DrawPrimitive", std::tie(type, startVertex, primitiveCount),
        [&](RecordedDraw* record) -> HRESULT {
            if (record != nullptr) {
                record->primitiveType = type;
                record->startVertex = startVertex;
                record->primitiveCount = primitiveCount;
                record->cullMode = renderStates_[D3DRS_CULLMODE];
                record->fillMode = renderStates_[D3DRS_FILLMODE];
                record->shadeMode = renderStates_[D3DRS_SHADEMODE];
                record->zEnable = renderStates_[D3DRS_ZENABLE];
                record->fvf = fvf_;
                record->stride = streamStride_;
                record->bufferLength = stream_ != nullptr ? stream_->length() : 0;
            }
            uint64_t vertexCount = 0, firstByte = 0;
            const HRESULT valid =
                validateDraw(type, startVertex, primitiveCount, &vertexCount, &firstByte);
            if (FAILED(valid)) {
                return valid;
            }
            const uint8_t* bytes = stream_->bytes() + firstByte;
            if (record != nullptr) {
                record->vertexBytes.assign(bytes, bytes + vertexCount * streamStride_);
            }
            if (!operational()) {
                return D3D_OK; // a lost device draws nothing
            }
            const raster::Target drawTarget = target();
            const raster::TransformedDraw vertices =
                transformVertices(drawTarget, bytes, (size_t)vertexCount);
            raster::Counts counts;
            pipeline_.draw(drawTarget, rasterState(), vertices, type, primitiveCount, &counts);
            if (record != nullptr) {
                record->trianglesCulled = counts.culled;
                record->trianglesClipped = counts.clipped;
                record->trianglesDrawn = counts.drawn;
            }
            return D3D_OK;
        });
}

} // namespace d3d9
} // namespace standin
