// Windows as Win32 sees them, independent of the window host: CreateWindowExW,
// ShowWindow, DestroyWindow, IsWindow, GetClientRect, the client size and its
// WM_SIZE bookkeeping, and the functions of window_host.h, which hand the
// showing to the host (host.h).
//
// Implements: top-level WS_OVERLAPPEDWINDOW windows of a registered class,
// with the client area Windows 10 gives such a window; the show commands a
// program starts and restores with; windows on one thread (the first that
// makes one). Refuses, with a diagnostic and a failed call: extended styles,
// child and owned windows, menus, other styles and show commands, windows on
// a second thread. Without a window system (no display) CreateWindowExW fails
// and holds the host's reason for the program's own report (MessageBoxW).
#include "win32/internal.h"
#include "win32/window_host.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace standin::win32 {

namespace {

// What Windows 10 adds around the client area of a WS_OVERLAPPEDWINDOW: a
// sizing frame of 8 pixels on the left, right and bottom, and 31 on top
// (frame and caption). An 800 x 600 window has a 784 x 561 client area.
constexpr int overlappedFrameWidth = 16;
constexpr int overlappedFrameHeight = 39;

std::atomic<uintptr_t> nextHandle{0x10020};

// The host runs on one thread: the first that makes a window.
std::mutex hostMutex;
bool hostStarted = false;
std::thread::id hostThread;
bool headless = false;

thread_local ThreadState threadState;

// Starts the host on this thread, once. False (with a diagnostic) when it
// cannot start or runs on another thread.
bool startHost(const char* function) {
    std::lock_guard<std::mutex> lock(hostMutex);
    if (hostStarted) {
        if (hostThread != std::this_thread::get_id()) {
            reportDiagnostic(Diagnostic::WIN32_THREAD, function);
            return false;
        }
        return true;
    }
    std::string reason;
    if (!host().start(headless, &reason)) {
        // The program says itself that it has no window; this says why.
        holdDiagnostic(host().startFailure, function, "%s", reason.c_str());
        return false;
    }
    hostStarted = true;
    hostThread = std::this_thread::get_id();
    return true;
}

} // namespace

Window::~Window() {
    if (host != nullptr) {
        win32::host().destroyWindow(host);
    }
}

ThreadState& thisThread() {
    return threadState;
}

Window* findWindow(HWND window) {
    auto found = threadState.windows.find(window);
    return found == threadState.windows.end() ? nullptr : found->second.get();
}

