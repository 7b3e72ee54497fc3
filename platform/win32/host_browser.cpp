// The browser window host: the one window is the page's canvas.
//
// Implements: one window at a time (the canvas #canvas); the page's title as
// the window's; the back buffer shown on the canvas scaled to its size;
// headless (a module that draws for the page's own use, such as the
// inspector's replay): windows that show nothing, with no canvas, title,
// listeners or waits;
// waiting for the next animation frame (the display's refresh) when asked;
// keys (the page's keydown/keyup, as HID usages), the canvas's size in device
// pixels (CSS size times devicePixelRatio) when it changes, and leaving the
// page (a close). Refuses: a second window, minimising and maximising (a page
// has neither; the request is reported and ignored).
//
// The page's script (host_browser.js) calls standin_browser_event for each
// event; that only queues it. The program reads the queue through pollEvent,
// between frames, as messages.
#include "win32/host.h"

#include "d3d9/recorder.h"
#include "diagnostics.h"

#include <emscripten.h>

#include <cmath>
#include <deque>

extern "C" {
// host_browser.js.
int standin_browser_start(void);
void standin_browser_set_title(const char* title);
void standin_browser_client_size(int* width, int* height);
// changedRows: null, or one extent (two int32: first, end) per image row
// holding every pixel that differs from the last image presented.
void standin_browser_present(const uint32_t* pixels, int width, int height, int pitchBytes,
                             const standin::RowExtent* changedRows);
void standin_browser_wait_frame(void); // resumes at the next animation frame
// Hands a frame's trace to the page and resumes when the page says so.
void standin_browser_inspect_hold(const char* trace, int length);
void standin_browser_stop(void);
}

namespace standin::win32 {

struct HostWindow {
    int width = 0; // the client size asked for (headless)
    int height = 0;
    bool visible = false;
    // The canvas shows the last image presented for this window.
    bool canvasShowsLast = false;
};

namespace {

HostWindow* theWindow = nullptr;
std::deque<HostEvent> queued;
bool headlessHost = false;

bool start(bool headless, std::string* reason) {
    headlessHost = headless;
    if (headless) {
        return true;
    }
    if (standin_browser_start() == 0) {
        *reason = "the page has no canvas with the id \"canvas\"";
        return false;
    }
    return true;
}

void stop() {
    if (!headlessHost) {
        standin_browser_stop();
    }
    queued.clear();
}

HostWindow* createWindow(const std::string& title, int, int, int width, int height,
                         std::string* reason) {
    if (theWindow != nullptr) {
        *reason = "the page has one canvas, shown by one window";
        return nullptr;
    }
    theWindow = new HostWindow();
    theWindow->width = width;
    theWindow->height = height;
    if (!headlessHost) {
        standin_browser_set_title(title.c_str());
    }
    return theWindow;
}

void destroyWindow(HostWindow* window) {
    if (window == theWindow) {
        delete theWindow;
        theWindow = nullptr;
    }
}

void setVisible(HostWindow* window, bool visible) {
    window->visible = visible;
}

void setShowState(HostWindow*, HostShowState state) {
    if (state != HostShowState::normal) {
        reportDiagnostic(Diagnostic::WIN32_BROWSER_SHOW_STATE, "ShowWindow");
    }
}

void maximizedSize(HostWindow* window, int* width, int* height) {
    if (headlessHost) {
        *width = window->width;
        *height = window->height;
        return;
    }
    standin_browser_client_size(width, height);
}

// Milliseconds since the page started, wrapping as GetTickCount does.
uint32_t ticks() {
    return (uint32_t)std::fmod(emscripten_get_now(), 4294967296.0);
}

bool pollEvent(HostEvent* event) {
    if (queued.empty()) {
        return false;
    }
    *event = queued.front();
    queued.pop_front();
    return true;
}

// The canvas takes only the changed rows' parts while it shows the last
// image (the page's script also checks that the image is the same buffer of
// the same size), else the whole image.
bool present(HostWindow* window, const uint32_t* pixels, int width, int height, int pitchBytes,
             const RowExtent* changedRows, bool waitForRefresh, std::string*) {
    if (headlessHost) {
        return true; // shown nowhere, as on a headless display
    }
    if (window->visible) {
        standin_browser_present(pixels, width, height, pitchBytes,
                                window->canvasShowsLast ? changedRows : nullptr);
    }
    window->canvasShowsLast = window->visible;
    if (waitForRefresh) {
        standin_browser_wait_frame();
    }
    return true;
}

const Host browserHost = {
    "browser",     Diagnostic::WIN32_BROWSER_START,
    start,         stop,
    createWindow,  destroyWindow,
    setVisible,    setShowState,
    maximizedSize, pollEvent,
    present,       ticks,
};

} // namespace

const Host& host() {
    return browserHost;
}

} // namespace standin::win32

// Called by host_browser.js for every event of the page; queues it.
// kind: HostEvent::Kind's value. flags: 1 repeat, 2 alt, 4 Num Lock.
extern "C" EMSCRIPTEN_KEEPALIVE void standin_browser_event(int kind, int usage, int character,
                                                           int flags, int width, int height) {
    using standin::win32::HostEvent;
    if (standin::win32::theWindow == nullptr || kind < 0 ||
        kind > static_cast<int>(HostEvent::Kind::quit)) {
        return;
    }
    HostEvent event;
    event.kind = static_cast<HostEvent::Kind>(kind);
    event.window = event.kind == HostEvent::Kind::quit ? nullptr : standin::win32::theWindow;
    event.time = standin::win32::ticks();
    event.usage = (uint16_t)usage;
    event.character = (uint32_t)character;
    event.repeat = (flags & 1) != 0;
    event.alt = (flags & 2) != 0;
    event.numLock = (flags & 4) != 0;
    event.width = width;
    event.height = height;
    standin::win32::queued.push_back(event);
}

// Called by host_browser.js when the page's Inspect is pressed (on: 1) or
// given up before its frame came (on: 0). The frame in progress, whose
// Present waits for the display, finishes unrecorded; the next frame is
// recorded, and at its Present, once it is recorded, the program stays
// suspended while the page shows the trace (standin_browser_inspect_hold),
// until the page resumes it. The program sees only a longer wait in Present.
extern "C" EMSCRIPTEN_KEEPALIVE void standin_browser_inspect(int on) {
    if (on == 0) {
        standin::cancelFrameTraceRequest();
        return;
    }
    standin::requestFrameTrace([](const std::string& trace) {
        standin_browser_inspect_hold(trace.data(), (int)trace.size());
    });
}
