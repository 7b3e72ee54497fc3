// The page's Inspect: joins the device's call recorder (d3d9/recorder.h),
// which records a requested frame and hands its trace on, to the browser
// window host (win32/host_browser.h), which shows the trace to the page and
// holds the program meanwhile. Neither of them knows the other; only the
// page's program links this file (cmake/web.cmake).
#include "d3d9/recorder.h"
#include "win32/host_browser.h"

#include <emscripten.h>

// Called by host_browser.js when the page's Inspect is pressed (on: 1) or
// given up before its frame came (on: 0). The frame in progress, whose
// Present waits for the display, finishes unrecorded; the next frame is
// recorded, and at its Present, once it is recorded, the program stays
// suspended while the page shows the trace (holdWhileInspected), until the
// page resumes it. The program sees only a longer wait in Present.
extern "C" EMSCRIPTEN_KEEPALIVE void standin_browser_inspect(int on) {
    if (on == 0) {
        standin::cancelFrameTraceRequest();
        return;
    }
    standin::requestFrameTrace(standin::win32::holdWhileInspected);
}
