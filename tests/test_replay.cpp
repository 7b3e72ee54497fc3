// The frame inspector's core (tools/replay/): traces the program records in
// this process, read back and replayed through the stand-in device; the
// pixel histories against the replayed pictures; the reader's refusals; the
// draws' names from the program's events and the calls in words.
#include "diagnostic_log.h"
#include "support.h"

#include "tools/replay/host.h"
#include "tools/replay/replay.h"
#include "tools/replay/report.h"
#include "tools/replay/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ProgramFixture;

struct FrameCase {
    const char* name;
    std::vector<WPARAM> keys;
    float angle;
};

// Flat and Gouraud, solid and wireframe, camera moves and several angles.
const FrameCase kFrames[] = {
    {"flat", {}, 0.0f},
    {"Gouraud", {VK_F5}, 45.0f},
    {"wireframe", {VK_F2}, 90.0f},
    {"wireframe Gouraud", {VK_F2, VK_F5}, 200.0f},
    {"camera nearer and left", {VK_PRIOR, VK_PRIOR, VK_PRIOR, VK_LEFT, VK_LEFT}, 300.0f},
    {"camera up and right, Gouraud", {VK_UP, VK_UP, VK_UP, VK_RIGHT, VK_F5}, 15.0f},
};

class InspectReplay : public ProgramFixture {
  protected:
    // Draws the frame of `frame` as the program does, recording it; returns
    // its trace and leaves its picture in *pixels.
    std::string recordFrame(const FrameCase& frame, std::vector<uint32_t>* pixels) {
        for (WPARAM key : frame.keys) {
            handleKeyDown(window, key, 0);
        }
        angle = frame.angle;
        standin::setRecording(device, true);
        *pixels = testsupport::renderFramePixels();
        std::string trace = standin::recordedTrace(device);
        standin::setRecording(device, false);
        return trace;
    }

    inspect::Replayer replayer() {
        if (replayWindow == nullptr) {
            replayWindow = inspect::createReplayWindow();
        }
        return inspect::hostReplayer(replayWindow);
    }

    HWND replayWindow = nullptr;
};

TEST_F(InspectReplay, EveryPixelsHistoryEndsInTheReplayedPictureAndTheProgramsOwn) {
    for (const FrameCase& frame : kFrames) {
        SCOPED_TRACE(frame.name);
        TearDown();
        SetUp();
        replayWindow = nullptr; // gone with the windowing reset
        std::vector<uint32_t> drawn;
        const std::string text = recordFrame(frame, &drawn);
        ASSERT_EQ(drawn.size(), 800u * 600u);
        inspect::Trace trace;
        std::string error;
        ASSERT_TRUE(inspect::parseTrace(text, "frame.jsonl", &trace, &error)) << error;

        inspect::Picture replayed;
        ASSERT_TRUE(inspect::replayFrame(replayer(), trace, &replayed, &error)) << error;
        EXPECT_TRUE(replayed.argb == drawn) << "the replay differs from the program's frame";

        std::vector<inspect::PixelHistory> histories;
        ASSERT_TRUE(inspect::pixelHistories(replayer(), trace, 0, 0, 800, 600, &histories, &error))
            << error;
        size_t wrong = 0, broken = 0, fragments = 0, failedTests = 0;
        for (size_t i = 0; i < histories.size(); i++) {
            const inspect::PixelHistory& h = histories[i];
            wrong += h.final != replayed.argb[i];
            // Each event starts from what the one before left.
            uint32_t value = h.initial;
            for (const inspect::PixelEvent& e : h.events) {
                broken += e.fragment.before != value;
                broken += !e.clear && e.fragment.passed != (e.fragment.after == e.fragment.color);
                fragments += !e.clear;
                failedTests += !e.clear && !e.fragment.passed;
                value = e.fragment.after;
            }
            broken += value != h.final;
        }
        EXPECT_EQ(wrong, 0u) << "pixels whose history does not end in the replayed value";
        EXPECT_EQ(broken, 0u) << "events that do not follow on from the one before";
        EXPECT_GT(fragments, 20000u);
        // Where parts overlap, the depth test (LESSEQUAL at one depth) lets
        // the later part win, so every fragment passes in this program.
        EXPECT_EQ(failedTests, 0u);
    }
}

