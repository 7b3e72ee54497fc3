#include "tools/replay/facts_commands.h"

#include "tools/replay/facts_report.h"
#include "tools/replay/host.h"

#include <cstdio>

namespace inspect {

int drawFactsCommand(HWND window, const Trace& trace, const std::string& command, size_t draw,
                     FactsFormat format) {
    const Replayer replayer = hostReplayer(window);
    std::string error, text;
    if (command == "state") {
        StateAtDraw state;
        if (!stateAtDraw(replayer, trace, draw, &state, &error)) {
            std::fprintf(stderr, "anemometer-inspect: %s\n", error.c_str());
            return 1;
        }
        text = format == FactsFormat::kJson ? stateJson(trace, state) : stateText(trace, state);
    } else {
        DrawFacts facts;
        if (!drawFacts(replayer, trace, draw, &facts, &error)) {
            std::fprintf(stderr, "anemometer-inspect: %s\n", error.c_str());
            return 1;
        }
        const bool vertices = command == "vertices";
        if (format == FactsFormat::kJson) {
            text = vertices ? verticesJson(facts) : trianglesJson(facts);
        } else if (format == FactsFormat::kCsv) {
            text = vertices ? verticesCsv(facts) : trianglesCsv(facts);
        } else {
            text = vertices ? verticesText(facts) : trianglesText(facts);
        }
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

} // namespace inspect
