// The inspector's replay for the page, a WebAssembly module of its own
// (anemometer-replay.js, made by createReplay()): the page gives it a
// frame's trace as the capture tool writes it and asks for the draws and
// their counts, the picture after a draw (plain, with the draw's pixels
// highlighted or with its triangles outlined), a draw's state, vertices and
// triangles, and a pixel's history. The same replay and the same formatting
// as anemometer-inspect (tools/replay/report.h, facts_report.h), on a
// headless window.
//
// Strings in and out are UTF-8; what a function returns stays valid until
// the next call of any of them.
#include "tools/harness/harness.h"
#include "tools/replay/facts_report.h"
#include "tools/replay/host.h"
#include "tools/replay/report.h"

#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The file name the trace has in messages.
const char kTraceName[] = "trace";

inspect::Trace openTrace;
bool haveTrace = false;
std::string returnedText;
std::vector<uint8_t> returnedPixels;
HWND replayWindow = nullptr;
// The facts of the draw replay_draw last gave (-1: none).
inspect::DrawFacts openFacts;
int openFactsDraw = -1;

const char* failure(const std::string& message) {
    nlohmann::json out;
    out["ok"] = false;
    out["error"] = message;
    returnedText = out.dump();
    return returnedText.c_str();
}

// The picture as RGBA bytes, alpha 255, in returnedPixels.
void returnRgba(const inspect::Picture& picture) {
    returnedPixels.resize(picture.argb.size() * 4);
    for (size_t i = 0; i < picture.argb.size(); i++) {
        returnedPixels[i * 4] = (uint8_t)(picture.argb[i] >> 16);
        returnedPixels[i * 4 + 1] = (uint8_t)(picture.argb[i] >> 8);
        returnedPixels[i * 4 + 2] = (uint8_t)picture.argb[i];
        returnedPixels[i * 4 + 3] = 255;
    }
}

// The hidden window the replays' devices are made for, made once.
HWND window(std::string* error) {
    if (replayWindow == nullptr) {
        harness::useHeadless(true);
        replayWindow = inspect::createReplayWindow();
        if (replayWindow == nullptr) {
            *error = "no window for the replay's device";
        }
    }
    return replayWindow;
}

} // namespace

