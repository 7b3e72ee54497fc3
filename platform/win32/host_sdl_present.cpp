// The SDL window host's presentation: how an image reaches an SDL window.
//
// Implements, decided on the first present: nothing on a headless driver
// (nothing is shown, so nothing is drawn); SDL's renderer where it draws on a
// GPU (it scales the image, its vsync waits for the refresh); else the window
// surface, filled by NearestScaler in one pass and sent as it is (X11:
// MIT-SHM), with a sleep that paces the images at the display mode's refresh
// rate (60 Hz when the display reports none). On the window surface only the
// rows' parts that changed since the last image are copied and sent, while
// the surface still shows that image: any window event (an expose, a
// resize) or a failed present makes the next present copy all of it.
// Refuses nothing; a renderer or texture SDL cannot make is reported once
// through Host::present's reason.
#include "win32/host_sdl.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace standin {

bool NearestScaler::scale(SDL_Surface* surface, const uint32_t* pixels, int width, int height,
                          int pitchBytes, const RowExtent* changedRows, SDL_Rect* copied) {
    if (copied != nullptr) {
        *copied = SDL_Rect{0, 0, 0, 0};
    }
    if (surface == nullptr || (surface->format->format != SDL_PIXELFORMAT_RGB888 &&
                               surface->format->format != SDL_PIXELFORMAT_ARGB8888)) {
        return false;
    }
    const int surfaceWidth = surface->w, surfaceHeight = surface->h;
    if (surfaceWidth <= 0 || surfaceHeight <= 0) {
        return true; // nothing to draw on
    }
    if (fromWidth != width || toWidth != surfaceWidth) {
        columnRuns.clear();
        for (int x = 0; x < surfaceWidth; ++x) {
            const int from = (int)(((2 * (int64_t)x + 1) * width) / (2 * (int64_t)surfaceWidth));
            if (!columnRuns.empty() && columnRuns.back().from + columnRuns.back().length == from) {
                columnRuns.back().length++;
            } else {
                columnRuns.push_back(Run{x, from, 1});
            }
        }
        // The runs are in order of both columns: the one for column c is
        // the first that reaches past it.
        runAt.assign((size_t)width, 0);
        size_t run = 0;
        for (int c = 0; c < width; ++c) {
            while (run < columnRuns.size() && columnRuns[run].from + columnRuns[run].length <= c) {
                run++;
            }
            runAt[(size_t)c] = (int)run;
        }
        fromWidth = width;
        toWidth = surfaceWidth;
    }
    if (fromHeight != height || toHeight != surfaceHeight) {
        rowFrom.resize((size_t)surfaceHeight);
        for (int y = 0; y < surfaceHeight; ++y) {
            rowFrom[(size_t)y] =
                (int)(((2 * (int64_t)y + 1) * height) / (2 * (int64_t)surfaceHeight));
        }
        fromHeight = height;
        toHeight = surfaceHeight;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return false;
    }
    const uint8_t* image = reinterpret_cast<const uint8_t*>(pixels);
    uint8_t* out = static_cast<uint8_t*>(surface->pixels);
    const Run* runs = columnRuns.data();
    const Run* lastRun = runs + columnRuns.size();
    int left = surfaceWidth, right = 0, top = surfaceHeight, bottom = 0;
    for (int y = 0; y < surfaceHeight; ++y) {
        const int row = rowFrom[(size_t)y];
        const uint32_t* from = reinterpret_cast<const uint32_t*>(image + (size_t)row * pitchBytes);
        uint32_t* to = reinterpret_cast<uint32_t*>(out + (size_t)y * surface->pitch);
        if (changedRows == nullptr) {
            for (const Run* run = runs; run != lastRun; ++run) {
                std::memcpy(to + run->to, from + run->from, (size_t)run->length * 4);
            }
            continue;
        }
        const int first = std::max(0, (int)changedRows[row].first);
        const int end = std::min(width, (int)changedRows[row].end);
        if (first >= end) {
            continue;
        }
        // From the run that holds `first` to the last that starts before
        // `end`; only the first and the last can be cut.
        const Run* run = runs + runAt[(size_t)first];
        if (run == lastRun || run->from >= end) {
            continue; // no surface column shows these image columns
        }
        const int firstAt = run->to + (std::max(run->from, first) - run->from);
        int endAt = firstAt;
        for (; run != lastRun && run->from < end; ++run) {
            const int lo = std::max(run->from, first);
            const int hi = std::min(run->from + run->length, end);
            const int at = run->to + (lo - run->from);
            std::memcpy(to + at, from + lo, (size_t)(hi - lo) * 4);
            endAt = at + (hi - lo);
        }
        left = std::min(left, firstAt);
        right = std::max(right, endAt);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (copied != nullptr) {
        *copied = changedRows == nullptr ? SDL_Rect{0, 0, surfaceWidth, surfaceHeight}
                  : left < right         ? SDL_Rect{left, top, right - left, bottom - top}
                                         : SDL_Rect{0, 0, 0, 0};
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    return true;
}

} // namespace standin

namespace standin::win32 {

namespace {

// True when the renderer draws without a GPU: SDL's own software renderer,
// or OpenGL on one of Mesa's software rasterizers (llvmpipe, softpipe, the
// classic swrast). Uploading and scaling through them costs several times
// what one copy onto the window surface costs.
bool rendersInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) {
        return false;
    }
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) {
        return true;
    }
    if (SDL_strncmp(info.name, "opengl", 6) != 0) {
        return false; // Direct3D, Metal, Vulkan: a GPU's
    }
    // The renderer's context is current once it is made.
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned int glRenderer = 0x1F01; // GL_RENDERER
    const char* name =
        getString != nullptr ? reinterpret_cast<const char*>(getString(glRenderer)) : nullptr;
    if (name == nullptr) {
        return false;
    }
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (SDL_strstr(name, software) != nullptr) {
            return true;
        }
    }
    return false;
}