Window* findWindowOfHost(const HostWindow* host) {
    if (host == nullptr) {
        return nullptr;
    }
    for (auto& entry : threadState.windows) {
        if (entry.second->host == host) {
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
using standin::Diagnostic;
using standin::reportDiagnostic;

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    const char* f = "CreateWindowExW";
    if (exStyle != 0) {
        reportDiagnostic(Diagnostic::WIN32_EXTENDED_STYLE, f, "0x%x", (unsigned)exStyle);
        return nullptr;
    }
    if (parent != nullptr) {
        reportDiagnostic(Diagnostic::WIN32_CHILD_WINDOW, f);
        return nullptr;
    }
    if (menu != nullptr) {
        reportDiagnostic(Diagnostic::WIN32_MENU, f);
        return nullptr;
    }
    if (style != WS_OVERLAPPEDWINDOW) {
        reportDiagnostic(Diagnostic::WIN32_WINDOW_STYLE, f, "0x%x", (unsigned)style);
        return nullptr;
    }
    if (className == nullptr) {
        reportDiagnostic(Diagnostic::WIN32_NULL_POINTER, f, "no class name given");
        return nullptr;
    }
    WNDPROC proc = nullptr;
    if (!findClassProcedure(className, &proc)) {
        reportDiagnostic(Diagnostic::WIN32_CLASS_NOT_REGISTERED, f, "%s",
                         classNameForMessage(className).c_str());
        return nullptr;
    }
    int clientWidth = width - overlappedFrameWidth;
    int clientHeight = height - overlappedFrameHeight;
    if (clientWidth <= 0 || clientHeight <= 0) {
        reportDiagnostic(Diagnostic::WIN32_NO_CLIENT_AREA, f, "%d x %d", width, height);
        return nullptr;
    }
    if (!startHost(f)) {
        return nullptr;
    }
    std::string reason;
    HostWindow* hostWindow =
        host().createWindow(toUtf8(windowName), x, y, clientWidth, clientHeight, &reason);
    if (hostWindow == nullptr) {
        reportDiagnostic(Diagnostic::WIN32_HOST_WINDOW, f, "%s", reason.c_str());
        return nullptr;
    }

    auto window = std::make_unique<Window>();
    window->handle = reinterpret_cast<HWND>(nextHandle.fetch_add(4));
    window->host = hostWindow;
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
        reportDiagnostic(Diagnostic::WIN32_NOT_A_WINDOW, f, "%p", (void*)handle);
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
        reportDiagnostic(Diagnostic::WIN32_SHOW_COMMAND, f, "%d", showCommand);
        return FALSE;
    }
    if (show != window->visible) {
        host().setVisible(window->host, show);
    }
    switch (showCommand) {
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        if (window->state != ShowState::normal) {
            host().setShowState(window->host, HostShowState::normal);
            window->state = ShowState::normal;
        }
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        if (window->state != ShowState::minimized) {
            host().setShowState(window->host, HostShowState::minimized);
            window->state = ShowState::minimized;
        }
        break;
    case SW_SHOWMAXIMIZED:
        if (window->state != ShowState::maximized) {
            host().maximizedSize(window->host, &window->maximizedWidth, &window->maximizedHeight);
            host().setShowState(window->host, HostShowState::maximized);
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
        reportDiagnostic(Diagnostic::WIN32_NOT_A_WINDOW, f, "%p", (void*)handle);
        return FALSE;
    }
    if (window->destroying) {
        reportDiagnostic(Diagnostic::WIN32_BEING_DESTROYED, f, "%p", (void*)handle);
        return FALSE;
    }
    window->destroying = true;
    SendMessageW(handle, WM_DESTROY, 0, 0);
    SendMessageW(handle, WM_NCDESTROY, 0, 0);

    ThreadState& thread = thisThread();
    thread.windows.erase(handle); // and the host's window with it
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
        reportDiagnostic(Diagnostic::WIN32_NOT_A_WINDOW, f, "%p", (void*)handle);
        return FALSE;
    }
    if (rect == nullptr) {
        reportDiagnostic(Diagnostic::WIN32_NULL_POINTER, f, "no RECT given");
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

namespace standin {

bool presentToWindow(HWND handle, const uint32_t* pixels, int width, int height, int pitchBytes,
                     bool waitForRefresh, const RowExtent* changedRows) {
    win32::Window* window = win32::findWindow(handle);
    if (window == nullptr) {
        return false;
    }
    if (pixels == nullptr || width <= 0 || height <= 0 || pitchBytes < width * 4) {
        reportDiagnostic(Diagnostic::WIN32_PRESENT_IMAGE, "presentToWindow", "%d x %d, pitch %d",
                         width, height, pitchBytes);
        return false;
    }
    std::string reason;
    if (!win32::host().present(window->host, pixels, width, height, pitchBytes, changedRows,
                               waitForRefresh, &reason)) {
        if (!reason.empty()) {
            reportDiagnostic(Diagnostic::WIN32_PRESENT, "presentToWindow", "%s", reason.c_str());
        }
        return false;
    }
    return true;
}

bool isLiveWindow(HWND window) {
    return win32::findWindow(window) != nullptr;
}

void setHeadless(bool on) {
    std::lock_guard<std::mutex> lock(win32::hostMutex);
    if (win32::hostStarted) {
        reportDiagnostic(Diagnostic::WIN32_HEADLESS_TOO_LATE, "setHeadless");
        return;
    }
    win32::headless = on;
}

void resetWindowing() {
    win32::ThreadState& thread = win32::thisThread();
    thread.windows.clear(); // and the hosts' windows with them
    thread.posted.clear();
    thread.quitPosted = false;
    thread.quitCode = 0;
    win32::forgetClasses();
    std::lock_guard<std::mutex> lock(win32::hostMutex);
    if (win32::hostStarted && win32::hostThread == std::this_thread::get_id()) {
        win32::host().stop();
        win32::hostStarted = false;
    }
}

} // namespace standin