TEST_F(InspectReplay, AnEditedTraceReplaysWhatItSays) {
    std::vector<uint32_t> drawn;
    const std::string text = recordFrame(kFrames[0], &drawn);
    std::string error;

    // The fill mode set to wireframe in the State line: the program's own
    // wireframe frame (F2) of the same angle.
    std::string wire = text;
    const std::string states = "\"renderStates\":[";
    ASSERT_NE(wire.find(states), std::string::npos);
    wire.insert(wire.find(states) + states.size(), "[8,2],");
    inspect::Trace trace;
    ASSERT_TRUE(inspect::parseTrace(wire, "wire.jsonl", &trace, &error)) << error;
    inspect::Picture replayed;
    ASSERT_TRUE(inspect::replayFrame(replayer(), trace, &replayed, &error)) << error;
    handleKeyDown(window, VK_F2, 0);
    angle = kFrames[0].angle;
    EXPECT_TRUE(replayed.argb == testsupport::renderFramePixels());
    EXPECT_FALSE(replayed.argb == drawn);

    // Every vertex colour of the first draw (the mast) made green: the
    // pixels that draw left in the final picture turn green, and no other.
    ASSERT_TRUE(inspect::parseTrace(text, "frame.jsonl", &trace, &error)) << error;
    std::vector<inspect::PixelHistory> histories;
    ASSERT_TRUE(inspect::pixelHistories(replayer(), trace, 0, 0, 800, 600, &histories, &error));
    std::string green;
    size_t start = 0;
    bool firstDraw = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start + 1);
        start = end + 1;
        if (firstDraw && line.rfind("{\"call\":\"DrawPrimitive\"", 0) == 0) {
            firstDraw = false;
            for (size_t at = line.find("\"0x"); at != std::string::npos;
                 at = line.find("\"0x", at + 1)) {
                line.replace(at + 1, 10, "0xff00ff00");
            }
        }
        green += line;
    }
    ASSERT_TRUE(inspect::parseTrace(green, "green.jsonl", &trace, &error)) << error;
    ASSERT_TRUE(inspect::replayFrame(replayer(), trace, &replayed, &error)) << error;
    size_t mast = 0, wrong = 0;
    for (size_t i = 0; i < histories.size(); i++) {
        const inspect::PixelHistory& h = histories[i];
        bool lastIsMast = false;
        for (const inspect::PixelEvent& e : h.events) {
            if (!e.clear && e.fragment.passed) {
                lastIsMast = e.draw == 0;
            }
        }
        mast += lastIsMast;
        wrong += replayed.argb[i] != (lastIsMast ? 0xFF00FF00u : drawn[i]);
    }
    EXPECT_GT(mast, 5000u);
    EXPECT_EQ(wrong, 0u);
}

// A step asked for alone is the same step as in the run of every draw: its
// picture and the pixels it wrote; a draw the trace has not gives none.
TEST_F(InspectReplay, OneDrawsStepIsItsStepInTheWholeRun) {
    std::vector<uint32_t> drawn;
    const std::string text = recordFrame(kFrames[4], &drawn);
    inspect::Trace trace;
    std::string error;
    ASSERT_TRUE(inspect::parseTrace(text, "frame.jsonl", &trace, &error)) << error;
    std::vector<inspect::Step> all;
    ASSERT_TRUE(inspect::replaySteps(
        replayer(), trace,
        [&](const inspect::Step& step) {
            all.push_back(step);
            return true;
        },
        &error));
    ASSERT_GT(all.size(), 2u);
    for (const size_t k : {(size_t)0, all.size() / 2, all.size() - 1, all.size()}) {
        SCOPED_TRACE("draw " + std::to_string(k));
        std::vector<inspect::Step> alone;
        EXPECT_TRUE(inspect::replaySteps(
            replayer(), trace,
            [&](const inspect::Step& step) {
                alone.push_back(step);
                return true;
            },
            &error, &k));
        if (k == all.size()) {
            EXPECT_TRUE(alone.empty());
            continue;
        }
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(alone[0].draw, k);
        EXPECT_EQ(alone[0].call, all[k].call);
        EXPECT_TRUE(alone[0].picture.argb == all[k].picture.argb);
        EXPECT_TRUE(alone[0].written == all[k].written);
    }
}

// One line of a trace replaced, and the message the reader must give.
struct BadTrace {
    const char* name;
    int line; // 1-based; 0 to append
    std::string text;
    std::string message; // after "bad.jsonl:LINE: "
};