// The first present on a display picks the path: SDL's renderer when it
// draws on a GPU (its vsync paces the images), else the window surface.
void choosePresentPath(HostWindow* window, bool waitForRefresh) {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, waitForRefresh ? "1" : "0");
    window->renderer = SDL_CreateRenderer(window->sdl, -1, 0);
    if (window->renderer != nullptr && !rendersInSoftware(window->renderer)) {
        window->vsync = waitForRefresh;
        window->presentPath = HostWindow::PresentPath::renderer;
        return;
    }
    if (window->renderer != nullptr) {
        SDL_DestroyRenderer(window->renderer);
        window->renderer = nullptr;
    }
    // SDL would otherwise back the window surface with a renderer's texture
    // (on X11 through the same software OpenGL) instead of the display's own
    // shared-memory image.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window->presentPath = HostWindow::PresentPath::surface;
}

// Sleeps until the next refresh of the window's display after the last image
// shown: at most one image per refresh. A present later than that shows at
// once and starts the count again.
void waitForNextRefresh(HostWindow* window) {
    SDL_DisplayMode mode;
    int hertz = 60;
    if (SDL_GetWindowDisplayMode(window->sdl, &mode) == 0 && mode.refresh_rate > 0) {
        hertz = mode.refresh_rate;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::duration period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hertz));
    const Clock::time_point now = Clock::now();
    if (window->nextRefresh > now) {
        std::this_thread::sleep_until(window->nextRefresh);
        window->nextRefresh += period;
    } else {
        window->nextRefresh = now + period;
    }
}

