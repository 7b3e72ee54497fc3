// Windows: the rasterizer's fixed-function types (a colour, a matrix, the
// primitive types, the cull modes and the depth comparisons) are the
// platform's own there, from its Direct3D 9 header, so that the rasterizer
// and every caller name the same types. This folder comes first on the
// include path of the Windows builds only.
#pragma once

#include <windows.h>
#include <d3d9.h>
