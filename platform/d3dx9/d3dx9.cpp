// The stand-in's D3DX 9: D3DXMATRIX's members and the matrix functions, whose
// arithmetic is d3dx9_math.cpp's.
#include "d3dx9/d3dx9.h"

#include "d3dx9_math.h"

#include <cstring>

namespace {

// Adapts the D3DX calling convention to plain arrays: the matrix functions pass a matrix's m array
// to d3dxmath and return out, so a call can serve as an argument of another. Both product
// operators go through D3DXMatrixMultiply and so round alike. Pointers are dereferenced unchecked
// and must not be null.
d3dxmath::Vector3 vectorOf(const D3DXVECTOR3& v) {
    return {v.x, v.y, v.z};
}

} // namespace

// Reads 16 floats row by row: values[4] becomes _21.
D3DXMATRIX::D3DXMATRIX(const float* values) {
    std::memcpy(m, values, sizeof(m));
}

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23,
                       float f24, float f31, float f32, float f33, float f34, float f41, float f42,
                       float f43, float f44) {
    _11 = f11;
    _12 = f12;
    _13 = f13;
    _14 = f14;
    _21 = f21;
    _22 = f22;
    _23 = f23;
    _24 = f24;
    _31 = f31;
    _32 = f32;
    _33 = f33;
    _34 = f34;
    _41 = f41;
    _42 = f42;
    _43 = f43;
    _44 = f44;
}

// this is both factor and destination, which works because multiply forms the product aside.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other) {
    D3DXMatrixMultiply(this, this, &other);
    return *this;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
    // Left uninitialised; multiply writes all 16 elements.
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, this, &other);
    return product;
}

// The 64 bytes compared as they are, as the DirectX headers do: 0 and -0
// differ, and a NaN equals a NaN with the same bits.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const {
    return std::memcmp(m, other.m, sizeof(m)) == 0;
}

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* out) {
    d3dxmath::identity(out->m);
    return out;
}

// The offset fills the last row, _41 to _43.
D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    d3dxmath::translation(out->m, x, y, z);
    return out;
}

// Radians; a quarter turn takes +y to +z.
D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    d3dxmath::rotationX(out->m, angle);
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    d3dxmath::rotationY(out->m, angle);
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    d3dxmath::rotationZ(out->m, angle);
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    d3dxmath::multiply(out->m, a->m, b->m);
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye,
                                      const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    // If eye equals at, all three axes come out zero and every point maps to the origin.
    d3dxmath::lookAtLH(out->m, vectorOf(*eye), vectorOf(*at), vectorOf(*up));
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn,
                                              float zf) {
    // With zn 1 and zf 101, depth 1 maps to 0 and 101 to 1. Equal planes divide by zero.
    d3dxmath::perspectiveFovLH(out->m, fovY, aspect, zn, zf);
    return out;
}
