// Internal to the Win32 stand-in: the narrow contract between its
// window-system-independent part (class registry, windows as Win32 sees them,
// message queue, the default closing path, virtual-key mapping) and a window
// host that shows windows and reads the user's input.
//
// Hosts (one is built in, chosen at build time):
//   host_sdl.cpp      SDL2: real windows on a desktop, or none (headless).
//   host_browser.cpp  a browser canvas, in a WebAssembly build.
//
// A host knows nothing of messages or virtual keys: it reports what the user
// did as HostEvents (keys as USB HID usages of the physical key), and the
// independent part turns them into messages. Every entry point runs on the
// thread that made the first window.
#pragma once

#include "diagnostics.h"
#include "raster/row_extent.h"

#include <cstdint>
#include <string>

namespace standin::win32 {

// A host's window, opaque to the rest of the stand-in.
struct HostWindow;

enum class HostShowState { normal, minimized, maximized };

struct HostEvent {
    enum class Kind {
        keyDown,   // a key went down (again, when `repeat`)
        keyUp,     // a key went up
        resized,   // the client area has a new size: width x height
        minimized, // the window was minimised
        maximized, // the window was maximised: its client area is width x height
        restored,  // the window was restored: its client area is width x height
        close,     // the user asked to close the window (close box, page left)
        quit,      // the user asked to end the program (Ctrl+C in a terminal)
    };
    Kind kind = Kind::close;
    HostWindow* window = nullptr; // null for quit
    uint32_t time = 0;            // milliseconds since the host started
    // Keys.
    uint16_t usage = 0;     // USB HID usage (keyboard page 0x07) of the physical key
    uint32_t character = 0; // the layout's character for letters and digits ('a', '7'), else 0
    bool repeat = false;    // an auto-repeat of a key that is down
    bool alt = false;       // Alt was held
    bool numLock = false;   // Num Lock was on
    // Sizes: the client area in pixels.
    int width = 0;
    int height = 0;
};

struct Host {
    const char* name;
    // What the stand-in holds for the program's own report when start fails:
    // the code's text, then start's reason ("cannot start SDL video: no
    // display (x11: ...)").
    Diagnostic startFailure;
    // Starts the window system on this thread; headless asks for one that
    // needs no display (tools, tests). False with the reason when it cannot.
    bool (*start)(bool headless, std::string* reason);
    // Ends the window system (tests start it again).
    void (*stop)();
    // A hidden, resizable window whose client area is clientWidth x
    // clientHeight at (x, y); null with the reason when it cannot be made.
    HostWindow* (*createWindow)(const std::string& titleUtf8, int x, int y, int clientWidth,
                                int clientHeight, std::string* reason);
    void (*destroyWindow)(HostWindow* window);
    void (*setVisible)(HostWindow* window, bool visible);
    void (*setShowState)(HostWindow* window, HostShowState state);
    // The client size the window has when maximised on its display.
    void (*maximizedSize)(HostWindow* window, int* width, int* height);
    // The next event waiting, without blocking; false when there is none.
    bool (*pollEvent)(HostEvent* event);
    // Shows an X8R8G8B8 image (pitch in bytes) on the whole client area,
    // scaled to fit. changedRows: null, or one extent per image row holding
    // every pixel that differs from the last image given for this window (a
    // host whose window still shows that image may copy only those).
    // waitForRefresh: at most one image per display refresh. False with the
    // reason when the image cannot be shown; the reason may be left empty
    // when it was given for this window before.
    bool (*present)(HostWindow* window, const uint32_t* pixels, int width, int height,
                    int pitchBytes, const RowExtent* changedRows, bool waitForRefresh,
                    std::string* reason);
    // Milliseconds since the host started, wrapping at 2^32: the clock of
    // HostEvent::time, and the time of the messages the stand-in posts.
    uint32_t (*ticks)();
};

// The host this build uses.
const Host& host();

} // namespace standin::win32
