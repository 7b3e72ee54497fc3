// The window-class registry, the windows (one SDL window each), ShowWindow,
// DestroyWindow and the window host functions for the Direct3D 9 device.
#include "internal.h"
#include "window_host.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <thread>
#include <vector>

namespace standin::win32 {

namespace {

// What Windows 10 adds around the client area of a WS_OVERLAPPEDWINDOW: a
// sizing frame of 8 pixels on the left, right and bottom, and 31 on top
// (frame and caption). An 800 x 600 window has a 784 x 561 client area.
constexpr int overlappedFrameWidth = 16;
constexpr int overlappedFrameHeight = 39;

constexpr UINT supportedClassStyles = CS_HREDRAW | CS_VREDRAW;

// The shared arrow cursor: the SDL default cursor is the arrow already.
HCURSOR const arrowCursor = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x10011));

struct WindowClass {
    std::wstring name;
    ATOM atom = 0;
    WNDPROC proc = nullptr;
};

// Window classes belong to the process, as in Win32.
std::mutex classMutex;
std::vector<WindowClass> classes;
ATOM nextAtom = 0xC000; // registered class atoms start here in Win32

std::atomic<uintptr_t> nextHandle{0x10020};

// SDL video lives on one thread: the first that makes a window.
std::mutex videoMutex;
bool videoStarted = false;
std::thread::id videoThread;
bool headless = false;

thread_local ThreadState threadState;

bool isAtom(LPCWSTR name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

bool sameClassName(const std::wstring& a, LPCWSTR b) {
    size_t length = 0;
    while (b[length] != 0) {
        ++length;
    }
    if (a.size() != length) {
        return false;
    }
    // Class names compare without case.
    for (size_t i = 0; i < length; ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) {
            return false;
        }
    }
    return true;
}

const WindowClass* findClassLocked(LPCWSTR name) {
    for (const WindowClass& wc : classes) {
        if (isAtom(name) ? wc.atom == reinterpret_cast<uintptr_t>(name)
                         : sameClassName(wc.name, name)) {
            return &wc;
        }
    }
    return nullptr;
}

std::string classNameForMessage(LPCWSTR name) {
    if (isAtom(name)) {
        char text[32];
        std::snprintf(text, sizeof(text), "#%u", (unsigned)reinterpret_cast<uintptr_t>(name));
        return text;
    }
    return "\"" + toUtf8(name) + "\"";
}

// SDL's drivers that need no display. SDL itself falls back to "offscreen"
// when no display driver starts; a program that asked for a window must then
// fail, not run unseen.
bool isHeadlessDriver(const char* driver) {
    return driver != nullptr &&
           (SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0 ||
            SDL_strcmp(driver, "evdev") == 0);
}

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

// Starts SDL video on this thread, once. False (with one line on stderr) when
// it cannot start or runs on another thread.
bool startVideo(const char* function) {
    std::lock_guard<std::mutex> lock(videoMutex);
    if (videoStarted) {
        if (videoThread != std::this_thread::get_id()) {
            complain(function,
                     "windows on more than one thread are not implemented (SDL video runs on "
                     "the thread that made the first window)");
            return false;
        }
        return true;
    }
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
        // The program says itself that it has no window; this says why.
        holdReason(function, "cannot start SDL video: %s", SDL_GetError());
        return false;
    }
    videoStarted = true;
    videoThread = std::this_thread::get_id();
    return true;
}

void releaseSdl(Window& window) {
    if (window.texture != nullptr) {
        SDL_DestroyTexture(window.texture);
    }
    if (window.renderer != nullptr) {
        SDL_DestroyRenderer(window.renderer);
    }
    if (window.sdl != nullptr) {
        SDL_DestroyWindow(window.sdl);
    }
    window.texture = nullptr;
    window.renderer = nullptr;
    window.sdl = nullptr;
}

// The display's usable area: the client size of a maximised window (SDL
// windows have no frame of their own to take off).
void maximizedSize(const Window& window, int* width, int* height) {
    int display = SDL_GetWindowDisplayIndex(window.sdl);
    SDL_Rect usable;
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0) {
        *width = usable.w;
        *height = usable.h;
        return;
    }
    SDL_GetWindowSize(window.sdl, width, height);
}

} // namespace