TEST_F(InspectReplay, BadTracesAreRefusedNamingTheLineAndField) {
    std::vector<uint32_t> drawn;
    const std::string good = recordFrame(kFrames[0], &drawn);
    std::vector<std::string> lines;
    for (size_t start = 0; start < good.size();) {
        size_t end = good.find('\n', start);
        lines.push_back(good.substr(start, end - start));
        start = end + 1;
    }
    int firstDraw = 0;
    while (lines[firstDraw].rfind("{\"call\":\"DrawPrimitive\"", 0) != 0) {
        firstDraw++;
    }
    const std::string draw = lines[firstDraw];
    std::string shortDraw = draw;
    shortDraw.erase(shortDraw.rfind(",["), shortDraw.rfind("]]") - shortDraw.rfind(",[") + 1);
    std::string hugeDraw = draw;
    hugeDraw.replace(hugeDraw.find("[6,0,16]"), 8, "[6,0,4000000000]");
    std::string badColour = draw;
    badColour.replace(badColour.find("\"0x"), 3, "\"0y");
    const int n = firstDraw + 1; // the draw's line
    // The State line with `text` put after `at`.
    auto withState = [&](const std::string& at, const std::string& text) {
        std::string state = lines[0];
        state.insert(state.find(at) + at.size(), text);
        return state;
    };

    const BadTrace cases[] = {
        {"not JSON", 3, "{\"call\":\"Clear\",", "not a JSON object"},
        {"an unknown call", 3, "{\"call\":\"SetTexture\",\"args\":[0,1]}",
         "field \"call\": unknown call \"SetTexture\""},
        {"a missing field", 1, "{\"call\":\"State\",\"args\":[]}", "field \"width\": missing"},
        {"a field too many", 3, "{\"call\":\"BeginScene\",\"args\":[],\"colour\":1}",
         "field \"colour\": not a field of BeginScene"},
        {"arguments missing", 2, "{\"call\":\"Clear\",\"args\":[0,0,1]}",
         "field \"args\": not an array of 6 numbers"},
        {"a field name holding a line break", 3,
         "{\"call\":\"BeginScene\",\"args\":[],\"a\\nb\":1}",
         "field \"a\\u000ab\": not a field of BeginScene"},
        {"a negative state", 3, "{\"call\":\"SetRenderState\",\"args\":[-1,2]}",
         "field \"args[0] (state)\": not a whole number from 0 to 4294967295"},
        {"a draw past its vertices", n, shortDraw,
         "field \"vertices\": the draw reads 18 vertices, the line has 17"},
        {"a huge count", n, hugeDraw,
         "field \"args[2] (primitiveCount)\": more than 1000000 primitives"},
        {"a vertex colour that is not one", n, badColour,
         "field \"vertices[0][3]\": not a colour \"0xAARRGGBB\""},
        {"a huge back buffer", 1,
         lines[0].substr(0, lines[0].find("\"width\":800")) + "\"width\":99999" +
             lines[0].substr(lines[0].find(",\"height\"")),
         "field \"width\": not from 1 to 16384"},
        {"rectangles to clear", 2, "{\"call\":\"Clear\",\"args\":[1,1,1,0,1,0]}",
         "field \"args[0] (count)\": rectangles are not kept in a trace: only 0 replays"},
        {"no State line", 1, "{\"call\":\"BeginScene\",\"args\":[]}",
         "field \"call\": the trace must open with its State line"},
        {"an event without its name", 3, "{\"call\":\"BeginEvent\",\"args\":[0]}",
         "field \"name\": missing, or not a string"},
        {"an event named by a number", 3, "{\"call\":\"BeginEvent\",\"args\":[0],\"name\":7}",
         "field \"name\": missing, or not a string"},
        {"an end of an event with a name", 3,
         "{\"call\":\"EndEvent\",\"args\":[],\"name\":\"cup 1\"}",
         "field \"name\": not a field of EndEvent"},
        {"a call after Present", 0, "{\"call\":\"BeginScene\",\"args\":[]}",
         "field \"call\": after the frame's Present on line " + std::to_string(lines.size())},
        {"a Present that is not the last line's", (int)lines.size(),
         "{\"call\":\"EndScene\",\"args\":[]}",
         "the trace ends before the frame's Present: cut short"},
        {"a render state value the device refuses", 1, withState("\"renderStates\":[", "[22,7],"),
         "field \"renderStates[0]\": render state 22 with value 7 is not one the device takes"},
        {"fog on", 1, withState("\"renderStates\":[", "[28,1],"),
         "field \"renderStates[0]\": render state 28 with value 1 is not one the device takes"},
        {"an FVF with texture coordinates", 1,
         lines[0].substr(0, lines[0].find("\"fvf\":")) + "\"fvf\":322" +
             lines[0].substr(lines[0].find(",\"stride\"")),
         "field \"fvf\": 0x142 is not a vertex format the device takes (0, or 0x42: XYZ | "
         "DIFFUSE)"},
        {"a line longer than any call", 3,
         "{\"call\":\"BeginScene\",\"args\":[],\"x\":\"" + std::string(4u << 20, 'x') + "\"}",
         "longer than 4194304 bytes, the longest line a trace may have"},
    };
    for (const BadTrace& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> edited = lines;
        int line = c.line;
        if (line == 0) {
            edited.push_back(c.text);
            line = (int)edited.size();
        } else {
            edited[line - 1] = c.text;
        }
        std::string text;
        for (const std::string& l : edited) {
            text += l + "\n";
        }
        inspect::Trace trace;
        std::string error;
        EXPECT_FALSE(inspect::parseTrace(text, "bad.jsonl", &trace, &error));
        EXPECT_EQ(error, "bad.jsonl:" + std::to_string(line) + ": " + c.message);
    }
}

