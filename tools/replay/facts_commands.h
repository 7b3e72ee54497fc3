// anemometer-inspect's commands on one draw: state, vertices and triangles,
// printed to stdout as text, JSON or CSV (tools/replay/facts_report.h).
#pragma once

#include "tools/replay/draw_facts.h"

#include <string>

namespace inspect {

enum class FactsFormat { kText, kJson, kCsv };

// Runs `command` ("state", "vertices" or "triangles") on draw `draw` (one
// the trace has); the exit code: 0, or 1 when the device fails (its line on
// stderr).
int drawFactsCommand(HWND window, const Trace& trace, const std::string& command, size_t draw,
                     FactsFormat format);

} // namespace inspect
