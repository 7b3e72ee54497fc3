// The thread's message queue, DefWindowProcW's closing path, MessageBoxW and
// the host's events turned into messages, independent of the window host.
//
// Implements: PeekMessageW without filters (PM_REMOVE, PM_NOREMOVE), with
// WM_QUIT once the queue is empty; TranslateMessage (no WM_CHAR);
// DispatchMessageW; SendMessageW and PostMessageW within the thread;
// PostQuitMessage; DefWindowProcW's close on WM_CLOSE, SC_CLOSE and Alt+F4;
// MessageBoxW as one line on stderr (MB_OK, MB_ICONERROR) carrying the
// stand-in's held reason. Host events become key messages (with Win32's
// lParam bits), WM_SIZE and WM_CLOSE. Refuses, with a diagnostic: message
// filters, other PeekMessageW flags, messages across threads, other
// WM_SYSCOMMAND commands and message box styles; keys without a virtual-key
// code are dropped, each reported once.
#include "win32/internal.h"

#include <bitset>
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

// Keys without a virtual-key code, each reported once.
std::bitset<65536> reportedUsages;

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

void postKey(Window* window, const HostEvent& event) {
    KeyCode code;
    if (!translateKey(event.usage, event.character, event.numLock, &code)) {
        if (!reportedUsages[event.usage]) {
            reportedUsages[event.usage] = true;
            reportDiagnostic(Diagnostic::WIN32_KEY_UNMAPPED, "PeekMessageW", "HID usage 0x%02x",
                             (unsigned)event.usage);
        }
        return;
    }
    bool down = event.kind == HostEvent::Kind::keyDown;
    // Alt combinations, Alt itself and F10 are system keys in Win32.
    bool system = event.alt || code.virtualKey == VK_MENU || code.virtualKey == VK_F10;
    DWORD bits = keyRepeatCountOne | (DWORD)code.scanCode << keyScanCodeShift;
    if (code.extended) {
        bits |= keyExtendedBit;
    }
    if (event.alt) {
        bits |= keyAltBit;
    }
    if (!down || event.repeat) {
        bits |= keyPreviousStateBit;
    }
    if (!down) {
        bits |= keyTransitionBit;
    }
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    post(window->handle, message, code.virtualKey, (LPARAM)bits, event.time);
}

void handleEvent(const HostEvent& event) {
    if (event.kind == HostEvent::Kind::quit) {
        // Ctrl+C in the terminal: ask every window to close.
        for (auto& entry : thisThread().windows) {
            if (!entry.second->destroying) {
                post(entry.first, WM_CLOSE, 0, 0, event.time);
            }
        }
        return;
    }
    Window* window = findWindowOfHost(event.window);
    if (window == nullptr) {
        return; // an event for no window of this thread
    }
    if (event.kind == HostEvent::Kind::keyDown || event.kind == HostEvent::Kind::keyUp) {
        postKey(window, event);
        return;
    }
    if (window->destroying) {
        return;
    }
    HWND handle = window->handle;
    switch (event.kind) {
    case HostEvent::Kind::resized:
        if (window->state == ShowState::maximized) {
            window->maximizedWidth = event.width;
            window->maximizedHeight = event.height;
        } else if (window->state == ShowState::normal) {
            window->normalWidth = event.width;
            window->normalHeight = event.height;
        }
        sendSizeIfChanged(handle);
        break;
    case HostEvent::Kind::minimized:
        window->state = ShowState::minimized;
        sendSizeIfChanged(handle);
        break;
    // Windows sends WM_SIZE with the client size on every restore and
    // maximise. The size is the window's own: a window minimised while
    // maximised comes back maximised under most window managers, and a host
    // may report that as a restore with no size change of its own.
    case HostEvent::Kind::maximized:
        window->state = ShowState::maximized;
        window->maximizedWidth = event.width;
        window->maximizedHeight = event.height;
        sendSize(handle);
        break;
    case HostEvent::Kind::restored:
        window->state = ShowState::normal;
        window->normalWidth = event.width;
        window->normalHeight = event.height;
        sendSize(handle);
        break;
    case HostEvent::Kind::close:
        post(handle, WM_CLOSE, 0, 0, event.time);
        break;
    default:
        break;
    }
}

} // namespace

void pumpHostEvents() {
    if (thisThread().windows.empty()) {
        return; // only the thread with the windows reads the host's events
    }
    HostEvent event;
    while (host().pollEvent(&event)) {
        handleEvent(event);
    }
}

} // namespace standin::win32

using namespace standin::win32;
using standin::Diagnostic;
using standin::reportDiagnostic;

BOOL WINAPI PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg) {
    const char* f = "PeekMessageW";
    if (msg == nullptr) {
        reportDiagnostic(Diagnostic::WIN32_NULL_POINTER, f, "no MSG given");
        return FALSE;
    }
    if (window != nullptr || filterMin != 0 || filterMax != 0) {
        reportDiagnostic(Diagnostic::WIN32_MESSAGE_FILTER, f);
        return FALSE;
    }
    if ((removeMsg & ~(UINT)PM_REMOVE) != 0) {
        reportDiagnostic(Diagnostic::WIN32_PEEK_FLAGS, f, "0x%x", removeMsg & ~(UINT)PM_REMOVE);
        return FALSE;
    }
    pumpHostEvents();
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
        msg->time = host().ticks();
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
        reportDiagnostic(Diagnostic::WIN32_CROSS_THREAD_MESSAGE, "PostMessageW", "%p",
                         (void*)window);
        return FALSE;
    }
    post(window, message, wParam, lParam, host().ticks());
    return TRUE;
}

LRESULT WINAPI SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = findWindow(handle);
    if (window == nullptr) {
        reportDiagnostic(Diagnostic::WIN32_CROSS_THREAD_MESSAGE, "SendMessageW", "%p",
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
            reportDiagnostic(Diagnostic::WIN32_SYSCOMMAND, "DefWindowProcW", "0x%x",
                             (unsigned)(wParam & 0xFFF0));
        }
        return 0;
    default:
        return 0;
    }
}

int WINAPI MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    if ((type & ~(UINT)MB_ICONERROR) != MB_OK) {
        reportDiagnostic(Diagnostic::WIN32_MESSAGE_BOX_STYLE, "MessageBoxW", "0x%x", type);
        return 0;
    }
    // No dialog: one line on stderr, the caption Win32 uses when none is given.
    std::string line =
        (caption == nullptr ? std::string("Error") : toUtf8(caption)) + ": " + toUtf8(text);
    // What the stand-in knows of the failure being reported goes on the same line.
    std::string reason = standin::takeHeldDiagnostic();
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
