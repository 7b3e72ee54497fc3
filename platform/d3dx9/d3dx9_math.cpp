// The D3DX 9 matrix functions' arithmetic, in single precision from their
// published definitions: row vectors (a point transforms as v * M),
// left-handed.
//
// Every sum is formed left to right in the order the definitions write it,
// with one rounding per operation (the build turns off fused multiply-adds),
// so that the results stay within a unit in the last place of the DirectX
// runtime's. Degenerate inputs are not caught: they give what the formulas
// give (infinities and NaNs), and floating-point exceptions stay masked.
#include "d3dx9_math.h"

#include <cmath>
#include <cstring>

namespace d3dxmath {

namespace {

Vector3 subtract(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The unit vector along v; the zero vector stays zero, as the DirectX
// runtime's normalization leaves it (a view with no x axis then maps every
// point onto the line of sight instead of to NaN).
Vector3 normalize(const Vector3& v) {
    float length = std::sqrt(dot(v, v));
    if (length == 0.0f) {
        return {0.0f, 0.0f, 0.0f};
    }
    return {v.x / length, v.y / length, v.z / length};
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

void setRows(Matrix out, const float (&values)[16]) {
    std::memcpy(out, values, sizeof(values));
}

} // namespace

void identity(Matrix out) {
    setRows(out, {1, 0, 0, 0, //
                  0, 1, 0, 0, //
                  0, 0, 1, 0, //
                  0, 0, 0, 1});
}

void translation(Matrix out, float x, float y, float z) {
    setRows(out, {1, 0, 0, 0, //
                  0, 1, 0, 0, //
                  0, 0, 1, 0, //
                  x, y, z, 1});
}

void rotationX(Matrix out, float angle) {
    float c = cosOf(angle);
    float s = sinOf(angle);
    setRows(out, {1, 0, 0, 0,  //
                  0, c, s, 0,  //
                  0, -s, c, 0, //
                  0, 0, 0, 1});
}

void rotationY(Matrix out, float angle) {
    float c = cosOf(angle);
    float s = sinOf(angle);
    setRows(out, {c, 0, -s, 0, //
                  0, 1, 0, 0,  //
                  s, 0, c, 0,  //
                  0, 0, 0, 1});
}

void rotationZ(Matrix out, float angle) {
    float c = cosOf(angle);
    float s = sinOf(angle);
    setRows(out, {c, s, 0, 0,  //
                  -s, c, 0, 0, //
                  0, 0, 1, 0,  //
                  0, 0, 0, 1});
}

// Each element the row of a times the column of b summed from the first
// term on. The product is formed aside, so out may be a or b.
void multiply(Matrix out, const Matrix a, const Matrix b) {
    float product[4][4];
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            product[i][j] =
                a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
        }
    }
    std::memcpy(out, product, sizeof(product));
}

// The view from `eye` toward `at`: the camera's axes as columns, the eye
// moved to the origin in the last row. zaxis = normalize(at - eye),
// xaxis = normalize(cross(up, zaxis)) and yaxis = cross(zaxis, xaxis). The y
// axis is formed as the cross product of zaxis with x before x is normalized,
// then normalized itself: the same vector, with the rounding the DirectX
// runtime's results show (cross(zaxis, xaxis) as written comes out one unit
// in the last place away for the program's default eye, and the -dot terms
// that cancel to nearly 0 then differ entirely).
void lookAtLH(Matrix out, const Vector3& eye, const Vector3& at, const Vector3& up) {
    Vector3 zaxis = normalize(subtract(at, eye));
    Vector3 side = cross(up, zaxis);
    Vector3 xaxis = normalize(side);
    Vector3 yaxis = normalize(cross(zaxis, side));
    setRows(out, {xaxis.x, yaxis.x, zaxis.x, 0, //
                  xaxis.y, yaxis.y, zaxis.y, 0, //
                  xaxis.z, yaxis.z, zaxis.z, 0, //
                  -dot(xaxis, eye), -dot(yaxis, eye), -dot(zaxis, eye), 1});
}

// The perspective projection with a vertical field of view fovY (radians):
// y scaled by cot(fovY / 2), x by that over the aspect ratio, z mapped from
// [zn, zf] to [0, 1] and w set to the view-space z. The x scale is taken as
// 1 / (aspect * tan(fovY / 2)) rather than the rounded y scale divided by the
// aspect: that is how the DirectX runtime's figures come out (1.81066012 for
// 800 x 600, where yScale / aspect would give 1.81066000).
void perspectiveFovLH(Matrix out, float fovY, float aspect, float zn, float zf) {
    float halfTan = tanOf(fovY / 2.0f);
    float yScale = 1.0f / halfTan;
    float xScale = 1.0f / (aspect * halfTan);
    float depth = zf - zn;
    setRows(out, {xScale, 0, 0, 0,     //
                  0, yScale, 0, 0,     //
                  0, 0, zf / depth, 1, //
                  0, 0, -zn * zf / depth, 0});
}

} // namespace d3dxmath
