// DrawPrimitive: the checks of a draw, the fixed-function vertex transform
// (row vectors, single precision) and the hand-off of the clip-space
// vertices to the rasterizer with the render states in force.
//
// Refuses: a draw outside BeginScene/EndScene, primitives other than
// triangle lists, strips and fans, a count of 0, no vertex format or no
// vertex buffer on stream 0, D3DRS_LIGHTING TRUE, and a draw that would read
// past the end of its vertex buffer (it draws nothing). On a lost device a
// draw that passes the checks succeeds and draws nothing.
#include "d3d9/device.h"

#include <cstddef>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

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

// (Not for Windows: GCC there does not align the stack to 32 bytes for the
// AVX values this function keeps on it.)
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define STANDIN_TRANSFORM_AVX 1
// The transform of transformVertices for whole groups of eight vertices with
// AVX, lane i of each group its i-th vertex: every lane does the sums of one
// vertex in the same order, eye_c = ((x * m0c + y * m1c) + z * m2c) + m3c
// and clip_c = ((e0 * p0c + e1 * p1c) + e2 * p2c) + e3 * p3c. Returns how
// many vertices it transformed (the rest, fewer than eight, are left).
__attribute__((target("avx"))) size_t transformEightsAvx(const uint8_t* bytes, size_t count,
                                                         const D3DMATRIX& mv,
                                                         const D3DMATRIX& projection,
                                                         raster::ClipVertex* out) {
    __m256 m[4][4], p[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = _mm256_set1_ps(mv.m[r][c]);
            p[r][c] = _mm256_set1_ps(projection.m[r][c]);
        }
    }
    const size_t stride = kColorVertexStride;
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        // Row j: vertex k + j (x, y, z, colour) in the low half, k + j + 4 in
        // the high half; the halves are transposed side by side.
        __m256 row[4];
        for (int j = 0; j < 4; ++j) {
            const float* low = reinterpret_cast<const float*>(bytes + (k + j) * stride);
            const float* high = reinterpret_cast<const float*>(bytes + (k + j + 4) * stride);
            row[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)),
                                          _mm_loadu_ps(high), 1);
        }
        const __m256 xy01 = _mm256_unpacklo_ps(row[0], row[1]);
        const __m256 zc01 = _mm256_unpackhi_ps(row[0], row[1]);
        const __m256 xy23 = _mm256_unpacklo_ps(row[2], row[3]);
        const __m256 zc23 = _mm256_unpackhi_ps(row[2], row[3]);
        const __m256 x = _mm256_shuffle_ps(xy01, xy23, 0x44);
        const __m256 y = _mm256_shuffle_ps(xy01, xy23, 0xEE);
        const __m256 z = _mm256_shuffle_ps(zc01, zc23, 0x44);
        __m256 eye[4], clip[4];
        for (int c = 0; c < 4; ++c) {
            eye[c] = _mm256_add_ps(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, m[0][c]), _mm256_mul_ps(y, m[1][c])),
                              _mm256_mul_ps(z, m[2][c])),
                m[3][c]);
        }
        for (int c = 0; c < 4; ++c) {
            clip[c] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(eye[0], p[0][c]),
                                                                _mm256_mul_ps(eye[1], p[1][c])),
                                                  _mm256_mul_ps(eye[2], p[2][c])),
                                    _mm256_mul_ps(eye[3], p[3][c]));
        }
        // Back to x, y, z, w a vertex: k + j in the low half, k + j + 4 high.
        const __m256 xy01o = _mm256_unpacklo_ps(clip[0], clip[1]);
        const __m256 xy23o = _mm256_unpackhi_ps(clip[0], clip[1]);
        const __m256 zw01o = _mm256_unpacklo_ps(clip[2], clip[3]);
        const __m256 zw23o = _mm256_unpackhi_ps(clip[2], clip[3]);
        const __m256 vertex[4] = {
            _mm256_shuffle_ps(xy01o, zw01o, 0x44), _mm256_shuffle_ps(xy01o, zw01o, 0xEE),
            _mm256_shuffle_ps(xy23o, zw23o, 0x44), _mm256_shuffle_ps(xy23o, zw23o, 0xEE)};
        for (int j = 0; j < 4; ++j) {
            raster::ClipVertex& low = out[k + j];
            raster::ClipVertex& high = out[k + j + 4];
            _mm_storeu_ps(reinterpret_cast<float*>(&low), _mm256_castps256_ps128(vertex[j]));
            _mm_storeu_ps(reinterpret_cast<float*>(&high), _mm256_extractf128_ps(vertex[j], 1));
            std::memcpy(&low.color, bytes + (k + j) * stride + 12, sizeof(low.color));
            std::memcpy(&high.color, bytes + (k + j + 4) * stride + 12, sizeof(high.color));
        }
    }
    return k;
}

