// What the inspector shows of a replay, made once for every place that shows
// it (anemometer-inspect and the page's replay module): a pixel's history as
// JSON, a step's picture with the pixels it wrote highlighted, and the
// draws of a trace in words with the names the program gave them.
#pragma once

#include "tools/replay/replay.h"

#include <string>
#include <vector>

namespace inspect {

// The history as JSON, indented by one space, ending in a newline.
std::string pixelHistoryJson(const PixelHistory& history);

// Why pixel X, Y (as given) is refused: outside the trace's back buffer.
std::string pixelOutside(const Trace& trace, const std::string& x, const std::string& y);

// The step's picture with the pixels it wrote in yellow over the rest dimmed
// to a third; 0xFFRRGGBB.
Picture highlightedPicture(const Step& step);

// A 32-bit value as eight hexadecimal digits: "0x00FF0000".
std::string hexWord(uint32_t value);

// The render states the inspector names (every one the device keeps);
// a state's name ("CULLMODE") and a value of it in words ("NONE", "TRUE",
// or the number).
std::vector<DWORD> namedRenderStates();
std::string renderStateName(DWORD state);
std::string renderStateValue(DWORD state, DWORD value);

// A vertex format in words: "XYZ | DIFFUSE".
std::string vertexFormat(double fvf);

// A call in words: "SetRenderState CULLMODE NONE", "DrawPrimitive triangle
// strip, 40 triangles".
std::string describeCall(const Call& call);

// One draw of a trace: its name from the program's events ("cup 2, band 3",
// "hub, piece 2"; empty outside any event) and the calls since the draw
// before.
struct DrawReport {
    size_t draw = 0; // among the draws, from 0
    size_t call = 0; // index in the trace's calls
    size_t line = 0;
    std::string label;
    std::vector<size_t> calls; // indices of the calls that led to it, in order
};

// Every draw of the trace, in order. A draw inside events is labelled with
// the names of the events open around it, joined by ", ", and its piece
// within the innermost one when that event holds more than one draw.
std::vector<DrawReport> reportDraws(const Trace& trace);

} // namespace inspect