// The image scaled onto the window surface and shown: only what changed
// since the last image (SDL_UpdateWindowSurfaceRects with the rectangle it
// covers) where the surface still shows that image, else all of it. The
// surface is asked for on every present: SDL makes it anew after a resize.
// False when the window has no usable surface.
bool presentToSurface(HostWindow* window, const uint32_t* pixels, int width, int height,
                      int pitchBytes, const RowExtent* changedRows, bool waitForRefresh) {
    SDL_Surface* surface = SDL_GetWindowSurface(window->sdl);
    HostWindow::Shown now{pixels,
                          width,
                          height,
                          surface,
                          surface != nullptr ? surface->w : 0,
                          surface != nullptr ? surface->h : 0};
    const bool onlyChanged =
        changedRows != nullptr && window->surfaceShowsLast && now == window->shown;
    window->surfaceShowsLast = false;
    SDL_Rect copied;
    if (!window->scaler.scale(surface, pixels, width, height, pitchBytes,
                              onlyChanged ? changedRows : nullptr, &copied)) {
        return false;
    }
    if (waitForRefresh) {
        waitForNextRefresh(window);
    }
    const int updated = !onlyChanged   ? SDL_UpdateWindowSurface(window->sdl)
                        : copied.w > 0 ? SDL_UpdateWindowSurfaceRects(window->sdl, &copied, 1)
                                       : 0;
    if (updated != 0) {
        return false;
    }
    window->shown = now;
    window->surfaceShowsLast = true;
    return true;
}

bool presentThroughRenderer(HostWindow* window, const uint32_t* pixels, int width, int height,
                            int pitchBytes, bool waitForRefresh, std::string* reason) {
    if (window->renderer == nullptr) {
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, waitForRefresh ? "1" : "0");
        window->renderer = SDL_CreateRenderer(window->sdl, -1, 0);
        if (window->renderer == nullptr) {
            window->presentUnavailable = true;
            *reason = std::string("SDL cannot make a renderer: ") + SDL_GetError();
            return false;
        }
        window->vsync = waitForRefresh;
    }
    if (window->vsync != waitForRefresh) {
        // Where the renderer cannot change it, the setting stays as it is.
        SDL_RenderSetVSync(window->renderer, waitForRefresh ? 1 : 0);
        window->vsync = waitForRefresh;
    }
    if (window->texture == nullptr || window->textureWidth != width ||
        window->textureHeight != height) {
        if (window->texture != nullptr) {
            SDL_DestroyTexture(window->texture);
        }
        // X8R8G8B8 is SDL's RGB888: 0x00RRGGBB in a 32-bit word.
        window->texture = SDL_CreateTexture(window->renderer, SDL_PIXELFORMAT_RGB888,
                                            SDL_TEXTUREACCESS_STREAMING, width, height);
        window->textureWidth = width;
        window->textureHeight = height;
        if (window->texture == nullptr) {
            window->textureWidth = 0;
            window->textureHeight = 0;
            *reason = "SDL cannot make a " + std::to_string(width) + " x " +
                      std::to_string(height) + " texture: " + SDL_GetError();
            return false;
        }
    }
    if (SDL_UpdateTexture(window->texture, nullptr, pixels, pitchBytes) != 0 ||
        SDL_RenderCopy(window->renderer, window->texture, nullptr, nullptr) != 0) {
        *reason = std::string("SDL cannot draw the image: ") + SDL_GetError();
        return false;
    }
    SDL_RenderPresent(window->renderer);
    return true;
}

} // namespace

bool presentSdl(HostWindow* window, const uint32_t* pixels, int width, int height, int pitchBytes,
                const RowExtent* changedRows, bool waitForRefresh, std::string* reason) {
    if (isHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        return true; // nothing is shown
    }
    if (window->presentUnavailable) {
        return false; // said when it became so
    }
    if (window->presentPath == HostWindow::PresentPath::undecided) {
        choosePresentPath(window, waitForRefresh);
    }
    if (window->presentPath == HostWindow::PresentPath::surface) {
        if (presentToSurface(window, pixels, width, height, pitchBytes, changedRows,
                             waitForRefresh)) {
            return true;
        }
        window->presentPath = HostWindow::PresentPath::renderer; // no usable window surface
    }
    return presentThroughRenderer(window, pixels, width, height, pitchBytes, waitForRefresh,
                                  reason);
}

void releasePresentation(HostWindow* window) {
    if (window->texture != nullptr) {
        SDL_DestroyTexture(window->texture);
    }
    if (window->renderer != nullptr) {
        SDL_DestroyRenderer(window->renderer);
    }
    window->texture = nullptr;
    window->renderer = nullptr;
}

} // namespace standin::win32