namespace {

std::mutex heldMutex;
std::string heldReason;

void printHeldReason() {
    std::string reason = takeHeldReason();
    if (!reason.empty()) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        std::fflush(stderr);
    }
}

} // namespace

void complain(const char* function, const char* format, ...) {
    printHeldReason(); // in the order they happened
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "%s: %s\n", function, text);
    std::fflush(stderr);
}

void holdReason(const char* function, const char* format, ...) {
    printHeldReason();
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(printHeldReason); });
    std::lock_guard<std::mutex> lock(heldMutex);
    heldReason = std::string(function) + ": " + text;
}

std::string takeHeldReason() {
    std::lock_guard<std::mutex> lock(heldMutex);
    std::string reason;
    reason.swap(heldReason);
    return reason;
}

ThreadState& thisThread() {
    return threadState;
}

Window* findWindow(HWND window) {
    auto found = threadState.windows.find(window);
    return found == threadState.windows.end() ? nullptr : found->second.get();
}

Window* findWindowBySdlId(Uint32 sdlId) {
    for (auto& entry : threadState.windows) {
        if (entry.second->sdlId == sdlId) {
            return entry.second.get();
        }
    }
    return nullptr;
}

void clientSize(const Window& window, WPARAM* sizeType, int* width, int* height) {
    switch (window.state) {
    case ShowState::minimized:
        *sizeType = SIZE_MINIMIZED;
        *width = 0;
        *height = 0;
        break;
    case ShowState::maximized:
        *sizeType = SIZE_MAXIMIZED;
        *width = window.maximizedWidth;
        *height = window.maximizedHeight;
        break;
    case ShowState::normal:
        *sizeType = SIZE_RESTORED;
        *width = window.normalWidth;
        *height = window.normalHeight;
        break;
    }
}

namespace {

void sendSizeUnlessSent(HWND handle, bool always) {
    Window* window = findWindow(handle);
    if (window == nullptr || window->destroying) {
        return;
    }
    WPARAM sizeType = SIZE_RESTORED;
    int width = 0, height = 0;
    clientSize(*window, &sizeType, &width, &height);
    LPARAM size = MAKELPARAM(width, height);
    if (!always && window->sizeSent && window->sentSizeType == sizeType &&
        window->sentSize == size) {
        return;
    }
    window->sizeSent = true;
    window->sentSizeType = sizeType;
    window->sentSize = size;
    SendMessageW(handle, WM_SIZE, sizeType, size);
}

} // namespace

void sendSize(HWND handle) {
    sendSizeUnlessSent(handle, true);
}

void sendSizeIfChanged(HWND handle) {
    sendSizeUnlessSent(handle, false);
}

std::string toUtf8(LPCWSTR text) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
            c = 0xFFFD; // a lone surrogate or no code point at all
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace standin::win32

