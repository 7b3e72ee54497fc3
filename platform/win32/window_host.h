// Stand-in only: the narrow contract between the Win32 stand-in and the
// rest of the stand-in (the software Direct3D 9 device), the tools and the
// tests. The window host (host.h) behind it is chosen at build time.
#pragma once

#include "raster/row_extent.h"
#include "win32/win32.h"

#include <cstdint>

namespace standin {

// Copies an X8R8G8B8 image of width x height pixels (pitch in bytes) onto the
// whole client area of the window, scaled to fit, and shows it. With
// waitForRefresh it shows at most one image per refresh of the display.
// changedRows, when not null, has one extent per image row holding every
// pixel that differs from the last image given for this window: the host may
// copy only those where the window still shows that image.
// Returns false when the window is not a live window of this thread, when the
// image is not given, or when the host cannot show it (a diagnostic). How it
// reaches the window is the host's: see host_sdl_present.cpp (nothing on the
// headless driver; SDL's renderer on a GPU; else the window surface, paced at
// the display's refresh) and host_browser.cpp (the page's canvas, at the next
// animation frame).
bool presentToWindow(HWND window, const uint32_t* pixels, int width, int height, int pitchBytes,
                     bool waitForRefresh, const RowExtent* changedRows = nullptr);

// True for a window created by CreateWindowExW and not yet destroyed.
bool isLiveWindow(HWND window);

// Create windows without a display (SDL's dummy video driver where SDL has
// it, else offscreen), for tools and tests. An SDL_VIDEODRIVER set in the
// environment wins. Must be called before the first window is created.
void setHeadless(bool headless);

// Tests: destroy every window (without sending messages), forget every
// registered class, empty the thread's message queue and stop the window
// host (the next window starts it again, after setHeadless if called).
void resetWindowing();

} // namespace standin
