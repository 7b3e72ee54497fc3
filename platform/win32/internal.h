// Internal to the Win32 stand-in: the state its source files share. Nothing
// outside platform/win32 includes this header.
#pragma once

#include "win32.h"
#include "window_host.h"

#include <SDL.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace standin::win32 {

enum class ShowState { normal, minimized, maximized };

// One top-level window. The handle is an id that is never reused, so a stale
// HWND never finds a later window.
struct Window {
    HWND handle = nullptr;
    SDL_Window* sdl = nullptr;
    Uint32 sdlId = 0;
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
    // How presentToWindow shows images on a display, decided on the first
    // present: through an SDL renderer on a GPU, else on the window surface.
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
};

// A thread's windows and message queue. Windows live on the thread that made
// them; SDL allows only one such thread (the first that makes a window).
struct ThreadState {
    std::map<HWND, std::unique_ptr<Window>> windows; // in creation order
    std::deque<MSG> posted;
    bool quitPosted = false; // PostQuitMessage: WM_QUIT once the queue is empty
    int quitCode = 0;
};

ThreadState& thisThread();
Window* findWindow(HWND window);
Window* findWindowBySdlId(Uint32 sdlId);

// The client size and WM_SIZE type for the window's show state.
void clientSize(const Window& window, WPARAM* sizeType, int* width, int* height);

// Sends WM_SIZE with the client size and show state.
void sendSize(HWND window);

// Sends WM_SIZE when the client size or show state differ from the last one
// sent (always the first time).
void sendSizeIfChanged(HWND window);

// Reads every waiting SDL event and turns it into messages.
void pumpSdlEvents();

// The Win32 view of an SDL key: virtual-key code, scan code (set 1) and
// whether Win32 marks the key as extended.
struct KeyCode {
    UINT virtualKey = 0;
    BYTE scanCode = 0;
    bool extended = false;
};
// False for a key that has no virtual-key code here.
bool translateKey(const SDL_Keysym& key, KeyCode* code);

// wchar_t text (UTF-32, or UTF-16 where wchar_t has 16 bits) as UTF-8.
std::string toUtf8(LPCWSTR text);

// One line on stderr, "function: what" (after a held reason, if any).
void complain(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The cause of a failure the program reports itself ("function: what"):
// MessageBoxW adds it to the program's own line; otherwise it is printed as
// its own line before the next complaint, or when the process exits.
void holdReason(const char* function, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The reason held and not yet shown (empty if none); it is no longer held.
std::string takeHeldReason();

} // namespace standin::win32
