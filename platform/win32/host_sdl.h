// Stand-in only, SDL window host: what host_sdl.cpp and host_sdl_present.cpp
// share, and the SDL-specific hooks tests use. Only the SDL build has it.
#pragma once

#include "win32/host.h"
#include "win32/win32.h"

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// Tests: the SDL window behind a live window of this thread, else null.
SDL_Window* sdlWindowOf(HWND window);

// Scales an X8R8G8B8 image onto a 32-bit X8R8G8B8 or A8R8G8B8 SDL surface
// (SDL's RGB888 / ARGB8888), filling it, to the nearest pixel: column x shows
// the image's column floor((x + 1/2) * width / surface width), and the same
// for rows. One pass of copies of whole runs of pixels; the runs are kept for
// the last pair of widths. With changedRows (one extent per image row), only
// the surface pixels showing an image pixel inside its row's extent are
// copied, and `copied` gets their bounding rectangle (empty when none): the
// rest of the surface must already show this image. False (surface
// untouched) for another format or a surface that cannot be locked.
class NearestScaler {
  public:
    bool scale(SDL_Surface* to, const uint32_t* pixels, int width, int height, int pitchBytes,
               const RowExtent* changedRows = nullptr, SDL_Rect* copied = nullptr);

  private:
    struct Run {
        int to, from, length; // columns of the surface, of the image
    };
    std::vector<Run> columnRuns;
    // For each image column, the run that holds it (a column no surface
    // column shows: the next run), so that a changed extent finds its runs
    // without a search.
    std::vector<int> runAt;
    int fromWidth = 0; // the image width and surface width of columnRuns
    int toWidth = 0;
    // For each surface row, the image row it shows, for the last pair of
    // heights.
    std::vector<int> rowFrom;
    int fromHeight = 0;
    int toHeight = 0;
};

namespace win32 {

// One SDL window, and how images reach it (host_sdl_present.cpp).
struct HostWindow {
    SDL_Window* sdl = nullptr;
    // Decided on the first present on a display: through an SDL renderer on
    // a GPU, else on the window surface.
    enum class PresentPath { undecided, surface, renderer };
    PresentPath presentPath = PresentPath::undecided;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    bool vsync = false;
    bool presentUnavailable = false; // no renderer could be made
    // The window surface path: the scaler, and the refresh at which the next
    // image may be shown.
    NearestScaler scaler;
    std::chrono::steady_clock::time_point nextRefresh;
    // The last image shown on the window surface, and whether the surface
    // still shows it (every window event, such as an expose or a resize,
    // and every failed present say it may not): then the next image's
    // changed rows are all that need copying.
    struct Shown {
        const uint32_t* pixels;
        int width, height;
        SDL_Surface* surface;
        int surfaceWidth, surfaceHeight;
        bool operator==(const Shown& other) const {
            return pixels == other.pixels && width == other.width && height == other.height &&
                   surface == other.surface && surfaceWidth == other.surfaceWidth &&
                   surfaceHeight == other.surfaceHeight;
        }
    };
    Shown shown{};
    bool surfaceShowsLast = false;
};

// SDL's drivers that need no display (dummy, offscreen, evdev).
bool isHeadlessDriver(const char* driver);

// Host::present for SDL windows.
bool presentSdl(HostWindow* window, const uint32_t* pixels, int width, int height, int pitchBytes,
                const RowExtent* changedRows, bool waitForRefresh, std::string* reason);

// Destroys the window's renderer and texture.
void releasePresentation(HostWindow* window);

} // namespace win32

} // namespace standin
