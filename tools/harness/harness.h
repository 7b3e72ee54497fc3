// What the capture tool, the benchmarks, the fuzz targets and the tests share:
// the program started as WinMain starts it, and the back buffer read back.
// The same on Windows (real Direct3D 9) and on the stand-in.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <vector>

namespace harness {

// The instance handle the program's window class is registered with: the
// executable's module on Windows, none on the stand-in.
HINSTANCE moduleInstance();

// Stand-in: SDL's dummy video driver instead of a display (headless), or the
// display again; call it before the first window. Windows: nothing to do.
void useHeadless(bool headless);

enum class Start { Started, NoWindow, NoDevice };

// Starts the program as WinMain does, with the program's own functions: the
// window class and window (createMainWindow), ShowWindow with showCommand,
// the device (setup, setupDevice unless told otherwise) and the projection
// for 800 x 600. When the device cannot be created, what was created is
// released again, as WinMain does. *window (if given) receives the window,
// nullptr when none could be created.
Start startProgram(int showCommand, HWND* window = nullptr, void (*setup)(HWND) = nullptr);

// A copy of a back buffer: X8R8G8B8 pixels (0xXXRRGGBB), row after row,
// width x height, without padding.
struct Pixels {
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> argb;
};

// Reads dev's back buffer through a system-memory copy
// (CreateOffscreenPlainSurface, GetRenderTargetData, LockRect), as a program
// reads what it drew before presenting it. False, with *out left empty, when
// any step fails; every object it made is released either way.
bool readBackBuffer(IDirect3DDevice9* dev, Pixels* out);

} // namespace harness
