// The D3DX 9 matrix functions, in single precision from their published
// definitions: row vectors (a point transforms as v * M), left-handed.
//
// Every sum is formed left to right in the order the definitions write it,
// with one rounding per operation (the build turns off fused multiply-adds),
// so that the results stay within a unit in the last place of the DirectX
// runtime's. Degenerate inputs are not caught: they give what the formulas
// give (infinities and NaNs), and floating-point exceptions stay masked.
#include "d3dx9/d3dx9.h"

#include <cmath>
#include <cstring>

namespace {

D3DXVECTOR3 subtract(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z);
}

float dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Each component divided by the length; a zero vector gives NaNs.
// The unit vector along v; the zero vector stays zero, as the DirectX
// runtime's normalization leaves it (a view with no x axis then maps every
// point onto the line of sight instead of to NaN).
D3DXVECTOR3 normalize(const D3DXVECTOR3& v) {
    float length = std::sqrt(dot(v, v));
    if (length == 0.0f) {
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }
    return D3DXVECTOR3(v.x / length, v.y / length, v.z / length);
}

// Sine, cosine and tangent of a single-precision angle, rounded once to
// single precision: taken in double precision, whose error is far below
// half a unit in the last place of a float. (The C library's single-precision
// tangent is off by one unit for some angles, 0.5235988 among them.)
float sinOf(float angle) {
    return (float)std::sin((double)angle);
}
float cosOf(float angle) {
    return (float)std::cos((double)angle);
}
float tanOf(float angle) {
    return (float)std::tan((double)angle);
}

void setRows(D3DXMATRIX* out, const float (&values)[16]) {
    std::memcpy(out->m, values, sizeof(values));
}

} // namespace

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

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other) {
    D3DXMatrixMultiply(this, this, &other);
    return *this;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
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
    setRows(out, {1, 0, 0, 0, //
                  0, 1, 0, 0, //
                  0, 0, 1, 0, //
                  0, 0, 0, 1});
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    setRows(out, {1, 0, 0, 0, //
                  0, 1, 0, 0, //
                  0, 0, 1, 0, //
                  x, y, z, 1});
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    float c = cosOf(angle);
    float s = sinOf(angle);
    setRows(out, {1, 0, 0, 0,  //
                  0, c, s, 0,  //
                  0, -s, c, 0, //
                  0, 0, 0, 1});
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    float c = cosOf(angle);
    float s = sinOf(angle);
    setRows(out, {c, 0, -s, 0, //
                  0, 1, 0, 0,  //
                  s, 0, c, 0,  //
                  0, 0, 0, 1});
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    float c = cosOf(angle);
    float s = sinOf(angle);
    setRows(out, {c, s, 0, 0,  //
                  -s, c, 0, 0, //
                  0, 0, 1, 0,  //
                  0, 0, 0, 1});
    return out;
}

// out = a * b, each element the row of a times the column of b summed from
// the first term on. `out` may be `a` or `b`: the product is formed aside.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    float product[4][4];
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            product[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] +
                            a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
        }
    }
    std::memcpy(out->m, product, sizeof(product));
    return out;
}

// The view from `eye` toward `at`: the camera's axes as columns, the eye
// moved to the origin in the last row. zaxis = normalize(at - eye),
// xaxis = normalize(cross(up, zaxis)) and yaxis = cross(zaxis, xaxis). The y
// axis is formed as the cross product of zaxis with x before x is normalized,
// then normalized itself: the same vector, with the rounding the DirectX
// runtime's results show (cross(zaxis, xaxis) as written comes out one unit
// in the last place away for the program's default eye, and the -dot terms
// that cancel to nearly 0 then differ entirely).
D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye,
                                      const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    D3DXVECTOR3 zaxis = normalize(subtract(*at, *eye));
    D3DXVECTOR3 side = cross(*up, zaxis);
    D3DXVECTOR3 xaxis = normalize(side);
    D3DXVECTOR3 yaxis = normalize(cross(zaxis, side));
    setRows(out, {xaxis.x, yaxis.x, zaxis.x, 0, //
                  xaxis.y, yaxis.y, zaxis.y, 0, //
                  xaxis.z, yaxis.z, zaxis.z, 0, //
                  -dot(xaxis, *eye), -dot(yaxis, *eye), -dot(zaxis, *eye), 1});
    return out;
}

// The perspective projection with a vertical field of view fovY (radians):
// y scaled by cot(fovY / 2), x by that over the aspect ratio, z mapped from
// [zn, zf] to [0, 1] and w set to the view-space z. The x scale is taken as
// 1 / (aspect * tan(fovY / 2)) rather than the rounded y scale divided by the
// aspect: that is how the DirectX runtime's figures come out (1.81066012 for
// 800 x 600, where yScale / aspect would give 1.81066000).
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn,
                                              float zf) {
    float halfTan = tanOf(fovY / 2.0f);
    float yScale = 1.0f / halfTan;
    float xScale = 1.0f / (aspect * halfTan);
    float depth = zf - zn;
    setRows(out, {xScale, 0, 0, 0,     //
                  0, yScale, 0, 0,     //
                  0, 0, zf / depth, 1, //
                  0, 0, -zn * zf / depth, 0});
    return out;
}