// The processor is asked once; the options decide whether its AVX is used.
bool transformAvxAllowed(raster::Kernels kernels) {
    static const bool present = __builtin_cpu_supports("avx");
    return present && kernels == raster::Kernels::kBest;
}
#else
#define STANDIN_TRANSFORM_AVX 0
#endif

} // namespace

HRESULT Device::validateDraw(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount,
                             uint64_t* vertexCount, uint64_t* firstByte) const {
    const char* method = "IDirect3DDevice9::DrawPrimitive";
    if (!inScene_) {
        reportDiagnostic(Diagnostic::D3D9_DRAW_OUTSIDE_SCENE, method);
        return D3DERR_INVALIDCALL;
    }
    switch (type) {
    case D3DPT_TRIANGLELIST:
        *vertexCount = 3 * (uint64_t)primitiveCount;
        break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        *vertexCount = (uint64_t)primitiveCount + 2;
        break;
    default:
        reportDiagnostic(Diagnostic::D3D9_PRIMITIVE_TYPE, method, "%d", (int)type);
        return D3DERR_INVALIDCALL;
    }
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

void Device::transformVertices(const uint8_t* bytes, size_t vertexCount) {
    // Fixed-function transform: eye = v * (world * view), clip = eye * projection,
    // with row vectors, in single precision. The four columns are computed
    // side by side (one lane each): every lane does the scalar sums in the
    // same order, eye = ((x * m0 + y * m1) + z * m2) + m3 and
    // clip = ((e0 * p0 + e1 * p1) + e2 * p2) + e3 * p3, so the results are
    // those of one column at a time.
    typedef float Row __attribute__((vector_size(16)));
    if (worldViewStale_) {
        worldView_ = multiply(world_, view_);
        worldViewStale_ = false;
    }
    const D3DMATRIX& mv = worldView_;
    Row m[4], p[4];
    for (int r = 0; r < 4; ++r) {
        std::memcpy(&m[r], mv.m[r], sizeof(Row));
        std::memcpy(&p[r], projection_.m[r], sizeof(Row));
    }
    if (clipVertices_.size() < vertexCount) {
        clipVertices_.resize(vertexCount);
    }
    clipVertexCount_ = vertexCount;
    raster::ClipVertex* out = clipVertices_.data();
    static_assert(kColorVertexStride == sizeof(Row), "a vertex is x, y, z and its colour");
    static_assert(offsetof(raster::ClipVertex, x) == 0 && offsetof(raster::ClipVertex, w) == 12,
                  "x, y, z, w side by side at the start");
    size_t k = 0;
#if STANDIN_TRANSFORM_AVX
    if (transformAvxAllowed(rasterOptions_.kernels)) {
        k = transformEightsAvx(bytes, vertexCount, mv, projection_, out);
    }
#endif
    for (; k < vertexCount; ++k) {
        // x, y, z and the colour's bits, loaded at once.
        Row in;
        std::memcpy(&in, bytes + k * kColorVertexStride, sizeof(in));
        const Row x = __builtin_shufflevector(in, in, 0, 0, 0, 0);
        const Row y = __builtin_shufflevector(in, in, 1, 1, 1, 1);
        const Row z = __builtin_shufflevector(in, in, 2, 2, 2, 2);
        const Row eye = x * m[0] + y * m[1] + z * m[2] + m[3];
        const Row clip = eye[0] * p[0] + eye[1] * p[1] + eye[2] * p[2] + eye[3] * p[3];
        raster::ClipVertex& v = out[k];
        std::memcpy(&v, &clip, sizeof(clip)); // x, y, z, w
        std::memcpy(&v.color, bytes + k * kColorVertexStride + 12, sizeof(v.color));
    }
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
            transformVertices(bytes, (size_t)vertexCount);
            raster::Counts counts;
            pipeline_.draw(target(), rasterState(), clipVertices_.data(), (size_t)vertexCount, type,
                           primitiveCount, &counts);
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
