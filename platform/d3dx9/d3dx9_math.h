// The D3DX 9 matrix functions' arithmetic, on plain arrays: one source for
// the stand-in's D3DX 9 (d3dx9.cpp) and for the Windows programs' own
// implementation, used where d3dx9_43.dll cannot be loaded (d3dx9_windows.cpp).
// Row vectors (a point transforms as v * M), left-handed, single precision.
#pragma once

namespace d3dxmath {

// A matrix as D3DMATRIX holds it: m[row][column].
typedef float Matrix[4][4];

struct Vector3 {
    float x, y, z;
};

void identity(Matrix out);
void translation(Matrix out, float x, float y, float z);
void rotationX(Matrix out, float angle);
void rotationY(Matrix out, float angle);
void rotationZ(Matrix out, float angle);
// out = a * b; out may be a or b.
void multiply(Matrix out, const Matrix a, const Matrix b);
void lookAtLH(Matrix out, const Vector3& eye, const Vector3& at, const Vector3& up);
void perspectiveFovLH(Matrix out, float fovY, float aspect, float zn, float zf);

} // namespace d3dxmath
