// libFuzzer target: any bytes as a frame's trace. The reader must accept or
// refuse them with one line naming the file and line, never crash, and
// refuse a line longer than its bound; a trace
// it accepts has its draws listed in order with their names and every call
// in words; one for a small back buffer is replayed, and the history of
// every pixel must end in the replayed picture (the fragments' path against
// the program's), and a trace must not differ from itself.
#include "fuzz_input.h"

#include "win32/window_host.h"

#include "tools/replay/host.h"
#include "tools/replay/replay.h"
#include "tools/replay/report.h"
#include "tools/replay/trace.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND gWindow = nullptr;

[[noreturn]] void fail(const char* what) {
    fuzzFail("fuzz_trace", what);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    dropStandinDiagnostics();
    standin::setHeadless(true);
    gWindow = inspect::createReplayWindow();
    if (gWindow == nullptr) {
        fail("no window for the replay");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    inspect::Trace trace;
    std::string error;
    // A line past the longest a trace may have is refused, whatever comes
    // before it (one input in 64: the line takes 4 MiB).
    if (size % 64 == 0) {
        const std::string longer = text + "\n" + std::string(inspect::kMaxLineBytes + 1, '[');
        if (inspect::parseTrace(longer, "fuzz.jsonl", &trace, &error)) {
            fail("a trace with a line longer than the bound accepted");
        }
    }
    if (!inspect::parseTrace(text, "fuzz.jsonl", &trace, &error)) {
        if (error.rfind("fuzz.jsonl:", 0) != 0 || error.find('\n') != std::string::npos) {
            fail("a refusal that is not one line naming the file and line");
        }
        return 0;
    }
    if (!inspect::diffTraces(text, text).same) {
        fail("a trace differs from itself");
    }
    size_t draw = 0;
    for (const inspect::DrawReport& report : inspect::reportDraws(trace)) {
        if (report.draw != draw++ || trace.calls[report.call].name != "DrawPrimitive" ||
            report.line != trace.calls[report.call].line) {
            fail("a draw listed out of order or not a draw");
        }
    }
    for (const inspect::Call& call : trace.calls) {
        if (inspect::describeCall(call).rfind(call.name, 0) != 0) {
            fail("a call in words that does not start with its name");
        }
    }
    // Small buffers and draws only: each input must stay fast.
    uint64_t vertices = 0;
    for (const inspect::Call& call : trace.calls) {
        vertices += call.vertices.size();
    }
    if (trace.state.width > 64 || trace.state.height > 64 || vertices > 3000) {
        return 0;
    }
    const inspect::Replayer replayer = inspect::hostReplayer(gWindow);
    inspect::Picture picture;
    std::vector<inspect::PixelHistory> histories;
    const int w = (int)trace.state.width, h = (int)trace.state.height;
    const bool replayed = inspect::replayFrame(replayer, trace, &picture, &error);
    const bool traced = inspect::pixelHistories(replayer, trace, 0, 0, w, h, &histories, &error);
    if (replayed != traced) {
        fail("the replay and the pixel histories disagree on whether the trace replays");
    }
    for (size_t i = 0; replayed && i < histories.size(); i++) {
        if (histories[i].final != picture.argb[i]) {
            char what[160];
            std::snprintf(what, sizeof(what),
                          "pixel %zu: its history ends in 0x%08x, the replayed picture has 0x%08x",
                          i, histories[i].final, picture.argb[i]);
            fail(what);
        }
    }
    return 0;
}