// The draws a trace may hold: 100000, the next refused on its line; the
// count of a draw's primitives bounded before its vertices are read.
TEST(InspectBounds, DrawsAndCountsAreBoundedBeforeTheWork) {
    const std::string state =
        "{\"call\":\"State\",\"args\":[],\"width\":8,\"height\":8,\"depth\":0,"
        "\"viewport\":[0,0,8,8],\"renderStates\":[[137,0]],"
        "\"world\":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],\"view\":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],"
        "\"projection\":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],\"fvf\":66,\"stride\":16}\n";
    const std::string draw =
        "{\"call\":\"DrawPrimitive\",\"args\":[4,0,1],\"vertices\":"
        "[[0,0,0,\"0xff0000ff\"],[1,0,0,\"0xff0000ff\"],[0,1,0,\"0xff0000ff\"]]}\n";
    const std::string present = "{\"call\":\"Present\",\"args\":[0,0,0,0]}\n";
    struct Case {
        const char* name;
        size_t draws;
        std::string error; // "" when read
    };
    const Case cases[] = {
        {"the most draws", inspect::kMaxDraws, ""},
        {"one draw too many", inspect::kMaxDraws + 1,
         "many.jsonl:" + std::to_string(inspect::kMaxDraws + 2) +
             ": field \"call\": more than 100000 draws"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = state;
        for (size_t i = 0; i < c.draws; i++) {
            text += draw;
        }
        text += present;
        inspect::Trace trace;
        std::string error;
        EXPECT_EQ(inspect::parseTrace(text, "many.jsonl", &trace, &error), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
}

// A Clear that follows a draw replaces the drawn colour: its "before" is
// that colour, not the clear colour nor the value before the frame.
TEST_F(InspectReplay, AClearAfterADrawStartsFromTheDrawnColour) {
    const std::string text =
        "{\"call\":\"State\",\"args\":[],\"width\":8,\"height\":8,\"depth\":0,"
        "\"viewport\":[0,0,8,8],\"renderStates\":[[137,0],[22,1]],"
        "\"world\":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],\"view\":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],"
        "\"projection\":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],\"fvf\":66,\"stride\":16}\n"
        "{\"call\":\"Clear\",\"args\":[0,0,1,4278190335,1,0]}\n"
        "{\"call\":\"BeginScene\",\"args\":[]}\n"
        "{\"call\":\"DrawPrimitive\",\"args\":[4,0,2],\"vertices\":"
        "[[-1,-1,0.5,\"0xffff0000\"],[-1,1,0.5,\"0xffff0000\"],[1,1,0.5,\"0xffff0000\"],"
        "[-1,-1,0.5,\"0xffff0000\"],[1,1,0.5,\"0xffff0000\"],[1,-1,0.5,\"0xffff0000\"]]}\n"
        "{\"call\":\"EndScene\",\"args\":[]}\n"
        "{\"call\":\"Clear\",\"args\":[0,0,1,4278255360,1,0]}\n"
        "{\"call\":\"Present\",\"args\":[0,0,0,0]}\n";
    inspect::Trace trace;
    std::string error;
    ASSERT_TRUE(inspect::parseTrace(text, "clears.jsonl", &trace, &error)) << error;
    std::vector<inspect::PixelHistory> histories;
    ASSERT_TRUE(inspect::pixelHistories(replayer(), trace, 4, 4, 1, 1, &histories, &error))
        << error;
    // Clear to blue, the draw's red fragment, clear to green.
    const std::vector<inspect::PixelEvent>& events = histories[0].events;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].clear);
    EXPECT_EQ(events[0].fragment.after, 0xFF0000FFu);
    EXPECT_FALSE(events[1].clear);
    EXPECT_EQ(events[1].fragment.after, 0xFFFF0000u);
    EXPECT_TRUE(events[2].clear);
    EXPECT_EQ(events[2].fragment.before, 0xFFFF0000u);
    EXPECT_EQ(events[2].fragment.after, 0xFF00FF00u);
    EXPECT_EQ(histories[0].final, 0xFF00FF00u);
}

TEST(InspectDiff, ATraceIsTheSameAsItselfAndItsFirstDifferenceIsNamed) {
    const std::string trace = "{\"call\":\"BeginScene\",\"args\":[]}\n\n"
                              "{\"call\":\"DrawPrimitive\",\"args\":[4,0,1],\"vertices\":"
                              "[[0,0,0.5,\"0xff0000ff\"],[1,0,0.5,\"0xff0000ff\"],"
                              "[0,1,0.5,\"0xff0000ff\"]]}\n\n";
    EXPECT_TRUE(inspect::diffTraces(trace, trace).same);
    std::string other = trace;
    other.replace(other.rfind("0xff0000ff"), 10, "0xff00ff00");
    other.replace(other.find("[4,0,1]"), 7, "[4,0,2]");
    const inspect::TraceDifference d = inspect::diffTraces(trace, other);
    EXPECT_FALSE(d.same);
    EXPECT_EQ(d.line, 3u);
    EXPECT_EQ(d.call, "\"DrawPrimitive\"");
    EXPECT_EQ(d.field, "args[2] (primitiveCount)");
    EXPECT_EQ(d.first, "1");
    EXPECT_EQ(d.second, "2");
    EXPECT_EQ(d.differingCalls, 1u);
    EXPECT_EQ(
        inspect::diffTraces(trace, trace + "{\"call\":\"EndScene\",\"args\":[]}\n").differingCalls,
        1u);
    // Another call on the line: the call differs, whatever its arguments.
    std::string shifted = trace;
    shifted.replace(0, shifted.find('\n'), "{\"call\":\"EndScene\",\"args\":[7]}");
    const inspect::TraceDifference calls = inspect::diffTraces(trace, shifted);
    EXPECT_EQ(calls.line, 1u);
    EXPECT_EQ(calls.field, "call");
    EXPECT_EQ(calls.first, "\"BeginScene\"");
    EXPECT_EQ(calls.second, "\"EndScene\"");
}

// The program names each solid and each piece of it: every draw of its frame
// is labelled with both, in the order drawn; the events leave the picture
// as it was.
TEST_F(InspectReplay, TheProgramsDrawsAreNamedBySolidAndPiece) {
    std::vector<uint32_t> drawn;
    const std::string text = recordFrame(kFrames[1], &drawn);
    inspect::Trace trace;
    std::string error;
    ASSERT_TRUE(inspect::parseTrace(text, "frame.jsonl", &trace, &error)) << error;
    const std::vector<std::string> cone = {"side", "base"};
    const std::vector<std::string> cylinder = {"side", "bottom", "top"};
    std::vector<std::string> cup = {"+z cap", "-z cap"};
    for (int band = 1; band <= 18; band++) {
        cup.push_back("band " + std::to_string(band));
    }
    const std::vector<std::pair<std::string, const std::vector<std::string>*>> solids = {
        {"mast", &cone},      {"hub", &cylinder}, {"arm 1", &cylinder}, {"arm 2", &cylinder},
        {"arm 3", &cylinder}, {"cup 1", &cup},    {"cup 2", &cup},      {"cup 3", &cup}};
    std::vector<std::string> expected;
    for (const auto& [solid, pieces] : solids) {
        for (const std::string& piece : *pieces) {
            expected.push_back(solid + ", " + piece);
        }
    }
    std::vector<std::string> labels;
    for (const inspect::DrawReport& report : inspect::reportDraws(trace)) {
        labels.push_back(report.label);
        EXPECT_EQ(trace.calls[report.call].name, "DrawPrimitive");
    }
    EXPECT_EQ(labels, expected);
    inspect::Picture replayed;
    ASSERT_TRUE(inspect::replayFrame(replayer(), trace, &replayed, &error)) << error;
    EXPECT_TRUE(replayed.argb == drawn);
}

// Names as the program may give them (quotes, backslashes, line breaks,
// letters beyond ASCII, none) come back from the trace as they were given;
// an EndEvent with no event open is refused and not recorded.
TEST_F(InspectReplay, EventNamesGoThroughTheTraceUnchanged) {
    struct Name {
        const wchar_t* given;
        const char* read; // UTF-8
    };
    const Name names[] = {
        {L"cup \"2\"", "cup \"2\""},
        {L"back\\slash", "back\\slash"},
        {L"two\nlines\t", "two\nlines\t"},
        {L"Vetrokaz \u010d\u0430\u0161e \U0001F300", "Vetrokaz \u010d\u0430\u0161e \U0001F300"},
        {nullptr, ""}};
    testsupport::DiagnosticLog log;
    standin::setRecording(device, true);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    int depth = 0;
    for (const Name& name : names) {
        EXPECT_EQ(D3DPERF_BeginEvent(0xFF00FF00, name.given), depth++);
    }
    for (const Name& name : names) {
        (void)name;
        EXPECT_EQ(D3DPERF_EndEvent(), --depth);
    }
    EXPECT_TRUE(log.codes().empty());
    EXPECT_EQ(D3DPERF_EndEvent(), -1);
    EXPECT_EQ(log.codes(),
              std::vector<standin::Diagnostic>{standin::Diagnostic::D3D9_EVENT_NOT_BEGUN});
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // A trace is a whole frame: it ends in its Present.
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const std::string text = standin::recordedTrace(device);
    standin::setRecording(device, false);
    inspect::Trace trace;
    std::string error;
    ASSERT_TRUE(inspect::parseTrace(text, "events.jsonl", &trace, &error)) << error;
    std::vector<std::string> read, ends;
    for (const inspect::Call& call : trace.calls) {
        if (call.name == "BeginEvent") {
            read.push_back(call.text);
            EXPECT_EQ(call.args, std::vector<double>{(double)0xFF00FF00});
        } else if (call.name == "EndEvent") {
            ends.push_back(call.name);
        }
    }
    std::vector<std::string> given;
    for (const Name& name : names) {
        given.push_back(name.read);
    }
    EXPECT_EQ(read, given);
    EXPECT_EQ(ends.size(), given.size());
    // Off, the names are not kept.
    standin::clearRecording(device);
    D3DPERF_BeginEvent(0, L"unseen");
    D3DPERF_EndEvent();
    EXPECT_TRUE(standin::recordedCalls(device).empty());
}

// A trace made of the calls named, with the event names given.
inspect::Trace traceOf(const std::vector<std::pair<std::string, std::string>>& calls) {
    inspect::Trace trace;
    for (const auto& [name, text] : calls) {
        inspect::Call call;
        call.line = trace.calls.size() + 2;
        call.name = name;
        call.text = text;
        trace.calls.push_back(call);
    }
    return trace;
}

TEST(InspectLabels, DrawsAreLabelledByTheEventsAroundThem) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> calls;
        std::vector<std::string> labels;
        std::vector<std::vector<size_t>> leading; // calls since the draw before
    };
    const std::pair<std::string, std::string> draw = {"DrawPrimitive", ""};
    const auto begin = [](const char* name) {
        return std::pair<std::string, std::string>{"BeginEvent", name};
    };
    const std::pair<std::string, std::string> end = {"EndEvent", ""};
    const std::pair<std::string, std::string> transform = {"SetTransform", ""};
    const Case cases[] = {
        {"no events (a trace of before names)",
         {{"Clear", ""}, {"BeginScene", ""}, draw, transform, draw, {"EndScene", ""}},
         {"", ""},
         {{0, 1}, {3}}},
        {"a lone draw takes the name, several are pieces",
         {begin("mast"), transform, draw, end, begin("cup 2"), draw, draw, draw, end},
         {"mast", "cup 2, piece 1", "cup 2, piece 2", "cup 2, piece 3"},
         {{0, 1}, {3, 4}, {}, {}}},
        {"nested events: the names joined, pieces of the innermost",
         {begin("rotor"), draw, begin("cup 1"), draw, draw, end, draw, end},
         {"rotor, piece 1", "rotor, cup 1, piece 1", "rotor, cup 1, piece 2", "rotor, piece 2"},
         {{0}, {2}, {}, {5}}},
        {"draws outside, an end too many, an event left open",
         {draw, end, begin("hub"), draw, draw},
         {"", "hub, piece 1", "hub, piece 2"},
         {{}, {1, 2}, {}}},
        {"an unnamed event", {begin(""), draw}, {""}, {{0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const inspect::Trace trace = traceOf(c.calls);
        const std::vector<inspect::DrawReport> reports = inspect::reportDraws(trace);
        std::vector<std::string> labels;
        std::vector<std::vector<size_t>> leading;
        for (size_t k = 0; k < reports.size(); k++) {
            labels.push_back(reports[k].label);
            leading.push_back(reports[k].calls);
            EXPECT_EQ(reports[k].draw, k);
            EXPECT_EQ(trace.calls[reports[k].call].name, "DrawPrimitive");
            EXPECT_EQ(reports[k].line, trace.calls[reports[k].call].line);
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(leading, c.leading);
    }
}

TEST(InspectLabels, CallsInWords) {
    struct Case {
        const char* name;
        std::vector<double> args;
        bool matrix;
        const char* text;
        const char* words;
    };
    const Case cases[] = {
        {"SetRenderState", {22, 1}, false, "", "SetRenderState CULLMODE NONE"},
        {"SetRenderState", {8, 2}, false, "", "SetRenderState FILLMODE WIREFRAME"},
        {"SetRenderState", {9, 1}, false, "", "SetRenderState SHADEMODE FLAT"},
        {"SetRenderState", {7, 1}, false, "", "SetRenderState ZENABLE TRUE"},
        {"SetRenderState", {137, 0}, false, "", "SetRenderState LIGHTING FALSE"},
        {"SetRenderState", {22, 9}, false, "", "SetRenderState CULLMODE 9"},
        {"SetRenderState", {999, 5}, false, "", "SetRenderState state 999 = 5"},
        {"SetTransform", {256, 1}, true, "", "SetTransform WORLD"},
        {"SetTransform", {3, 0}, false, "", "SetTransform PROJECTION, no matrix"},
        {"SetFVF", {0x42}, false, "", "SetFVF XYZ | DIFFUSE"},
        {"SetFVF", {0x142}, false, "", "SetFVF XYZ | DIFFUSE | 0x00000100"},
        {"Clear", {0, 0, 3, 0xFF000000, 1, 0}, false, "", "Clear target to 0xFF000000, depth to 1"},
        {"Clear", {0, 0, 2, 0, 0.5, 0}, false, "", "Clear depth to 0.5"},
        {"SetStreamSource",
         {0, 1, 0, 16},
         false,
         "",
         "SetStreamSource 0, a buffer from byte 0, stride 16"},
        {"SetStreamSource", {0, 0, 0, 0}, false, "", "SetStreamSource 0, no buffer"},
        {"CreateVertexBuffer",
         {672, 0, 0x42, 1, 1, 0},
         false,
         "",
         "CreateVertexBuffer 672 bytes, XYZ | DIFFUSE"},
        {"DrawPrimitive", {5, 0, 40}, false, "", "DrawPrimitive triangle strip, 40 triangles"},
        {"DrawPrimitive",
         {4, 3, 1},
         false,
         "",
         "DrawPrimitive triangle list, 1 triangle, from vertex 3"},
        {"DrawPrimitive", {6, 0, 16}, false, "", "DrawPrimitive triangle fan, 16 triangles"},
        {"BeginEvent", {0}, false, "cup 2", "BeginEvent \"cup 2\""},
        {"EndEvent", {}, false, "", "EndEvent"},
        {"Present", {0, 0, 0, 0}, false, "", "Present"},
    };
    for (const Case& c : cases) {
        inspect::Call call;
        call.name = c.name;
        call.args = c.args;
        call.hasMatrix = c.matrix;
        call.text = c.text;
        EXPECT_EQ(inspect::describeCall(call), c.words);
    }
}

} // namespace
