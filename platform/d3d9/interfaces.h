// Internal to the software device: the interfaces its objects implement.
// Elsewhere they are the stand-in's own (d3d9/d3d9.h, reduced to what the
// stand-in implements); built for Windows they are the platform's, whose
// every other method refuses (d3d9/com_refusals.h).
#pragma once

#include "d3d9/d3d9.h"

#if defined(_WIN32)
#include "d3d9/com_refusals.h"
#else
namespace standin {
namespace d3d9 {
using Direct3D9Interface = IDirect3D9;
using DeviceInterface = IDirect3DDevice9;
using SurfaceInterface = IDirect3DSurface9;
using VertexBufferInterface = IDirect3DVertexBuffer9;
} // namespace d3d9
} // namespace standin
#endif
