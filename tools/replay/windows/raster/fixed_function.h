// Windows: the rasterizer's fixed-function types (a colour, a matrix, the
// primitive types, the cull modes and the depth comparisons) are the
// platform's own there, from its Direct3D 9 header; the inspector's headers
// that name the rasterizer's types find them here instead. This folder comes
// first on the Windows inspector's include path only.
#pragma once

#include <windows.h>
#include <d3d9.h>
