// The fixed-function types the rasterizer shares with the stand-in's
// Direct3D 9 (d3d9/d3d9.h includes this header, and declares everything
// else of the interface itself): a colour, a matrix, the primitive types, the
// cull modes and the depth comparisons. Nothing of COM or of windows: the
// rasterizer needs only these.
//
// Every enumeration ends with a _FORCE_DWORD member (0x7fffffff), as Direct3D
// 9's do: the type then holds every value from 0 to 0x7fffffff, so a number a
// program passes as one (a state or mode the device refuses included) is a
// value of the type.
#pragma once

#include <cstdint>

// 0xAARRGGBB.
typedef uint32_t D3DCOLOR;

struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

enum D3DPRIMITIVETYPE {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
    D3DPT_FORCE_DWORD = 0x7fffffff
};

enum D3DCULL {
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
    D3DCULL_FORCE_DWORD = 0x7fffffff
};

enum D3DCMPFUNC {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
    D3DCMP_FORCE_DWORD = 0x7fffffff
};
