// The browser window host: the one window is the page's canvas.
//
// Implements: one window at a time (the canvas #canvas); the page's title as
// the window's; the back buffer shown on the canvas scaled to its size;
// headless (a module that draws for the page's own use, such as the
// inspector's replay): windows that show nothing, with no canvas, title,
// listeners or waits;
// waiting for the next animation frame (the display's refresh) when asked;
// holding the program while the page shows an inspected frame's trace
// (holdWhileInspected, host_browser.h);
// keys (the page's keydown/keyup, as HID usages), the canvas's size in device
// pixels (CSS size times devicePixelRatio) when it changes, and leaving the
// page (a close). Refuses: a second window, minimising and maximising (a page
// has neither; the request is reported and ignored).
//
// The page's script (host_browser.js) calls standin_browser_event for each
// event; that only queues it. The program reads the queue through pollEvent,
// between frames, as messages.
#include "win32/host_browser.h"

#include "diagnostics.h"
#include "win32/host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

extern "C" {
// host_browser.js.
int standin_browser_start(void);
void standin_browser_set_title(const char* title);
void standin_browser_client_size(int* width, int* height);
// The start of a presentation of the back buffer at `pixels`: 1 when the
// canvas needs the whole image (its size changed, or it shows another
// buffer's image or the page's own drawing), else 0.
int standin_browser_present_begin(const uint32_t* pixels, int width, int height);
// Puts the rectangle x, y, w, h of the RGBA image `rgba` (width x height,
// four bytes a pixel) on the canvas, the image's top row on the canvas's row
// `top`.
void standin_browser_present_put(const uint8_t* rgba, int width, int height, int top, int x, int y,
                                 int w, int h);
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
    // One band of rows of the image as the canvas takes it (RGBA bytes,
    // width x kBandRows), converted and put band after band: the page's
    // ImageData is a view of it, so that only the rectangle put is copied,
    // once, and the conversion reuses the same memory for every band
    // rather than spreading over a whole image's.
    std::vector<uint32_t> rgba;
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

// The rows are put on the canvas in bands of this many, each band the
// rectangle of the columns its changed rows span: the program's frame
// changes a few hundred pixels of each of most rows, and one rectangle round
// all of them holds more than twice the pixels changed (each pixel put is
// read and written again by the canvas, which pushes the next frame's
// pixels out of the processor's caches).
constexpr int kBandRows = 32;

// X8R8G8B8 words (0x00RRGGBB, little-endian) to the canvas's RGBA bytes, a
// word each (0xFFBBGGRR); a loop the compiler makes 128-bit SIMD.
void toRgba(const uint32_t* from, uint32_t* to, int count) {
    for (int x = 0; x < count; ++x) {
        const uint32_t v = from[x];
        to[x] = 0xFF000000u | (v & 0xFF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    }
}

// Converts the rows' changed parts (changedRows; every pixel when null) into
// RGBA and puts them on the canvas, band by band: each band's rectangle from
// its first changed row to its last, across the columns any of them changed,
// converted whole (the band's buffer holds the band last converted, perhaps
// another's, wherever this one is not converted).
void putImage(HostWindow* window, const uint32_t* pixels, int width, int height, int pitchBytes,
              const RowExtent* changedRows) {
    window->rgba.resize((size_t)width * kBandRows);
    uint32_t* const band = window->rgba.data();
    const size_t pitch = (size_t)pitchBytes / sizeof(uint32_t);
    for (int top = 0; top < height; top += kBandRows) {
        const int bottom = std::min(height, top + kBandRows);
        int left = 0, right = width, firstRow = top, endRow = bottom;
        if (changedRows != nullptr) {
            left = width;
            right = 0;
            firstRow = bottom;
            endRow = top;
            for (int y = top; y < bottom; ++y) {
                const int first = std::max(0, changedRows[y].first);
                const int end = std::min(width, changedRows[y].end);
                if (first < end) {
                    left = std::min(left, first);
                    right = std::max(right, end);
                    firstRow = std::min(firstRow, y);
                    endRow = y + 1;
                }
            }
        }
        if (left >= right) {
            continue;
        }
        for (int y = firstRow; y < endRow; ++y) {
            toRgba(pixels + y * pitch + left, band + (size_t)(y - top) * width + left,
                   right - left);
        }
        standin_browser_present_put(reinterpret_cast<const uint8_t*>(band), width, kBandRows, top,
                                    left, firstRow - top, right - left, endRow - firstRow);
    }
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
        const bool whole =
            standin_browser_present_begin(pixels, width, height) != 0 || !window->canvasShowsLast;
        putImage(window, pixels, width, height, pitchBytes, whole ? nullptr : changedRows);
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

// The recorded frame's trace to the page, the program suspended meanwhile.
void standin::win32::holdWhileInspected(const std::string& trace) {
    standin_browser_inspect_hold(trace.data(), (int)trace.size());
}
