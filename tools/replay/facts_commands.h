// anemometer-inspect's commands on one draw: state, vertices and triangles,
// as text, JSON or CSV (tools/replay/facts_report.h).
#pragma once

#include "tools/replay/draw_facts.h"

#include <string>

namespace inspect {

enum class FactsFormat { kText, kJson, kCsv };

// The report of `command` ("state", "vertices" or "triangles") on draw
// `draw` (one the trace has) in *text; false with *error when the replay
// fails (the device, or `replayer` told it to stop).
bool drawFactsText(const Replayer& replayer, const Trace& trace, const std::string& command,
                   size_t draw, FactsFormat format, std::string* text, std::string* error);

} // namespace inspect
