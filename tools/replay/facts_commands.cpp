/*
 * Replays a trace up to the facts of one draw and returns them as a finished report string. The
 * "state" command needs only the state in force, so it leaves before the costlier-looking vertex
 * and triangle path; failures of either replay pass straight back with *error.
 */
#include "tools/replay/facts_commands.h"

#include "tools/replay/facts_report.h"

namespace inspect {

bool drawFactsText(const Replayer& replayer, const Trace& trace, const std::string& command,
                   size_t draw, FactsFormat format, std::string* text, std::string* error) {
    if (command == "state") {
        StateAtDraw state;
        if (!stateAtDraw(replayer, trace, draw, &state, error)) {
            return false;
        }
        *text = format == FactsFormat::kJson ? stateJson(trace, state) : stateText(trace, state);
        return true;
    }
    DrawFacts facts;
    if (!drawFacts(replayer, trace, draw, &facts, error)) {
        return false;
    }
    // Whatever is neither "state" nor "vertices" is reported as triangles.
    const bool vertices = command == "vertices";
    if (format == FactsFormat::kJson) {
        *text = vertices ? verticesJson(facts) : trianglesJson(facts);
    } else if (format == FactsFormat::kCsv) {
        *text = vertices ? verticesCsv(facts) : trianglesCsv(facts);
    } else {
        *text = vertices ? verticesText(facts) : trianglesText(facts);
    }
    return true;
}

} // namespace inspect
