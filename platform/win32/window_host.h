// Stand-in only: the narrow contract between the Win32 stand-in and the
// rest of the stand-in (the software Direct3D 9 device) and the tests.
#pragma once

#include "win32.h"

#include <cstdint>
#include <vector>

struct SDL_Surface;
struct SDL_Window;

namespace standin {

// Copies an X8R8G8B8 image of width x height pixels (pitch in bytes) onto the
// whole client area of the window, scaled to fit, and shows it. With
// waitForRefresh it shows at most one image per refresh of the display.
// Returns false when the window is not a live window of this thread, when the
// image is not given, or when it cannot be shown on a display (one line on
// stderr). How it reaches the window:
// - headless driver: nothing is shown, so nothing is drawn (true at once);
// - display whose SDL renderer draws on a GPU: the renderer scales it, and
//   its vsync waits for the refresh;
// - display without one (software OpenGL such as Mesa's llvmpipe, or SDL's
//   software renderer): NearestScaler puts it on the SDL window surface,
//   which SDL sends to the display as it is (X11: MIT-SHM), and a sleep
//   paces the images at the display mode's refresh rate (60 Hz when the
//   display reports none).
bool presentToWindow(HWND window, const uint32_t* pixels, int width, int height, int pitchBytes,
                     bool waitForRefresh);

// Scales an X8R8G8B8 image onto a 32-bit X8R8G8B8 or A8R8G8B8 SDL surface
// (SDL's RGB888 / ARGB8888), filling it, to the nearest pixel: column x shows
// the image's column floor((x + 1/2) * width / surface width), and the same
// for rows. One pass of copies of whole runs of pixels; the runs are kept for
// the last pair of widths. False (surface untouched) for another format or a
// surface that cannot be locked.
class NearestScaler {
  public:
    bool scale(SDL_Surface* to, const uint32_t* pixels, int width, int height, int pitchBytes);

  private:
    struct Run {
        int to, from, length; // columns of the surface, of the image
    };
    std::vector<Run> columnRuns;
    int fromWidth = 0; // the image width and surface width of columnRuns
    int toWidth = 0;
};

// True for a window created by CreateWindowExW and not yet destroyed.
bool isLiveWindow(HWND window);

// Create windows without a display (SDL's dummy video driver where SDL has
// it, else offscreen), for tools and tests. An SDL_VIDEODRIVER set in the
// environment wins. Must be called before the first window is created.
void setHeadless(bool headless);

// Tests: destroy every window (without sending messages), forget every
// registered class, empty the thread's message queue and stop SDL video (the
// next window starts it again, after setHeadless if called).
void resetWindowing();

// Tests: the SDL window behind a live window of this thread, else null.
SDL_Window* sdlWindowOf(HWND window);

} // namespace standin
