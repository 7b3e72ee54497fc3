// Windows: the stand-in's sources and the tools name the stand-in's Direct3D
// 9 header ("d3d9/d3d9.h"); a Windows build of them finds the platform's own
// here instead, so that the stand-in's device implements the platform's COM
// interfaces (d3d9/interfaces.h) and the tools see one set of names. This
// folder comes first on the include path of the Windows builds only.
#pragma once

#include <windows.h>
#include <d3d9.h>
