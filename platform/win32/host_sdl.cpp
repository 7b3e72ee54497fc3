// The SDL window host: the Win32 stand-in's windows as SDL windows, on a
// desktop or, for tools and tests, on SDL's headless driver.
//
// Implements: SDL video on the first of SDL's display drivers that finds a
// display (in SDL's order), or on the headless dummy driver (offscreen where
// SDL has no dummy) when asked, SDL_VIDEODRIVER winning over both; the
// reason, naming each driver's, when there is no display; hidden resizable
// SDL windows (OpenGL-ready on a display); show, hide, minimise, maximise and
// restore; SDL's key, window and quit events as HostEvents; presentation
// (host_sdl_present.cpp); SDL_Quit at exit. Refuses: a display that SDL can
// only reach through a headless driver (a program that asked for a window
// fails rather than run unseen).
#include "win32/host_sdl.h"
#include "win32/internal.h"

#include <cstdlib>
#include <mutex>

namespace standin::win32 {

// SDL's scancodes are the USB HID usages of the keys: the SDL host passes
// them on as they are.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_F1 == 0x3A && SDL_SCANCODE_KP_0 == 0x62 &&
                  SDL_SCANCODE_NUMLOCKCLEAR == 0x53 && SDL_SCANCODE_RALT == 0xE6,
              "SDL scancodes are HID usages");

// SDL's drivers that need no display. SDL itself falls back to "offscreen"
// when no display driver starts; a program that asked for a window must then
// fail, not run unseen.
bool isHeadlessDriver(const char* driver) {
    return driver != nullptr &&
           (SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0 ||
            SDL_strcmp(driver, "evdev") == 0);
}