using namespace standin::win32;

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
    const char* f = "RegisterClassExW";
    if (wc == nullptr) {
        complain(f, "no class given");
        return 0;
    }
    if (wc->cbSize != sizeof(WNDCLASSEXW)) {
        complain(f, "cbSize is %u, not sizeof(WNDCLASSEXW) = %u", wc->cbSize,
                 (unsigned)sizeof(WNDCLASSEXW));
        return 0;
    }
    if (wc->cbClsExtra != 0 || wc->cbWndExtra != 0) {
        complain(f,
                 "class and window extra bytes are not implemented (cbClsExtra %d, "
                 "cbWndExtra %d)",
                 wc->cbClsExtra, wc->cbWndExtra);
        return 0;
    }
    if (wc->lpszMenuName != nullptr) {
        complain(f, "menus are not implemented");
        return 0;
    }
    if (wc->hIcon != nullptr || wc->hIconSm != nullptr) {
        complain(f, "icons are not implemented");
        return 0;
    }
    if (wc->hbrBackground != nullptr) {
        complain(f, "background brushes are not implemented");
        return 0;
    }
    if (wc->hCursor != nullptr && wc->hCursor != arrowCursor) {
        complain(f, "the only cursor implemented is LoadCursorW(NULL, IDC_ARROW)");
        return 0;
    }
    if ((wc->style & ~supportedClassStyles) != 0) {
        complain(f, "class styles 0x%x are not implemented (only CS_HREDRAW, CS_VREDRAW)",
                 wc->style & ~supportedClassStyles);
        return 0;
    }
    if (wc->lpfnWndProc == nullptr) {
        complain(f, "the class has no window procedure");
        return 0;
    }
    if (wc->lpszClassName == nullptr || isAtom(wc->lpszClassName)) {
        complain(f, "the class needs a name (atoms as names are not implemented)");
        return 0;
    }
    std::lock_guard<std::mutex> lock(classMutex);
    if (findClassLocked(wc->lpszClassName) != nullptr) {
        complain(f, "class %s already exists", classNameForMessage(wc->lpszClassName).c_str());
        return 0;
    }
    if (nextAtom == 0) {
        complain(f, "no class atoms left");
        return 0;
    }
    WindowClass entry;
    entry.name = wc->lpszClassName;
    entry.atom = nextAtom++;
    entry.proc = wc->lpfnWndProc;
    classes.push_back(entry);
    return entry.atom;
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    const char* f = "CreateWindowExW";
    if (exStyle != 0) {
        complain(f, "extended styles 0x%x are not implemented", (unsigned)exStyle);
        return nullptr;
    }
    if (parent != nullptr) {
        complain(f, "child and owned windows are not implemented");
        return nullptr;
    }
    if (menu != nullptr) {
        complain(f, "menus are not implemented");
        return nullptr;
    }
    if (style != WS_OVERLAPPEDWINDOW) {
        complain(f, "style 0x%x is not implemented (only WS_OVERLAPPEDWINDOW)", (unsigned)style);
        return nullptr;
    }
    if (className == nullptr) {
        complain(f, "no class name given");
        return nullptr;
    }
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(classMutex);
        const WindowClass* wc = findClassLocked(className);
        if (wc == nullptr) {
            complain(f, "class %s is not registered", classNameForMessage(className).c_str());
            return nullptr;
        }
        proc = wc->proc;
    }
    int clientWidth = width - overlappedFrameWidth;
    int clientHeight = height - overlappedFrameHeight;
    if (clientWidth <= 0 || clientHeight <= 0) {
        complain(f, "an outer size of %d x %d leaves no client area", width, height);
        return nullptr;
    }
    if (!startVideo(f)) {
        return nullptr;
    }
    std::string title = toUtf8(windowName);
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    SDL_Window* sdl = nullptr;
    if (!isHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        // Ready for SDL's OpenGL renderer, which would otherwise make the window
        // anew (a new X window) on the first presentToWindow.
        sdl = SDL_CreateWindow(title.c_str(), x, y, clientWidth, clientHeight,
                               flags | SDL_WINDOW_OPENGL);
    }
    if (sdl == nullptr) {
        sdl = SDL_CreateWindow(title.c_str(), x, y, clientWidth, clientHeight, flags);
    }
    if (sdl == nullptr) {
        complain(f, "SDL cannot create the window: %s", SDL_GetError());
        return nullptr;
    }

    auto window = std::make_unique<Window>();
    window->handle = reinterpret_cast<HWND>(nextHandle.fetch_add(4));
    window->sdl = sdl;
    window->sdlId = SDL_GetWindowID(sdl);
    window->proc = proc;
    window->normalWidth = clientWidth;
    window->normalHeight = clientHeight;
    HWND handle = window->handle;
    thisThread().windows.emplace(handle, std::move(window));

    CREATESTRUCTW create;
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cy = height;
    create.cx = width;
    create.y = y;
    create.x = x;
    create.style = (LONG)style;
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        if (IsWindow(handle)) {
            DestroyWindow(handle);
        }
        return nullptr;
    }
    // The window procedure may have destroyed the window already.
    return IsWindow(handle) ? handle : nullptr;
}

