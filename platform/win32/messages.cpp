// The thread's message queue, DefWindowProcW, MessageBoxW and the SDL events
// turned into messages.
#include "internal.h"

#include <cstdio>
#include <string>

namespace standin::win32 {

namespace {

// lParam bits of a key message.
constexpr DWORD keyRepeatCountOne = 1;
constexpr int keyScanCodeShift = 16;
constexpr DWORD keyExtendedBit = 1u << 24;
constexpr DWORD keyAltBit = 1u << 29;
constexpr DWORD keyPreviousStateBit = 1u << 30;
constexpr DWORD keyTransitionBit = 1u << 31;

bool warnedScancodes[SDL_NUM_SCANCODES];

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time) {
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = time;
    msg.pt.x = 0;
    msg.pt.y = 0;
    thisThread().posted.push_back(msg);
}

void postKey(const SDL_KeyboardEvent& event) {
    Window* window = findWindowBySdlId(event.windowID);
    if (window == nullptr) {
        return; // a key for no window of this thread
    }
    KeyCode code;
    if (!translateKey(event.keysym, &code)) {
        SDL_Scancode scancode = event.keysym.scancode;
        if (scancode >= 0 && scancode < SDL_NUM_SCANCODES && !warnedScancodes[scancode]) {
            warnedScancodes[scancode] = true;
            complain("PeekMessageW", "key \"%s\" has no virtual-key code here; ignored",
                     SDL_GetScancodeName(scancode));
        }
        return;
    }
    bool down = event.type == SDL_KEYDOWN;
    bool altHeld = (event.keysym.mod & KMOD_ALT) != 0;
    // Alt combinations, Alt itself and F10 are system keys in Win32.
    bool system = altHeld || code.virtualKey == VK_MENU || code.virtualKey == VK_F10;
    DWORD bits = keyRepeatCountOne | (DWORD)code.scanCode << keyScanCodeShift;
    if (code.extended) {
        bits |= keyExtendedBit;
    }
    if (altHeld) {
        bits |= keyAltBit;
    }
    if (!down || event.repeat != 0) {
        bits |= keyPreviousStateBit;
    }
    if (!down) {
        bits |= keyTransitionBit;
    }
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    post(window->handle, message, code.virtualKey, (LPARAM)bits, event.timestamp);
}

void handleWindowEvent(const SDL_WindowEvent& event) {
    Window* window = findWindowBySdlId(event.windowID);
    if (window == nullptr || window->destroying) {
        return;
    }
    HWND handle = window->handle;
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (window->state == ShowState::maximized) {
            window->maximizedWidth = event.data1;
            window->maximizedHeight = event.data2;
        } else if (window->state == ShowState::normal) {
            window->normalWidth = event.data1;
            window->normalHeight = event.data2;
        }
        sendSizeIfChanged(handle);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        window->state = ShowState::minimized;
        sendSizeIfChanged(handle);
        break;
    // Windows sends WM_SIZE with the client size on every restore and
    // maximise. The size is the window's own: a window minimised while
    // maximised comes back maximised under most window managers, and SDL may
    // report that as a restore with no size change of its own.
    case SDL_WINDOWEVENT_MAXIMIZED:
        window->state = ShowState::maximized;
        SDL_GetWindowSize(window->sdl, &window->maximizedWidth, &window->maximizedHeight);
        sendSize(handle);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        window->state = ShowState::normal;
        SDL_GetWindowSize(window->sdl, &window->normalWidth, &window->normalHeight);
        sendSize(handle);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        post(handle, WM_CLOSE, 0, 0, event.timestamp);
        break;
    default:
        break;
    }
}

} // namespace

void pumpSdlEvents() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || thisThread().windows.empty()) {
        return; // only the thread with the windows reads SDL's events
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            postKey(event.key);
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(event.window);
            break;
        case SDL_QUIT:
            // Ctrl+C in the terminal: ask every window to close.
            for (auto& entry : thisThread().windows) {
                if (!entry.second->destroying) {
                    post(entry.first, WM_CLOSE, 0, 0, event.quit.timestamp);
                }
            }
            break;
        default:
            break;
        }
    }
}

} // namespace standin::win32

using namespace standin::win32;

BOOL WINAPI PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg) {
    const char* f = "PeekMessageW";
    if (msg == nullptr) {
        complain(f, "no MSG given");
        return FALSE;
    }
    if (window != nullptr || filterMin != 0 || filterMax != 0) {
        complain(f, "window and message filters are not implemented (pass NULL, 0, 0)");
        return FALSE;
    }
    if ((removeMsg & ~(UINT)PM_REMOVE) != 0) {
        complain(f, "flags 0x%x are not implemented (only PM_REMOVE, PM_NOREMOVE)",
                 removeMsg & ~(UINT)PM_REMOVE);
        return FALSE;
    }
    pumpSdlEvents();
    ThreadState& thread = thisThread();
    if (!thread.posted.empty()) {
        *msg = thread.posted.front();
        if ((removeMsg & PM_REMOVE) != 0) {
            thread.posted.pop_front();
        }
        return TRUE;
    }
    if (thread.quitPosted) {
        msg->hwnd = nullptr;
        msg->message = WM_QUIT;
        msg->wParam = (WPARAM)(intptr_t)thread.quitCode;
        msg->lParam = 0;
        msg->time = SDL_GetTicks();
        msg->pt.x = 0;
        msg->pt.y = 0;
        if ((removeMsg & PM_REMOVE) != 0) {
            thread.quitPosted = false;
        }
        return TRUE;
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (msg == nullptr) {
        return FALSE;
    }
    // No WM_CHAR is made; the answer is whether this was a key message.
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) {
        return 0; // thread messages go to no window procedure
    }
    Window* window = findWindow(msg->hwnd);
    if (window == nullptr) {
        return 0; // destroyed since the message was taken
    }
    return window->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && findWindow(window) == nullptr) {
        complain("PostMessageW",
                 "%p is not a window of this thread (posting across threads is not implemented)",
                 (void*)window);
        return FALSE;
    }
    post(window, message, wParam, lParam, SDL_GetTicks());
    return TRUE;
}

LRESULT WINAPI SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = findWindow(handle);
    if (window == nullptr) {
        complain("SendMessageW",
                 "%p is not a window of this thread (sending across threads is not implemented)",
                 (void*)handle);
        return 0;
    }
    return window->proc(handle, message, wParam, lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
    ThreadState& thread = thisThread();
    thread.quitPosted = true;
    thread.quitCode = exitCode;
}

LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (lParam & (LPARAM)keyAltBit) != 0) {
            SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are used by the system itself.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessageW(window, WM_CLOSE, 0, 0);
        } else {
            complain("DefWindowProcW", "WM_SYSCOMMAND 0x%x is not implemented",
                     (unsigned)(wParam & 0xFFF0));
        }
        return 0;
    default:
        return 0;
    }
}

int WINAPI MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    if ((type & ~(UINT)MB_ICONERROR) != MB_OK) {
        complain("MessageBoxW", "style 0x%x is not implemented (only MB_OK, MB_ICONERROR)", type);
        return 0;
    }
    // No dialog: one line on stderr, the caption Win32 uses when none is given.
    std::string line =
        (caption == nullptr ? std::string("Error") : toUtf8(caption)) + ": " + toUtf8(text);
    // What the stand-in knows of the failure being reported goes on the same line.
    std::string reason = takeHeldReason();
    if (!reason.empty()) {
        line += " (" + reason + ")";
    }
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return IDOK;
}