namespace {

// The HostWindow of an SDL window, kept with the window.
const char* const hostWindowKey = "standin.hostWindow";

// Starts SDL's headless driver: dummy where SDL has it, else offscreen
// (which would make an OpenGL context for any window surface asked for).
bool startHeadlessVideo() {
    const char* driver = "offscreen";
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        if (SDL_strcmp(SDL_GetVideoDriver(i), "dummy") == 0) {
            driver = "dummy";
        }
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Starts the first of SDL's display drivers that finds a display, in SDL's
// order. On failure the SDL error names each driver's reason.
bool startDisplayVideo() {
    std::string reasons;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (isHeadlessDriver(driver)) {
            continue;
        }
        // A compositor's socket is $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY unless
        // WAYLAND_DISPLAY is a path: without either there is none to find,
        // and Wayland's library would say so on stderr on its own.
        const char* runtimeDir = SDL_getenv("XDG_RUNTIME_DIR");
        const char* waylandDisplay = SDL_getenv("WAYLAND_DISPLAY");
        if (SDL_strcmp(driver, "wayland") == 0 && (runtimeDir == nullptr || runtimeDir[0] == 0) &&
            (waylandDisplay == nullptr || waylandDisplay[0] != '/')) {
            reasons += std::string(reasons.empty() ? "" : "; ") +
                       "wayland: no XDG_RUNTIME_DIR to find a compositor in";
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            return true;
        }
        reasons += std::string(reasons.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    SDL_SetError("no display (%s)",
                 reasons.empty() ? "SDL has no display driver" : reasons.c_str());
    return false;
}

bool start(bool headless, std::string* reason) {
    // Closing the last window is a WM_CLOSE for the program to handle, not a
    // quit of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    const char* fromEnvironment = SDL_getenv("SDL_VIDEODRIVER");
    bool started;
    if (fromEnvironment != nullptr && fromEnvironment[0] != 0) {
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; // the driver asked for
    } else if (headless) {
        started = startHeadlessVideo();
    } else {
        started = startDisplayVideo();
    }
    if (!started) {
        *reason = SDL_GetError();
        return false;
    }
    // SDL gives the display back as it found it when the process ends.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(SDL_Quit); });
    return true;
}

void stop() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

HostWindow* createWindow(const std::string& title, int x, int y, int clientWidth, int clientHeight,
                         std::string* reason) {
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    SDL_Window* sdl = nullptr;
    if (!isHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        // Ready for SDL's OpenGL renderer, which would otherwise make the window
        // anew (a new X window) on the first present.
        sdl = SDL_CreateWindow(title.c_str(), x, y, clientWidth, clientHeight,
                               flags | SDL_WINDOW_OPENGL);
    }
    if (sdl == nullptr) {
        sdl = SDL_CreateWindow(title.c_str(), x, y, clientWidth, clientHeight, flags);
    }
    if (sdl == nullptr) {
        *reason = std::string("SDL cannot create the window: ") + SDL_GetError();
        return nullptr;
    }
    HostWindow* window = new HostWindow();
    window->sdl = sdl;
    SDL_SetWindowData(sdl, hostWindowKey, window);
    return window;
}

void destroyWindow(HostWindow* window) {
    releasePresentation(window);
    SDL_DestroyWindow(window->sdl);
    delete window;
}

void setVisible(HostWindow* window, bool visible) {
    if (visible) {
        SDL_ShowWindow(window->sdl);
    } else {
        SDL_HideWindow(window->sdl);
    }
}

void setShowState(HostWindow* window, HostShowState state) {
    switch (state) {
    case HostShowState::normal:
        SDL_RestoreWindow(window->sdl);
        break;
    case HostShowState::minimized:
        SDL_MinimizeWindow(window->sdl);
        break;
    case HostShowState::maximized:
        SDL_MaximizeWindow(window->sdl);
        break;
    }
}

// The display's usable area: the client size of a maximised window (SDL
// windows have no frame of their own to take off).
void maximizedSize(HostWindow* window, int* width, int* height) {
    int display = SDL_GetWindowDisplayIndex(window->sdl);
    SDL_Rect usable;
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0) {
        *width = usable.w;
        *height = usable.h;
        return;
    }
    SDL_GetWindowSize(window->sdl, width, height);
}

HostWindow* hostWindowOf(Uint32 sdlId) {
    SDL_Window* sdl = SDL_GetWindowFromID(sdlId);
    return sdl == nullptr ? nullptr
                          : static_cast<HostWindow*>(SDL_GetWindowData(sdl, hostWindowKey));
}

// The HostEvent for an SDL event; false for an event the stand-in does not use.
bool translate(const SDL_Event& from, HostEvent* event) {
    *event = HostEvent();
    switch (from.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& key = from.key.keysym;
        event->kind = from.type == SDL_KEYDOWN ? HostEvent::Kind::keyDown : HostEvent::Kind::keyUp;
        event->window = hostWindowOf(from.key.windowID);
        event->time = from.key.timestamp;
        event->usage = (uint16_t)key.scancode;
        if ((key.sym >= SDLK_a && key.sym <= SDLK_z) || (key.sym >= SDLK_0 && key.sym <= SDLK_9)) {
            event->character = (uint32_t)key.sym; // SDL's key codes of these are their characters
        }
        event->repeat = from.key.repeat != 0;
        event->alt = (key.mod & KMOD_ALT) != 0;
        event->numLock = (key.mod & KMOD_NUM) != 0;
        return true;
    }
    case SDL_WINDOWEVENT:
        event->window = hostWindowOf(from.window.windowID);
        event->time = from.window.timestamp;
        if (event->window != nullptr) {
            // Exposed, resized, shown again...: the next present draws all.
            event->window->surfaceShowsLast = false;
        }
        switch (from.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            event->kind = HostEvent::Kind::resized;
            event->width = from.window.data1;
            event->height = from.window.data2;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            event->kind = HostEvent::Kind::minimized;
            return true;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            event->kind = from.window.event == SDL_WINDOWEVENT_MAXIMIZED
                              ? HostEvent::Kind::maximized
                              : HostEvent::Kind::restored;
            if (event->window != nullptr) {
                SDL_GetWindowSize(event->window->sdl, &event->width, &event->height);
            }
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            event->kind = HostEvent::Kind::close;
            return true;
        default:
            return false;
        }
    case SDL_QUIT:
        // Ctrl+C in the terminal.
        event->kind = HostEvent::Kind::quit;
        event->time = from.quit.timestamp;
        return true;
    default:
        return false;
    }
}

bool pollEvent(HostEvent* event) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return false;
    }
    SDL_Event from;
    while (SDL_PollEvent(&from) != 0) {
        if (translate(from, event)) {
            return true;
        }
    }
    return false;
}

uint32_t ticks() {
    return SDL_GetTicks();
}

const Host sdlHost = {
    "sdl",         Diagnostic::WIN32_SDL_VIDEO_START,
    start,         stop,
    createWindow,  destroyWindow,
    setVisible,    setShowState,
    maximizedSize, pollEvent,
    presentSdl,    ticks,
};

} // namespace

const Host& host() {
    return sdlHost;
}

} // namespace standin::win32

namespace standin {

SDL_Window* sdlWindowOf(HWND handle) {
    win32::Window* window = win32::findWindow(handle);
    return window == nullptr ? nullptr : window->host->sdl;
}

} // namespace standin