BOOL WINAPI ShowWindow(HWND handle, int showCommand) {
    const char* f = "ShowWindow";
    Window* window = findWindow(handle);
    if (window == nullptr) {
        complain(f, "%p is not a window of this thread", (void*)handle);
        return FALSE;
    }
    bool wasVisible = window->visible;
    bool show = showCommand != SW_HIDE;
    switch (showCommand) {
    case SW_HIDE:
    case SW_SHOW:
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT: // what the program was started with: normal here
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMAXIMIZED:
        break;
    default:
        complain(f, "show command %d is not implemented", showCommand);
        return FALSE;
    }
    if (show && !window->visible) {
        SDL_ShowWindow(window->sdl);
    } else if (!show && window->visible) {
        SDL_HideWindow(window->sdl);
    }
    switch (showCommand) {
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        if (window->state != ShowState::normal) {
            SDL_RestoreWindow(window->sdl);
            window->state = ShowState::normal;
        }
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        if (window->state != ShowState::minimized) {
            SDL_MinimizeWindow(window->sdl);
            window->state = ShowState::minimized;
        }
        break;
    case SW_SHOWMAXIMIZED:
        if (window->state != ShowState::maximized) {
            maximizedSize(*window, &window->maximizedWidth, &window->maximizedHeight);
            SDL_MaximizeWindow(window->sdl);
            window->state = ShowState::maximized;
        }
        break;
    default: // SW_HIDE and SW_SHOW keep the state
        break;
    }
    window->visible = show;
    if (show != wasVisible) {
        SendMessageW(handle, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    }
    sendSizeIfChanged(handle);
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI DestroyWindow(HWND handle) {
    const char* f = "DestroyWindow";
    Window* window = findWindow(handle);
    if (window == nullptr) {
        complain(f, "%p is not a window of this thread", (void*)handle);
        return FALSE;
    }
    if (window->destroying) {
        complain(f, "%p is being destroyed already", (void*)handle);
        return FALSE;
    }
    window->destroying = true;
    SendMessageW(handle, WM_DESTROY, 0, 0);
    SendMessageW(handle, WM_NCDESTROY, 0, 0);

    ThreadState& thread = thisThread();
    auto found = thread.windows.find(handle);
    releaseSdl(*found->second);
    thread.windows.erase(found);
    // Messages still queued for the window can no longer be delivered.
    for (auto it = thread.posted.begin(); it != thread.posted.end();) {
        it = it->hwnd == handle ? thread.posted.erase(it) : it + 1;
    }
    return TRUE;
}

BOOL WINAPI IsWindow(HWND handle) {
    return findWindow(handle) != nullptr ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND handle, RECT* rect) {
    const char* f = "GetClientRect";
    Window* window = findWindow(handle);
    if (window == nullptr) {
        complain(f, "%p is not a window of this thread", (void*)handle);
        return FALSE;
    }
    if (rect == nullptr) {
        complain(f, "no RECT given");
        return FALSE;
    }
    WPARAM sizeType = SIZE_RESTORED;
    int width = 0, height = 0;
    clientSize(*window, &sizeType, &width, &height);
    rect->left = 0;
    rect->top = 0;
    rect->right = width;
    rect->bottom = height;
    return TRUE;
}

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    const char* f = "LoadCursorW";
    if (instance != nullptr) {
        complain(f, "cursors from a module's resources are not implemented");
        return nullptr;
    }
    if (name != IDC_ARROW) {
        complain(f, "the only cursor implemented is IDC_ARROW");
        return nullptr;
    }
    return arrowCursor;
}

namespace standin {

bool NearestScaler::scale(SDL_Surface* surface, const uint32_t* pixels, int width, int height,
                          int pitchBytes) {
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
        fromWidth = width;
        toWidth = surfaceWidth;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return false;
    }
    const uint8_t* image = reinterpret_cast<const uint8_t*>(pixels);
    uint8_t* out = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < surfaceHeight; ++y) {
        const int64_t row = ((2 * (int64_t)y + 1) * height) / (2 * (int64_t)surfaceHeight);
        const uint32_t* from = reinterpret_cast<const uint32_t*>(image + row * pitchBytes);
        uint32_t* to = reinterpret_cast<uint32_t*>(out + (size_t)y * surface->pitch);
        for (const Run& run : columnRuns) {
            std::memcpy(to + run.to, from + run.from, (size_t)run.length * 4);
        }
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    return true;
}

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
void choosePresentPath(Window* window, bool waitForRefresh) {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, waitForRefresh ? "1" : "0");
    window->renderer = SDL_CreateRenderer(window->sdl, -1, 0);
    if (window->renderer != nullptr && !rendersInSoftware(window->renderer)) {
        window->vsync = waitForRefresh;
        window->presentPath = Window::PresentPath::renderer;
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
    window->presentPath = Window::PresentPath::surface;
}

// Sleeps until the next refresh of the window's display after the last image
// shown: at most one image per refresh. A present later than that shows at
// once and starts the count again.
void waitForNextRefresh(Window* window) {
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

// The image scaled onto the window surface, shown with SDL_UpdateWindowSurface.
// The surface is asked for on every present: SDL makes it anew after a
// resize. False when the window has no usable surface.
bool presentToSurface(Window* window, const uint32_t* pixels, int width, int height, int pitchBytes,
                      bool waitForRefresh) {
    SDL_Surface* surface = SDL_GetWindowSurface(window->sdl);
    if (!window->scaler.scale(surface, pixels, width, height, pitchBytes)) {
        return false;
    }
    if (waitForRefresh) {
        waitForNextRefresh(window);
    }
    return SDL_UpdateWindowSurface(window->sdl) == 0;
}

bool presentThroughRenderer(Window* window, const uint32_t* pixels, int width, int height,
                            int pitchBytes, bool waitForRefresh) {
    const char* f = "presentToWindow";
    if (window->renderer == nullptr) {
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, waitForRefresh ? "1" : "0");
        window->renderer = SDL_CreateRenderer(window->sdl, -1, 0);
        if (window->renderer == nullptr) {
            window->presentUnavailable = true;
            complain(f, "SDL cannot make a renderer: %s", SDL_GetError());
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
            complain(f, "SDL cannot make a %d x %d texture: %s", width, height, SDL_GetError());
            return false;
        }
    }
    if (SDL_UpdateTexture(window->texture, nullptr, pixels, pitchBytes) != 0 ||
        SDL_RenderCopy(window->renderer, window->texture, nullptr, nullptr) != 0) {
        complain(f, "SDL cannot draw the image: %s", SDL_GetError());
        return false;
    }
    SDL_RenderPresent(window->renderer);
    return true;
}

} // namespace

