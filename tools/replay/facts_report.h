// A draw's facts (draw_facts.h) and every draw's counts as the inspector
// shows them, made once for every place that shows them (anemometer-inspect
// and the page's replay module): JSON (indented by one space, ending in a
// newline), text and CSV, and the triangles as outlines over the picture.
#pragma once

#include "tools/replay/draw_facts.h"
#include "tools/replay/report.h"

#include <string>
#include <vector>

namespace inspect {

std::string stateJson(const Trace& trace, const StateAtDraw& state);
std::string stateText(const Trace& trace, const StateAtDraw& state);

// The draw's vertices: model space, after the world, after the view, clip
// coordinates, screen position and depth (or "clipped" with the planes).
std::string verticesJson(const DrawFacts& facts);
std::string verticesText(const DrawFacts& facts);
std::string verticesCsv(const DrawFacts& facts);

// The draw's triangles: corners, fate, winding, planes, pixels; and the
// device's counts for the draw.
std::string trianglesJson(const DrawFacts& facts);
std::string trianglesText(const DrawFacts& facts);
std::string trianglesCsv(const DrawFacts& facts);

// Why a draw left nothing in the picture ("all 16 triangles culled"), or
// empty when it wrote pixels; and the same in a word or two for a label
// ("CULLED", "CLIPPED", "DEPTH TEST", "NO PIXELS").
std::string nothingDrawn(const TriangleCounts& triangles, uint64_t fragments,
                         uint64_t pixelsWritten);
std::string nothingDrawnLabel(const TriangleCounts& triangles, uint64_t fragments,
                              uint64_t pixelsWritten);

// Every draw's counts with its label (reportDraws), as JSON: {"draws":
// [{"draw", "line", "label", "text", "triangles": {"submitted", "culled",
// "clipped", "drawn"}, "fragments", "pixelsWritten", "pixelsShowing",
// "nothingDrawn", "summary" (drawCountsText)}, ...]}.
std::string drawCountsJson(const Trace& trace, const std::vector<DrawCounts>& counts);

// The counts of one draw in words: "8 culled, 0 clipped, 8 drawn; 3120
// pixels written, 2900 showing at the end", with why nothing was drawn.
std::string drawCountsText(const DrawCounts& counts);

// The outline colours of wirePicture (0xRRGGBB).
constexpr uint32_t kWireDrawn = 0x00FF40;
constexpr uint32_t kWireCulled = 0xFF40FF;
constexpr uint32_t kWireSelected = 0xFFFF00;

// The picture after the draw dimmed to a half with its triangles' outlines
// over it: drawn (and zero-area) ones in kWireDrawn, culled ones in
// kWireCulled, those cut or dropped by a plane dashed, and triangle
// `selected` (none when it is not one of them) thick in kWireSelected.
// Triangles with a corner behind the eye (w <= 0) have no outline.
Picture wirePicture(const DrawFacts& facts, int64_t selected);

} // namespace inspect
