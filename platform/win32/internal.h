// Internal to the Win32 stand-in: the state its window-system-independent
// files share (classes.cpp, windows.cpp, messages.cpp, keys.cpp). Knows no
// window system: each window holds its host's HostWindow (host.h). Nothing
// outside platform/win32 includes this header.
#pragma once

#include "win32/host.h"
#include "win32/win32.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

namespace standin::win32 {

enum class ShowState { normal, minimized, maximized };

// One top-level window. The handle is an id that is never reused, so a stale
// HWND never finds a later window.
struct Window {
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Destroys the host's window with it (also at exit, for windows a
    // program leaves open).
    ~Window();

    HWND handle = nullptr;
    HostWindow* host = nullptr; // owned
    WNDPROC proc = nullptr;
    bool visible = false;
    bool destroying = false; // inside DestroyWindow: WM_DESTROY / WM_NCDESTROY
    ShowState state = ShowState::normal;
    int normalWidth = 0; // client size when restored
    int normalHeight = 0;
    int maximizedWidth = 0; // client size when maximised
    int maximizedHeight = 0;
    // The last WM_SIZE sent, so that one is sent only when size or state change.
    bool sizeSent = false;
    WPARAM sentSizeType = 0;
    LPARAM sentSize = 0;
};

// A thread's windows and message queue. Windows live on the thread that made
// them; the host runs on one such thread (the first that makes a window).
struct ThreadState {
    std::map<HWND, std::unique_ptr<Window>> windows; // in creation order
    std::deque<MSG> posted;
    bool quitPosted = false; // PostQuitMessage: WM_QUIT once the queue is empty
    int quitCode = 0;
};

ThreadState& thisThread();
Window* findWindow(HWND window);
Window* findWindowOfHost(const HostWindow* host);

// classes.cpp: the window procedure of a registered class (by name, without
// case, or by atom); false when there is no such class.
bool findClassProcedure(LPCWSTR name, WNDPROC* proc);
// The class name as a diagnostic shows it: "Name" in quotes, or #atom.
std::string classNameForMessage(LPCWSTR name);
// Tests: forget every registered class.
void forgetClasses();

// The client size and WM_SIZE type for the window's show state.
void clientSize(const Window& window, WPARAM* sizeType, int* width, int* height);

// Sends WM_SIZE with the client size and show state.
void sendSize(HWND window);

// Sends WM_SIZE when the client size or show state differ from the last one
// sent (always the first time).
void sendSizeIfChanged(HWND window);

// Reads every waiting host event and turns it into messages.
void pumpHostEvents();

// The Win32 view of a key: virtual-key code, scan code (set 1) and whether
// Win32 marks the key as extended.
struct KeyCode {
    UINT virtualKey = 0;
    BYTE scanCode = 0;
    bool extended = false;
};
// usage: the physical key's USB HID usage; character: the layout's
// character for letters and digits ('a', '7'), else 0. False for a key that
// has no virtual-key code here.
bool translateKey(uint16_t usage, uint32_t character, bool numLock, KeyCode* code);

// wchar_t text (UTF-32, or UTF-16 where wchar_t has 16 bits) as UTF-8.
std::string toUtf8(LPCWSTR text);

} // namespace standin::win32
