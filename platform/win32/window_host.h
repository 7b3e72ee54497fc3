// Stand-in only: the narrow contract between the Win32 stand-in and the
// rest of the stand-in (the software Direct3D 9 device) and the tests.
#pragma once

#include "win32.h"

#include <cstdint>

struct SDL_Window;

namespace standin {

// Copies an X8R8G8B8 image of width x height pixels (pitch in bytes) onto the
// whole client area of the window, scaled to fit, and shows it. With
// waitForRefresh it waits for the display's refresh where the display has
// one. Returns false when the window is not a live window of this thread, or
// when the image cannot be shown on a display (one line on stderr). On a
// display the image goes through an SDL renderer (which scales it); with a
// headless driver it is scaled to the nearest pixel straight onto the SDL
// window surface, in one pass; a headless driver that has nothing to draw on
// shows nothing and returns true.
bool presentToWindow(HWND window, const uint32_t* pixels, int width, int height, int pitchBytes,
                     bool waitForRefresh);

// True for a window created by CreateWindowExW and not yet destroyed.
bool isLiveWindow(HWND window);

// Create windows without a display (SDL's offscreen video driver where SDL
// has it, else dummy), for tools and tests. An SDL_VIDEODRIVER set in the
// environment wins. Must be called before the first window is created.
void setHeadless(bool headless);

// Tests: destroy every window (without sending messages), forget every
// registered class, empty the thread's message queue and stop SDL video (the
// next window starts it again, after setHeadless if called).
void resetWindowing();

// Tests: the SDL window behind a live window of this thread, else null.
SDL_Window* sdlWindowOf(HWND window);

} // namespace standin
