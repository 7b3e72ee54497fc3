// Windows: the inspector's headers name the stand-in's Direct3D 9 header
// ("d3d9/d3d9.h", through the rasterizer's types they share); the Windows
// inspector, which replays on the real device, finds the platform's own
// here instead. This folder comes first on its include path only.
#pragma once

#include <windows.h>
#include <d3d9.h>