extern "C" {

// Reads a frame's trace and keeps it: {"ok":true,"width":W,"height":H,
// "draws":[{"draw":k,"line":L,"label":"...","text":"...","calls":[{"line":L,
// "text":"..."}, ...]}, ...]}, or {"ok":false,"error":"..."} (the message
// anemometer-inspect gives, the file named "trace").
EMSCRIPTEN_KEEPALIVE const char* replay_open(const char* traceText) {
    haveTrace = false;
    openFactsDraw = -1;
    std::string error;
    if (traceText == nullptr || !inspect::parseTrace(traceText, kTraceName, &openTrace, &error)) {
        return failure(traceText == nullptr ? "no trace given" : error);
    }
    // A replay of the whole frame, so that a trace the device cannot replay
    // is refused here rather than at the first picture.
    inspect::Picture picture;
    HWND hwnd = window(&error);
    if (hwnd == nullptr ||
        !inspect::replayFrame(inspect::hostReplayer(hwnd), openTrace, &picture, &error)) {
        return failure(error);
    }
    nlohmann::json out;
    out["ok"] = true;
    out["width"] = openTrace.state.width;
    out["height"] = openTrace.state.height;
    out["draws"] = nlohmann::json::array();
    for (const inspect::DrawReport& report : inspect::reportDraws(openTrace)) {
        nlohmann::json draw;
        draw["draw"] = report.draw;
        draw["line"] = report.line;
        draw["label"] = report.label;
        draw["text"] = inspect::describeCall(openTrace.calls[report.call]);
        draw["calls"] = nlohmann::json::array();
        for (const size_t index : report.calls) {
            const inspect::Call& call = openTrace.calls[index];
            draw["calls"].push_back({{"line", call.line}, {"text", inspect::describeCall(call)}});
        }
        out["draws"].push_back(std::move(draw));
    }
    haveTrace = true;
    returnedText = out.dump();
    return returnedText.c_str();
}

// The picture after draw `draw` (from 0), RGBA row after row, width x height
// x 4 bytes, alpha 255; with `highlight` the draw's pixels highlighted as
// `anemometer-inspect steps --highlight` shows them. Null without a trace,
// for a draw the trace does not have, or when the replay fails.
EMSCRIPTEN_KEEPALIVE const uint8_t* replay_picture(int draw, int highlight) {
    if (!haveTrace || draw < 0) {
        return nullptr;
    }
    std::string error;
    HWND hwnd = window(&error);
    if (hwnd == nullptr) {
        return nullptr;
    }
    bool found = false;
    const size_t wanted = (size_t)draw;
    inspect::replaySteps(
        inspect::hostReplayer(hwnd), openTrace,
        [&](const inspect::Step& step) {
            returnRgba(highlight ? inspect::highlightedPicture(step) : step.picture);
            found = true;
            return false; // the draws after it are not needed
        },
        &error, &wanted);
    return found ? returnedPixels.data() : nullptr;
}

// Every draw's counts as `anemometer-inspect steps --json` prints them, or
// {"ok":false,"error":"..."}.
EMSCRIPTEN_KEEPALIVE const char* replay_counts() {
    if (!haveTrace) {
        return failure("no trace is open");
    }
    std::string error;
    HWND hwnd = window(&error);
    std::vector<inspect::DrawCounts> counts;
    if (hwnd == nullptr ||
        !inspect::countDraws(inspect::hostReplayer(hwnd), openTrace, &counts, &error)) {
        return failure(error);
    }
    returnedText = inspect::drawCountsJson(openTrace, counts);
    return returnedText.c_str();
}

// Draw `draw`'s facts, kept for replay_wire: {"ok":true,"state":...,
// "vertices":...,"triangles":...}, each as `anemometer-inspect state`,
// `vertices` and `triangles` with --json print them; or {"ok":false,...}.
EMSCRIPTEN_KEEPALIVE const char* replay_draw(int draw) {
    if (!haveTrace) {
        return failure("no trace is open");
    }
    std::string error;
    HWND hwnd = window(&error);
    if (hwnd == nullptr) {
        return failure(error);
    }
    openFactsDraw = -1;
    if (draw < 0 || !inspect::drawFacts(inspect::hostReplayer(hwnd), openTrace, (size_t)draw,
                                        &openFacts, &error)) {
        return failure(draw < 0 ? inspect::drawNotInTrace(openTrace, std::to_string(draw)) : error);
    }
    openFactsDraw = draw;
    nlohmann::json out;
    out["ok"] = true;
    out["state"] = nlohmann::json::parse(inspect::stateJson(openTrace, openFacts.state));
    out["vertices"] = nlohmann::json::parse(inspect::verticesJson(openFacts));
    out["triangles"] = nlohmann::json::parse(inspect::trianglesJson(openFacts));
    returnedText = out.dump();
    return returnedText.c_str();
}

// The picture after the draw last given to replay_draw with its triangles'
// outlines (`anemometer-inspect steps --wire`), triangle `selected` marked
// (-1: none); RGBA as replay_picture. Null before replay_draw.
EMSCRIPTEN_KEEPALIVE const uint8_t* replay_wire(int selected) {
    if (openFactsDraw < 0) {
        return nullptr;
    }
    returnRgba(inspect::wirePicture(openFacts, selected));
    return returnedPixels.data();
}

// The history of pixel x, y as `anemometer-inspect pixel X Y --json` prints
// it, or {"ok":false,"error":"..."}.
EMSCRIPTEN_KEEPALIVE const char* replay_pixel(int x, int y) {
    if (!haveTrace) {
        return failure("no trace is open");
    }
    if (x < 0 || y < 0 || x >= (int)openTrace.state.width || y >= (int)openTrace.state.height) {
        return failure(inspect::pixelOutside(openTrace, std::to_string(x), std::to_string(y)));
    }
    std::vector<inspect::PixelHistory> histories;
    std::string error;
    HWND hwnd = window(&error);
    if (hwnd == nullptr) {
        return failure(error);
    }
    if (!inspect::pixelHistories(inspect::hostReplayer(hwnd), openTrace, x, y, 1, 1, &histories,
                                 &error)) {
        return failure(error);
    }
    returnedText = inspect::pixelHistoryJson(histories[0]);
    return returnedText.c_str();
}

} // extern "C"