bool presentToWindow(HWND handle, const uint32_t* pixels, int width, int height, int pitchBytes,
                     bool waitForRefresh) {
    Window* window = win32::findWindow(handle);
    if (window == nullptr) {
        return false;
    }
    if (pixels == nullptr || width <= 0 || height <= 0 || pitchBytes < width * 4) {
        complain("presentToWindow", "no image to show (%d x %d, pitch %d)", width, height,
                 pitchBytes);
        return false;
    }
    if (isHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        return true; // nothing is shown
    }
    if (window->presentUnavailable) {
        return false;
    }
    if (window->presentPath == Window::PresentPath::undecided) {
        choosePresentPath(window, waitForRefresh);
    }
    if (window->presentPath == Window::PresentPath::surface) {
        if (presentToSurface(window, pixels, width, height, pitchBytes, waitForRefresh)) {
            return true;
        }
        window->presentPath = Window::PresentPath::renderer; // no usable window surface
    }
    return presentThroughRenderer(window, pixels, width, height, pitchBytes, waitForRefresh);
}

bool isLiveWindow(HWND window) {
    return win32::findWindow(window) != nullptr;
}

void setHeadless(bool on) {
    std::lock_guard<std::mutex> lock(win32::videoMutex);
    if (win32::videoStarted) {
        complain("setHeadless", "SDL video has started already; call it before the first window");
        return;
    }
    win32::headless = on;
}

SDL_Window* sdlWindowOf(HWND handle) {
    Window* window = win32::findWindow(handle);
    return window == nullptr ? nullptr : window->sdl;
}

void resetWindowing() {
    ThreadState& thread = win32::thisThread();
    for (auto& entry : thread.windows) {
        win32::releaseSdl(*entry.second);
    }
    thread.windows.clear();
    thread.posted.clear();
    thread.quitPosted = false;
    thread.quitCode = 0;
    {
        std::lock_guard<std::mutex> lock(win32::classMutex);
        win32::classes.clear();
    }
    std::lock_guard<std::mutex> lock(win32::videoMutex);
    if (win32::videoStarted && win32::videoThread == std::this_thread::get_id()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        win32::videoStarted = false;
    }
}

} // namespace standin
