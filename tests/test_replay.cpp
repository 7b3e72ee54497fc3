// The frame inspector's core (tools/replay/): traces the program records in
// this process, read back and replayed through the stand-in device; the
// pixel histories against the replayed pictures; the reader's refusals; the
// draws' names from the program's events and the calls in words.
#include "diagnostic_log.h"
#include "support.h"

#include "tools/replay/draw_facts.h"
#include "tools/replay/facts_report.h"
#include "tools/replay/host.h"
#include "tools/replay/replay.h"
#include "tools/replay/report.h"
#include "tools/replay/trace.h"

#include "platform/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::ProgramFixture;

// One frame to draw: the keys are pressed in order on a freshly set up program, then the rotation
// angle is put in place. Tests pick rows of kFrames by index (0 for solid flat, 1 for Gouraud, 2
// for wireframe, 4 and 5 for camera moves), so a new row belongs at the end.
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

// Runs the program and the replay side by side in one process. The program's window, device and
// angle come from ProgramFixture; the replay gets its own window, so replaying a trace doesn't
// draw through the device that made it.
class InspectReplay : public ProgramFixture {
  protected:
    // Draws the frame of `frame` as the program does, recording it; returns
    // its trace and leaves its picture in *pixels.
    std::string recordFrame(const FrameCase& frame, std::vector<uint32_t>* pixels) {
        // The keys go in before recording starts, so the trace holds just the calls of the one
        // frame rendered below.
        for (WPARAM key : frame.keys) {
            handleKeyDown(window, key, 0);
        }
        // Set after the keys and right before the render, so the frame is drawn at exactly this
        // angle.
        angle = frame.angle;
        standin::setRecording(device, true);
        *pixels = testsupport::renderFramePixels();
        std::string trace = standin::recordedTrace(device);
        // With recording off again, a further frame that a test renders for comparison adds
        // nothing to the recording.
        standin::setRecording(device, false);
        return trace;
    }

    // Hands out a Replayer on the fixture's replay window, which the first call creates and later
    // calls reuse. A test may therefore ask for one in each replay call, or for two at once to run
    // side by side.
    inspect::Replayer replayer() {
        if (replayWindow == nullptr) {
            replayWindow = inspect::createReplayWindow();
        }
        // Made anew on each call, so a test can replace a function in its own copy and leave the
        // next caller's Replayer as it was.
        return inspect::hostReplayer(replayWindow);
    }

    // Null until replayer() first needs it. A test that runs TearDown and SetUp itself has to put
    // it back to null, or replayer() would hand out a window that is gone.
    HWND replayWindow = nullptr;
};

// Three pictures of one frame have to agree: the one the program drew, the one its trace replays
// to, and the one put together from the last value of every pixel's history.
TEST_F(InspectReplay, EveryPixelsHistoryEndsInTheReplayedPictureAndTheProgramsOwn) {
    for (const FrameCase& frame : kFrames) {
        SCOPED_TRACE(frame.name);
        // A fresh program for each frame, since the keys of one case (camera moves, fill mode)
        // would otherwise carry into the next. The pairs still balance: this first TearDown ends
        // the SetUp made by GoogleTest, and GoogleTest's closing TearDown ends the last SetUp made
        // here.
        TearDown();
        SetUp();
        replayWindow = nullptr; // gone with the windowing reset
        std::vector<uint32_t> drawn;
        const std::string text = recordFrame(frame, &drawn);
        // The loops below use one index for the replayed picture and the histories, so the size is
        // settled before they run.
        ASSERT_EQ(drawn.size(), 800u * 600u);
        inspect::Trace trace;
        std::string error;
        ASSERT_TRUE(inspect::parseTrace(text, "frame.jsonl", &trace, &error)) << error;

        inspect::Picture replayed;
        ASSERT_TRUE(inspect::replayFrame(replayer(), trace, &replayed, &error)) << error;
        // The pictures are compared inside a bool, so a failure prints the message and not the
        // pixel values.
        EXPECT_TRUE(replayed.argb == drawn) << "the replay differs from the program's frame";

        std::vector<inspect::PixelHistory> histories;
        ASSERT_TRUE(inspect::pixelHistories(replayer(), trace, 0, 0, 800, 600, &histories, &error))
            << error;
        // Mismatches are added up (a bool counts as 0 or 1) and checked once after the loop. An
        // expectation inside it could fail 480000 times for a single frame.
        size_t wrong = 0, broken = 0, fragments = 0, failedTests = 0;
        for (size_t i = 0; i < histories.size(); i++) {
            const inspect::PixelHistory& h = histories[i];
            wrong += h.final != replayed.argb[i];
            // Each event starts from what the one before left.
            uint32_t value = h.initial;
            // Walks the events with the value the pixel should hold. If a clear leaves 0xFF0000FF,
            // the next event must report that as its before; if that event is a passing fragment
            // of colour 0xFFFF0000, its after must be 0xFFFF0000, which the following event then
            // has to start from.
            for (const inspect::PixelEvent& e : h.events) {
                broken += e.fragment.before != value;
                // This is an equivalence: a passing fragment leaves its own colour, and a failing
                // one must leave something else. A failing fragment whose colour happened to equal
                // the stored value would count as broken, and so would blending; it holds here
                // because the frames write opaque colours and no fragment fails.
                broken += !e.clear && e.fragment.passed != (e.fragment.after == e.fragment.color);
                fragments += !e.clear;
                failedTests += !e.clear && !e.fragment.passed;
                value = e.fragment.after;
            }
            // The end of the chain has to be the recorded final value. For a pixel without events
            // this compares initial with final, as nothing changed it.
            broken += value != h.final;
        }
        EXPECT_EQ(wrong, 0u) << "pixels whose history does not end in the replayed value";
        EXPECT_EQ(broken, 0u) << "events that do not follow on from the one before";
        // Keeps the zero counts from passing on empty histories: the number of drawn fragments
        // must be large in the wireframe frames as well as in the solid ones.
        EXPECT_GT(fragments, 20000u);
        // Where parts overlap, the depth test (LESSEQUAL at one depth) lets
        // the later part win, so every fragment passes in this program.
        EXPECT_EQ(failedTests, 0u);
    }
}

// Edits the text of one recorded frame in two ways and replays each. The first result is checked
// against a frame the program draws itself, the second against the unedited trace's pixel
// histories.
TEST_F(InspectReplay, AnEditedTraceReplaysWhatItSays) {
    std::vector<uint32_t> drawn;
    const std::string text = recordFrame(kFrames[0], &drawn);
    std::string error;

    // The fill mode set to wireframe in the State line: the program's own
    // wireframe frame (F2) of the same angle.
    std::string wire = text;
    // The pair [8,2] is FILLMODE WIREFRAME. It goes in right after the opening bracket with a
    // comma behind it, which is valid JSON only while the array already holds a pair.
    const std::string states = "\"renderStates\":[";
    ASSERT_NE(wire.find(states), std::string::npos);
    wire.insert(wire.find(states) + states.size(), "[8,2],");
    inspect::Trace trace;
    ASSERT_TRUE(inspect::parseTrace(wire, "wire.jsonl", &trace, &error)) << error;
    inspect::Picture replayed;
    ASSERT_TRUE(inspect::replayFrame(replayer(), trace, &replayed, &error)) << error;
    // The program now draws its own wireframe frame to compare with. The angle is set again so
    // that both renders start from the same one, whatever the first render left in it.
    handleKeyDown(window, VK_F2, 0);
    angle = kFrames[0].angle;
    EXPECT_TRUE(replayed.argb == testsupport::renderFramePixels());
    // Shows that the edit did something: were the inserted pair ignored, the replay would equal
    // the solid frame.
    EXPECT_FALSE(replayed.argb == drawn);

    // Every vertex colour of the first draw (the mast) made green: the
    // pixels that draw left in the final picture turn green, and no other.
    ASSERT_TRUE(inspect::parseTrace(text, "frame.jsonl", &trace, &error)) << error;
    std::vector<inspect::PixelHistory> histories;
    // The histories come from the unedited trace and say which draw each pixel's final colour came
    // from. The green replay is then judged by them.
    ASSERT_TRUE(inspect::pixelHistories(replayer(), trace, 0, 0, 800, 600, &histories, &error));
    std::string green;
    size_t start = 0;
    bool firstDraw = true;
    // Copies the trace line by line, newline included. The text has to end in a newline: with none
    // found, end + 1 would wrap to 0 and the loop would start over.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start + 1);
        start = end + 1;
        // rfind with position 0 can match only at the start of the line, so this is a test for a
        // prefix. The flag limits the edit to the first draw of the frame.
        if (firstDraw && line.rfind("{\"call\":\"DrawPrimitive\"", 0) == 0) {
            firstDraw = false;
            // Finds each colour by its opening quote. The replacement starts one character later
            // and swaps 10 characters (0x and eight digits) for 10, so the line keeps its length
            // and the search can go on from at + 1.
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
        // The last passing fragment decides, as a later one overwrites an earlier one. Clears are
        // passed over and don't reset the flag, so this suits a frame that clears before it draws.
        for (const inspect::PixelEvent& e : h.events) {
            if (!e.clear && e.fragment.passed) {
                lastIsMast = e.draw == 0;
            }
        }
        mast += lastIsMast;
        // A pixel the mast ends up owning must be pure green. Any other must keep its colour from
        // the program's frame, including a pixel where the mast was drawn and then covered.
        wrong += replayed.argb[i] != (lastIsMast ? 0xFF00FF00u : drawn[i]);
    }
    // Without a floor here, a replay in which the first draw showed nowhere would satisfy the
    // check below.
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
            // Returning true asks for the next step.
            return true;
        },
        &error));
    ASSERT_GT(all.size(), 2u);
    // The first, middle and last draw, and one index past the end. With 74 steps these are 0, 37,
    // 73 and 74.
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
        // A draw the trace doesn't hold is no error to replaySteps: it returns true and makes no
        // callback. stateAtDraw, by contrast, refuses such an index with a message.
        if (k == all.size()) {
            EXPECT_TRUE(alone.empty());
            continue;
        }
        // Stops before alone[0] is read if the callback didn't run exactly once.
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(alone[0].draw, k);
        EXPECT_EQ(alone[0].call, all[k].call);
        EXPECT_TRUE(alone[0].picture.argb == all[k].picture.argb);
        EXPECT_TRUE(alone[0].written == all[k].written);
    }
}

// Two replays side by side get each draw's Step from both at once, in the
// order the draws come: the same device twice pairs equal Steps, and a
// second device whose back buffer differs from draw k on (a read-back that
// changes ten pixels from its k-th read) shows it from draw k exactly.
TEST_F(InspectReplay, SideBySideStepsPairEachDrawOfBothReplays) {
    std::vector<uint32_t> drawn;
    const std::string text = recordFrame(kFrames[2], &drawn);
    inspect::Trace trace;
    std::string error;
    ASSERT_TRUE(inspect::parseTrace(text, "frame.jsonl", &trace, &error)) << error;
    // The reference for the pairs further down: the steps of an ordinary replay, indexed by draw.
    std::vector<inspect::Step> alone;
    ASSERT_TRUE(inspect::replaySteps(
        replayer(), trace,
        [&](const inspect::Step& step) {
            alone.push_back(step);
            return true;
        },
        &error))
        << error;
    ASSERT_GT(alone.size(), 10u);

    // A draw well inside the frame, so that there are pairs before the change and after it. With
    // 74 draws k is 24: pairs 0 to 23 match and pairs 24 to 73 differ.
    const size_t k = alone.size() / 3;
    // Counts the read-backs of the changed Replayer. It stands for the draw index, which works as
    // long as the replay reads the back buffer once for each draw, in order.
    size_t reads = 0;
    inspect::Replayer changed = replayer();
    // Keeps the real function before the member is replaced. The lambda below calls this copy;
    // calling changed.readBack from inside it would call itself without end.
    const auto readBack = changed.readBack;
    changed.readBack = [&](IDirect3DDevice9* device, inspect::Picture* picture) {
        if (!readBack(device, picture)) {
            return false;
        }
        // The comparison uses the count before this read, so the read numbered k, counted from 0,
        // is the first one changed.
        if (reads++ >= k) {
            for (size_t i = 0; i < 10; i++) {
                // XOR with a value other than zero changes a pixel whatever its colour, so exactly
                // ten pixels differ. The top byte of the mask is 0, which leaves alpha alone. The
                // change is made to the picture read back, not to the device.
                picture->argb[i] ^= 0x00010203u;
            }
        }
        return true;
    };
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "the same device twice" : "the second changed from draw k");
        // The counter outlives one pass of the loop. If it weren't reset, the changed Replayer
        // would count on from an earlier run and differ from the wrong draw.
        reads = 0;
        size_t pairs = 0, misordered = 0, wrongFirst = 0, wrongDifference = 0;
        const bool done = inspect::replayStepsSideBySide(
            replayer(), same ? replayer() : changed, trace,
            [&](const inspect::Step& a, const inspect::Step& b) {
                // Until the increment at the end, pairs is the index of the draw expected now.
                // Both steps must carry it and name the same call and trace line, and the call
                // must be the one the ordinary replay gave for that draw.
                misordered += a.draw != pairs || b.draw != pairs || a.call != alone[pairs].call ||
                              b.call != a.call || b.line != a.line;
                // The first replay is unchanged in both passes, so its pictures and written pixels
                // must equal the reference even while the second replay differs.
                wrongFirst += a.picture.argb != alone[pairs].picture.argb ||
                              a.written != alone[pairs].written;
                size_t differing = 0;
                for (size_t i = 0; i < a.picture.argb.size(); i++) {
                    differing += a.picture.argb[i] != b.picture.argb[i];
                }
                // With k at 24, pair 23 expects 0 differing pixels and pair 24 expects 10. The
                // number stays at 10 afterwards because the same ten positions are changed in
                // every read from then on.
                wrongDifference += differing != (same || pairs < k ? 0u : 10u);
                pairs++;
                return true;
            },
            &error);
        ASSERT_TRUE(done) << error;
        // Guards against a run that stops early: the counts below would be zero for the pairs that
        // did come, and the missing ones would go unseen.
        EXPECT_EQ(pairs, alone.size());
        EXPECT_EQ(misordered, 0u) << "Steps paired out of order";
        EXPECT_EQ(wrongFirst, 0u) << "the first replay's Steps differ from replaySteps' own";
        EXPECT_EQ(wrongDifference, 0u) << "draws whose pictures differ by other than the change";
    }

    // onPair stops the replays, with no error.
    size_t seen = 0;
    // The callback returns true at counts 1 and 2 and false at 3, so there must be no fourth call.
    // The function then returns false with an empty error, which tells a stop by the caller from a
    // failure with a message.
    EXPECT_FALSE(inspect::replayStepsSideBySide(
        replayer(), replayer(), trace,
        [&](const inspect::Step&, const inspect::Step&) { return ++seen < 3; }, &error));
    EXPECT_EQ(seen, 3u);
    EXPECT_EQ(error, "");
}

// One line of a trace replaced, and the message the reader must give.
struct BadTrace {
    const char* name;
    // Serves both as the place of the edit and as the line number expected in the message. For an
    // appended line the number is worked out after appending.
    int line; // 1-based; 0 to append
    std::string text;
    std::string message; // after "bad.jsonl:LINE: "
};

// Each case takes a good recorded trace, spoils one line and expects the full message. The
// wording, the field path and the line number are all fixed here, so changing a message in the
// reader means changing it in this table too.
TEST_F(InspectReplay, BadTracesAreRefusedNamingTheLineAndField) {
    std::vector<uint32_t> drawn;
    const std::string good = recordFrame(kFrames[0], &drawn);
    std::vector<std::string> lines;
    // Splits the trace into lines without their newlines; they are put back when a case is joined.
    // As above, the text has to end in a newline for the loop to finish.
    for (size_t start = 0; start < good.size();) {
        size_t end = good.find('\n', start);
        lines.push_back(good.substr(start, end - start));
        start = end + 1;
    }
    int firstDraw = 0;
    // Gives a 0-based index into lines, while the messages count from 1; n below is the same line
    // in their terms. The search has no end check and relies on the frame having a draw.
    while (lines[firstDraw].rfind("{\"call\":\"DrawPrimitive\"", 0) != 0) {
        firstDraw++;
    }
    const std::string draw = lines[firstDraw];
    std::string shortDraw = draw;
    // Cuts the last vertex: from the comma before it up to and including its own closing bracket,
    // leaving the bracket that closes the array. The first draw is a fan of 16 triangles, which
    // reads 16 + 2 = 18 vertices, so 17 remain.
    shortDraw.erase(shortDraw.rfind(",["), shortDraw.rfind("]]") - shortDraw.rfind(",[") + 1);
    std::string hugeDraw = draw;
    // Four thousand million still fits an unsigned 32-bit argument, so the range check on whole
    // numbers lets it by and the limit on primitives has to refuse it. The vertices in the line no
    // longer match the count, yet the message must be about the count.
    hugeDraw.replace(hugeDraw.find("[6,0,16]"), 8, "[6,0,4000000000]");
    std::string badColour = draw;
    // Spoils the first colour in the line, which is why the message points to vertices[0][3]:
    // vertex 0, with the colour after x, y and z.
    badColour.replace(badColour.find("\"0x"), 3, "\"0y");
    const int n = firstDraw + 1; // the draw's line
    // The State line with `text` put after `at`.
    auto withState = [&](const std::string& at, const std::string& text) {
        // Works on a copy of the good State line. Text put right after the opening bracket becomes
        // the first entry, so the messages name renderStates[0]. The marker has to be present in
        // the line.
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
        // The appended case follows the complete frame. With N good lines the error is reported on
        // line N + 1, while the message itself names line N as the place of the Present.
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
        // Compares the whole string, so a right refusal that blames the wrong line or field still
        // fails.
        EXPECT_EQ(error, "bad.jsonl:" + std::to_string(line) + ": " + c.message);
    }
}

// The draws a trace may hold: 100000, the next refused on its line; the
// count of a draw's primitives bounded before its vertices are read.
TEST(InspectBounds, DrawsAndCountsAreBoundedBeforeTheWork) {
    // The least a State line can hold: an 8 x 8 target without a depth buffer, identity matrices,
    // lighting off. The fvf 66 is 0x42, XYZ and DIFFUSE, and a vertex of three floats and a colour
    // takes the 16 bytes of the stride.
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
        // One comparison covers both rows: an empty expected error means the trace must be read, a
        // message means it must be refused.
        EXPECT_EQ(inspect::parseTrace(text, "many.jsonl", &trace, &error), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
}

// A Clear that follows a draw replaces the drawn colour: its "before" is
// that colour, not the clear colour nor the value before the frame.
TEST_F(InspectReplay, AClearAfterADrawStartsFromTheDrawnColour) {
    // Culling is off ([22,1]), so the winding of the two triangles doesn't matter. They cover the
    // whole 8 x 8 target in red. The clears use flag 1, the colour target alone, as there is no
    // depth buffer; 4278190335 is 0xFF0000FF, blue, and 4278255360 is 0xFF00FF00, green.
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
    // A region of 1 x 1 gives a single history. Pixel (4, 4) lies on the diagonal that both
    // triangles share, from (0, 8) to (8, 0) on screen, and it must still get one fragment, not
    // two or none.
    ASSERT_TRUE(inspect::pixelHistories(replayer(), trace, 4, 4, 1, 1, &histories, &error))
        << error;
    // Clear to blue, the draw's red fragment, clear to green.
    const std::vector<inspect::PixelEvent>& events = histories[0].events;
    // The three events are read by index below, so a different number ends the test here.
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
    // Two changes on the same line, a vertex colour and the primitive count. The difference named
    // must be the one in args, which comes before vertices in the line, and the two together make
    // one differing call.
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
    // A call that just one of the traces has counts as a differing call.
    EXPECT_EQ(
        inspect::diffTraces(trace, trace + "{\"call\":\"EndScene\",\"args\":[]}\n").differingCalls,
        1u);
    // Another call on the line: the call differs, whatever its arguments.
    std::string shifted = trace;
    // The new first line differs in its arguments too, [] against [7]. The field reported must
    // still be the call, since comparing arguments of two different calls says nothing.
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
    // Holds pointers to the piece lists, so solids of one shape share a list; the lists have to
    // outlive this table.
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
        // A report's call is an index into trace.calls, and it must land on the draw itself rather
        // than on an event or state call before it.
        EXPECT_EQ(trace.calls[report.call].name, "DrawPrimitive");
    }
    // Comparing the whole list checks the order and the count together with the names.
    EXPECT_EQ(labels, expected);
    inspect::Picture replayed;
    ASSERT_TRUE(inspect::replayFrame(replayer(), trace, &replayed, &error)) << error;
    // The trace contains the event calls, so this shows that replaying them leaves the pixels
    // alone.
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
    // Collects the diagnostics reported from here on. It is made before the event calls so that
    // the check for no codes covers all of them.
    testsupport::DiagnosticLog log;
    standin::setRecording(device, true);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    int depth = 0;
    for (const Name& name : names) {
        // BeginEvent returns the level of the event it opens, counted from 0. The five names give
        // 0, 1, 2, 3 and 4 and leave depth at 5.
        EXPECT_EQ(D3DPERF_BeginEvent(0xFF00FF00, name.given), depth++);
    }
    for (const Name& name : names) {
        (void)name;
        // EndEvent returns the level it closes, so the depth is lowered before the comparison: 4
        // comes first and 0 last.
        EXPECT_EQ(D3DPERF_EndEvent(), --depth);
    }
    EXPECT_TRUE(log.codes().empty());
    // One end too many: it returns -1 and reports one diagnostic. The count of recorded EndEvent
    // calls below shows that it left no line in the trace.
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
            // Arguments are kept as doubles, which hold any 32-bit colour exactly, so comparing
            // for equality is right.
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
    // Five begun and five ended: the refused sixth EndEvent would make this 6.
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

// Feeds reportDraws bare lists of calls and checks the label of each draw and which calls belong
// to it. Neither a device nor a real frame is needed, as only names and event texts matter here.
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
    // In the nested case the calls are numbered 0 to 7: rotor opens at 0, draw 1, cup 1 opens at
    // 2, draws 3 and 4, its end 5, draw 6, end 7. Draw 6 becomes rotor, piece 2, since the count
    // of the outer event goes on after the inner one closes. A lone draw gets no piece number, so
    // a first draw's label depends on those after it.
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
        // Besides the labels, each report must carry its own position as the draw number, point to
        // a DrawPrimitive and repeat that call's line.
        for (size_t k = 0; k < reports.size(); k++) {
            labels.push_back(reports[k].label);
            leading.push_back(reports[k].calls);
            EXPECT_EQ(reports[k].draw, k);
            EXPECT_EQ(trace.calls[reports[k].call].name, "DrawPrimitive");
            EXPECT_EQ(reports[k].line, trace.calls[reports[k].call].line);
        }
        EXPECT_EQ(labels, c.labels);
        // Compares the indices of the calls between one draw and the next. Two draws in a row give
        // an empty list, and calls after the last draw are in no list.
        EXPECT_EQ(leading, c.leading);
    }
}

TEST(InspectLabels, CallsInWords) {
    struct Case {
        const char* name;
        std::vector<double> args;
        // Goes into hasMatrix. A SetTransform without it is described as having no matrix.
        bool matrix;
        const char* text;
        const char* words;
    };
    // Known states and values come out as names and unknown ones as numbers, so a strange trace
    // can still be read. An FVF keeps the bits it can't name as a hexadecimal rest: 0x142 less
    // 0x42 is 0x100. A draw's first vertex is mentioned when it isn't 0, and a single triangle is
    // in the singular.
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

// ---- A draw's state, vertices and triangles ----

// v (x, y, z, 1) times m, in double precision.
std::vector<double> times(const float v[3], const D3DXMATRIX& m) {
    // The point is a row vector multiplied from the left, as Direct3D does it, so out[c] sums over
    // column c of the matrix. The fourth component is 1, which is why row 3 is added as it stands.
    // The result has four components with w last.
    std::vector<double> out(4);
    for (int c = 0; c < 4; c++) {
        out[c] = (double)v[0] * m.m[0][c] + (double)v[1] * m.m[1][c] + (double)v[2] * m.m[2][c] +
                 m.m[3][c];
    }
    return out;
}

// Copies the sixteen floats as they are. D3DXMATRIX adds functions to D3DMATRIX but no data, so
// both have the same layout.
D3DXMATRIX asD3dx(const D3DMATRIX& m) {
    D3DXMATRIX out;
    std::memcpy(&out, &m, sizeof(m));
    return out;
}

// Close in single precision: relative to the size of the numbers involved.
bool near(double a, double b, double scale) {
    // The allowed error grows with scale and doesn't go below 1e-5. A scale of 50 allows 5e-4,
    // which leaves room for the rounding of single-precision sums whose large terms nearly cancel.
    return std::fabs(a - b) <= 1e-5 * std::max(1.0, scale);
}

// Works out each vertex and triangle a second time from the matrices reported with the draw, in
// double precision, and compares. The expected values don't come from the device's own transformed
// vertices.
TEST_F(InspectReplay, VerticesFollowTheMatrixProductsAndTrianglesTheirSignedArea) {
    for (const FrameCase& frame : {kFrames[1], kFrames[4], kFrames[5]}) {
        SCOPED_TRACE(frame.name);
        TearDown();
        SetUp();
        replayWindow = nullptr;
        std::vector<uint32_t> drawn;
        inspect::Trace trace;
        std::string error;
        ASSERT_TRUE(inspect::parseTrace(recordFrame(frame, &drawn), "f.jsonl", &trace, &error));
        size_t vertices = 0, triangles = 0, culled = 0, decided = 0;
        // The null pointer asks for the shapes of all draws, and the callback returns true to go
        // on to the next.
        ASSERT_TRUE(inspect::visitDrawShapes(
            replayer(), trace, nullptr,
            [&](inspect::DrawFacts& facts) {
                const inspect::StateAtDraw& s = facts.state;
                D3DXMATRIX world = asD3dx(s.world), view = asD3dx(s.view);
                D3DXMATRIX projection = asD3dx(s.projection), worldView, all;
                // The order matters: with row vectors, world is applied first, then view, then
                // projection. The product of the first two is kept because the view-space
                // positions are checked against it.
                D3DXMatrixMultiply(&worldView, &world, &view);
                D3DXMatrixMultiply(&all, &worldView, &projection);
                std::vector<std::vector<double>> screen;
                for (const inspect::VertexFacts& v : facts.vertices) {
                    const float model[3] = {v.model.x, v.model.y, v.model.z};
                    const std::vector<double> w = times(model, world);
                    const std::vector<double> wv = times(model, worldView);
                    const std::vector<double> clip = times(model, all);
                    // Built from the size of clip w and view z, plus 40 so that a vertex near the
                    // eye or the origin still gets a sensible tolerance.
                    double scale = std::fabs(clip[3]) + std::fabs(wv[2]) + 40;
                    for (int i = 0; i < 3; i++) {
                        EXPECT_TRUE(near(v.world[i], w[i], scale)) << v.world[i] << " " << w[i];
                        EXPECT_TRUE(near(v.view[i], wv[i], scale)) << v.view[i] << " " << wv[i];
                    }
                    for (int i = 0; i < 4; i++) {
                        EXPECT_TRUE(near(v.clip[i], clip[i], scale)) << v.clip[i] << " " << clip[i];
                    }
                    // Dividing by w gives -1 to 1, which is stretched over 800 x 600 with y turned
                    // over: (0, 0) goes to (400, 300) and (-1, 1) to the top left corner. It is
                    // worked out for every vertex, on screen or not, to keep the positions in step
                    // with the corner indices.
                    const double sx = (clip[0] / clip[3] + 1) * 400,
                                 sy = (1 - clip[1] / clip[3]) * 300;
                    // Tests x and y against w; a w of zero or less fails by itself. z is left out,
                    // so this fits frames whose vertices lie between the near and far planes. A
                    // vertex in front of the near plane isn't on screen, even with x and y inside,
                    // as the hand-made frame further down shows.
                    EXPECT_EQ(v.onScreen,
                              std::fabs(clip[0]) < clip[3] && std::fabs(clip[1]) < clip[3]);
                    if (v.onScreen) {
                        EXPECT_NEAR(v.screen[0], sx, 0.01);
                        EXPECT_NEAR(v.screen[1], sy, 0.01);
                        EXPECT_NEAR(v.depth, clip[2] / clip[3], 1e-5);
                    }
                    screen.push_back({sx, sy});
                    vertices++;
                }
                // The 8 is a place in the reported list, not the number of the state. The next
                // line checks that this place still holds CULLMODE, so reordering the list shows
                // up here.
                const DWORD cull = s.renderStates[8].value;
                EXPECT_EQ(s.renderStates[8].state, (DWORD)D3DRS_CULLMODE);
                for (const inspect::TriangleFacts& t : facts.triangles) {
                    // A corner is an index into the draw's vertices, and screen was filled in that
                    // same order.
                    const std::vector<double>&a = screen[t.corners[0]], &b = screen[t.corners[1]],
                          &c = screen[t.corners[2]];
                    // Twice the signed area, y down: positive is clockwise.
                    const double area =
                        (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
                    triangles++;
                    // Counted before thin triangles are skipped, so this covers all the culled
                    // ones.
                    culled += t.fate == inspect::TriangleFacts::kCulled;
                    // Clipped triangles are left out as well: one may have the winding that is
                    // culled and yet be reported as clipped, which the comparison below would take
                    // for an error.
                    if (std::fabs(area) < 0.05 || t.fate == inspect::TriangleFacts::kClipped) {
                        continue; // too thin to call without the device's snapping
                    }
                    decided++;
                    // For corners (0, 0), (10, 0) and (0, 10) the area is 10 x 10 - 0 x 0 = 100.
                    // Going right and then down is clockwise when y points down, so positive is
                    // right.
                    const bool clockwise = area > 0;
                    EXPECT_EQ(t.winding, clockwise ? inspect::TriangleFacts::kClockwise
                                                   : inspect::TriangleFacts::kCounterClockwise);
                    // The cull mode names the winding that is thrown away, not the one that is
                    // kept: D3DCULL_CW drops clockwise triangles.
                    const bool shouldCull =
                        (cull == D3DCULL_CW && clockwise) || (cull == D3DCULL_CCW && !clockwise);
                    EXPECT_EQ(t.fate == inspect::TriangleFacts::kCulled, shouldCull)
                        << "area " << area << " cull " << cull;
                }
                return true;
            },
            &error))
            << error;
        // Floors that keep the checks inside the callback from passing for lack of work. More than
        // half of the triangles have to be thick enough to be judged.
        EXPECT_GT(vertices, 1000u);
        EXPECT_GT(culled, 50u);
        EXPECT_GT(decided, triangles / 2);
    }
}

// Reaches the same numbers by three roads: the counts per draw, the fragments per pixel over the
// whole frame, and the histories of all pixels. The last is tallied here and then compared draw by
// draw.
TEST_F(InspectReplay, DrawCountsAgreeWithOverdrawAndEveryPixelsHistory) {
    std::vector<uint32_t> drawn;
    inspect::Trace trace;
    std::string error;
    ASSERT_TRUE(inspect::parseTrace(recordFrame(kFrames[4], &drawn), "f.jsonl", &trace, &error));
    std::vector<inspect::DrawCounts> counts;
    ASSERT_TRUE(inspect::countDraws(replayer(), trace, &counts, &error)) << error;
    ASSERT_EQ(counts.size(), inspect::drawCount(trace));

    std::vector<uint32_t> overdraw;
    inspect::Picture picture;
    ASSERT_TRUE(inspect::fragmentCounts(replayer(), trace, &overdraw, &picture, &error));
    uint64_t fragments = 0, overdrawn = 0;
    for (const inspect::DrawCounts& c : counts) {
        fragments += c.fragments;
    }
    for (const uint32_t n : overdraw) {
        overdrawn += n;
    }
    // The same fragments summed in two directions, over the draws and over the pixels, must come
    // to one total.
    EXPECT_EQ(fragments, overdrawn);

    // From every pixel's history: the draws each pixel's written fragments
    // came from, and the draw whose fragment it ends with.
    std::vector<inspect::PixelHistory> histories;
    ASSERT_TRUE(inspect::pixelHistories(replayer(), trace, 0, 0, 800, 600, &histories, &error));
    std::vector<uint64_t> written(counts.size()), showing(counts.size()), passed(counts.size());
    for (const inspect::PixelHistory& h : histories) {
        // One flag per draw for the current pixel. If a draw's triangles hit a pixel twice, passed
        // goes up by 2 but written by 1, because pixelsWritten counts pixels and not fragments.
        std::vector<bool> wrote(counts.size());
        int64_t last = -1;
        for (const inspect::PixelEvent& e : h.events) {
            // Keeps the draw that owns the pixel so far: a clear resets it to -1, a passing
            // fragment takes it over and a failing one leaves it. A pixel that ends at -1 shows no
            // draw and is counted for none.
            last = e.clear ? -1 : e.fragment.passed ? (int64_t)e.draw : last;
            if (!e.clear && e.fragment.passed) {
                passed[e.draw]++;
                wrote[e.draw] = true;
            }
        }
        for (size_t d = 0; d < counts.size(); d++) {
            written[d] += wrote[d];
        }
        if (last >= 0) {
            showing[(size_t)last]++;
        }
    }
    size_t empty = 0;
    for (size_t d = 0; d < counts.size(); d++) {
        SCOPED_TRACE("draw " + std::to_string(d));
        const inspect::DrawCounts& c = counts[d];
        EXPECT_EQ(c.pixelsWritten, written[d]);
        EXPECT_EQ(c.pixelsShowing, showing[d]);
        // The three outcomes must cover all submitted triangles without overlap.
        EXPECT_EQ(c.triangles.culled + c.triangles.clipped + c.triangles.drawn,
                  c.triangles.submitted);
        // nothingDrawn gives its reason as text. It must be empty exactly when the draw wrote a
        // pixel, so an empty draw can't go unexplained.
        EXPECT_EQ(inspect::nothingDrawn(c.triangles, c.fragments, c.pixelsWritten).empty(),
                  c.pixelsWritten > 0);
        empty += c.pixelsWritten == 0;
        // The triangles' own pixels add up to the draw's written fragments.
        if (d % 9 == 0) {
            inspect::DrawFacts facts;
            ASSERT_TRUE(inspect::drawFacts(replayer(), trace, d, &facts, &error)) << error;
            uint64_t sum = 0;
            for (const inspect::TriangleFacts& t : facts.triangles) {
                sum += t.pixels;
            }
            // Compared with passed and not with written, since a pixel covered by two triangles of
            // the draw counts once for each of them.
            EXPECT_EQ(sum, passed[d]);
            EXPECT_EQ(facts.counts.drawn, c.triangles.drawn);
            EXPECT_TRUE(facts.picture.argb.size() == 800u * 600u);
        }
    }
    EXPECT_GT(empty, 0u) << "the mast's base and the hub's bottom face away";
}

// Keeps its own record of the settings while reading the trace as plain JSON, without the
// inspector's reader, and compares it with stateAtDraw at a sample of draws.
TEST_F(InspectReplay, TheStateAtADrawIsTheTracesLastSettingBeforeIt) {
    handleKeyDown(window, VK_F2, 0); // wireframe: FILLMODE set during the frame
    std::vector<uint32_t> drawn;
    const std::string text = recordFrame(kFrames[5], &drawn);
    inspect::Trace trace;
    std::string error;
    ASSERT_TRUE(inspect::parseTrace(text, "f.jsonl", &trace, &error));
    // Read straight from the trace's lines: the last value and line of each
    // render state and transform before each draw.
    std::istringstream lines(text);
    // The keys are doubles because they are taken straight from JSON numbers; state numbers are
    // small whole numbers, so looking them up is exact.
    std::map<double, std::pair<double, size_t>> states; // state -> value, line (0: start)
    std::map<double, std::pair<std::vector<double>, size_t>> transforms;
    size_t lineNumber = 0, draw = 0, checked = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counts all lines from 1, as the setters do, so the two can be compared directly.
        lineNumber++;
        const nlohmann::json j = nlohmann::json::parse(line);
        const std::string call = j["call"];
        if (call == "State") {
            for (const auto& pair : j["renderStates"]) {
                states[pair[0].get<double>()] = {pair[1].get<double>(), 0};
            }
            transforms[D3DTS_WORLD] = {j["world"].get<std::vector<double>>(), 0};
            transforms[D3DTS_VIEW] = {j["view"].get<std::vector<double>>(), 0};
            transforms[D3DTS_PROJECTION] = {j["projection"].get<std::vector<double>>(), 0};
        } else if (call == "SetRenderState") {
            // Overwrites the earlier entry, so the map holds the last setting before the draw that
            // is reached next.
            states[j["args"][0].get<double>()] = {j["args"][1].get<double>(), lineNumber};
        } else if (call == "SetTransform") {
            transforms[j["args"][0].get<double>()] = {j["matrix"].get<std::vector<double>>(),
                                                      lineNumber};
        } else if (call == "DrawPrimitive") {
            // Checks every seventh draw and the last one. With 74 draws these are 0, 7, and so on
            // up to 70, and then 73.
            if (draw % 7 == 0 || draw + 1 == inspect::drawCount(trace)) {
                SCOPED_TRACE("draw " + std::to_string(draw));
                inspect::StateAtDraw at;
                ASSERT_TRUE(inspect::stateAtDraw(replayer(), trace, draw, &at, &error)) << error;
                EXPECT_EQ(at.line, lineNumber);
                for (const inspect::RenderStateAtDraw& rs : at.renderStates) {
                    const auto it = states.find(rs.state);
                    // The trace doesn't mention this state, so it must be reported as a default.
                    // Its value isn't compared, as the text gives nothing to compare it with.
                    if (it == states.end()) {
                        EXPECT_EQ(rs.setBy.kind, inspect::Setter::kDefault)
                            << inspect::renderStateName(rs.state);
                        continue;
                    }
                    EXPECT_EQ(rs.value, it->second.first) << inspect::renderStateName(rs.state);
                    EXPECT_EQ(rs.setBy.line, it->second.second);
                    EXPECT_EQ(rs.setBy.kind, it->second.second == 0 ? inspect::Setter::kFrameStart
                                                                    : inspect::Setter::kCall);
                    checked++;
                }
                const std::pair<const D3DMATRIX*, const inspect::Setter*> got[] = {
                    {&at.world, &at.worldSetBy},
                    {&at.view, &at.viewSetBy},
                    {&at.projection, &at.projectionSetBy}};
                // In the same order as got, because the loop below uses one index for both.
                const double slots[] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
                for (int t = 0; t < 3; t++) {
                    const auto& [matrix, line] = transforms[slots[t]];
                    for (int e = 0; e < 16; e++) {
                        // The trace's number is narrowed to float first, as the matrix holds
                        // floats; widening both sides again is exact, so equality can be asked
                        // for. Entry e is in row e / 4 and column e % 4: entry 6 is m[1][2].
                        EXPECT_EQ((double)got[t].first->m[e / 4][e % 4], (double)(float)matrix[e]);
                    }
                    EXPECT_EQ(got[t].second->line, line);
                }
            }
            draw++;
        }
    }
    // Counts the states that were really compared with a line of the trace, so a run where
    // everything passed as a default would fail.
    EXPECT_GT(checked, 20u);
    inspect::StateAtDraw none;
    // After the loop draw equals the number of draws, one past the last. The refusal has to name
    // the range that exists.
    EXPECT_FALSE(inspect::stateAtDraw(replayer(), trace, draw, &none, &error));
    EXPECT_EQ(error, "f.jsonl: draw " + std::to_string(draw) + " is not in the trace (draws 0 to " +
                         std::to_string(draw - 1) + ")");
}

// A hand-made frame on a 64 x 48 target, every transform the identity (so
// clip coordinates are the model's, w = 1): one triangle of each fate.
std::string fateTrace(int cullMode) {
    // All three transforms use this one identity text, so a vertex's position in the trace is its
    // clip position and moving a corner across a plane takes no arithmetic.
    const char* identity = "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]";
    std::string text = std::string("{\"call\":\"State\",\"args\":[],\"width\":64,\"height\":48,") +
                       "\"depth\":1,\"viewport\":[0,0,64,48],\"renderStates\":[[137,0]]," +
                       "\"world\":" + identity + ",\"view\":" + identity +
                       ",\"projection\":" + identity + ",\"fvf\":66,\"stride\":16}\n";
    text += "{\"call\":\"BeginScene\",\"args\":[]}\n";
    // Set by a call within the frame and not in the State line, so the one text serves for all
    // three cull modes.
    text += "{\"call\":\"SetRenderState\",\"args\":[22," + std::to_string(cullMode) + "]}\n";
    // A list of five triangles, so triangle k has vertices 3k to 3k + 2. The order of the five
    // matters: the test has one expected fate, winding and set of planes for each position.
    text +=
        "{\"call\":\"DrawPrimitive\",\"args\":[4,0,5],\"vertices\":["
        // 0: clockwise on screen
        "[-0.5,-0.5,0.5,\"0x00ff0000\"],[0,0.5,0.5,\"0x00ff0000\"],[0.5,-0.5,0.5,\"0x00ff0000\"],"
        // 1: the same, counter-clockwise
        "[-0.5,-0.5,0.5,\"0x0000ff00\"],[0.5,-0.5,0.5,\"0x0000ff00\"],[0,0.5,0.5,\"0x0000ff00\"],"
        // 2: clockwise, one corner in front of the near plane (z < 0)
        "[-0.9,-0.9,0.5,\"0x000000ff\"],[-0.6,-0.2,-0.5,\"0x000000ff\"],[-0.3,-0.9,0.5,"
        "\"0x000000ff\"],"
        // 3: clockwise, wholly left of the view
        "[-3,-0.5,0.5,\"0x00ffffff\"],[-2.5,0.5,0.5,\"0x00ffffff\"],[-2,-0.5,0.5,\"0x00ffffff\"],"
        // 4: three corners on a line
        "[-0.5,0.8,0.5,\"0x00ffff00\"],[0,0.8,0.5,\"0x00ffff00\"],[0.5,0.8,0.5,\"0x00ffff00\"]]}\n";
    text += "{\"call\":\"EndScene\",\"args\":[]}\n";
    text += "{\"call\":\"Present\",\"args\":[0,0,0,0]}\n";
    return text;
}

// Draws the five triangles of fateTrace under each cull mode and checks what is said of each, then
// the picture of their outlines.
TEST_F(InspectReplay, EachTrianglesFateIsNamedWithItsWindingAndPlanes) {
    using T = inspect::TriangleFacts;
    struct Case {
        const char* name;
        int cullMode;
        // One for each triangle, in the order of the trace. The cull mode changes the first three;
        // being wholly outside or having no area comes out the same in all modes.
        T::Fate fates[5];
    };
    const Case cases[] = {
        {"cull counter-clockwise",
         D3DCULL_CCW,
         {T::kDrawn, T::kCulled, T::kDrawn, T::kClipped, T::kZeroArea}},
        {"cull clockwise",
         D3DCULL_CW,
         {T::kCulled, T::kDrawn, T::kCulled, T::kClipped, T::kZeroArea}},
        {"cull none", D3DCULL_NONE, {T::kDrawn, T::kDrawn, T::kDrawn, T::kClipped, T::kZeroArea}},
    };
    // Outside the cases, as winding and planes follow from the corners and not from the cull mode.
    // The triangle with its corners on one line has no winding to report.
    const T::Winding windings[] = {T::kClockwise, T::kCounterClockwise, T::kClockwise,
                                   T::kClockwise, T::kUnknown};
    // Names the planes that a triangle has corners beyond, which doesn't mean it is gone: triangle
    // 2 crosses the near plane and is still drawn, while triangle 3 lies wholly beyond the left
    // one.
    const uint32_t planes[] = {0, 0, inspect::kNear, inspect::kLeft, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inspect::Trace trace;
        std::string error;
        ASSERT_TRUE(inspect::parseTrace(fateTrace(c.cullMode), "fates.jsonl", &trace, &error))
            << error;
        inspect::DrawFacts facts;
        ASSERT_TRUE(inspect::drawFacts(replayer(), trace, 0, &facts, &error)) << error;
        ASSERT_EQ(facts.triangles.size(), 5u);
        for (int k = 0; k < 5; k++) {
            SCOPED_TRACE("triangle " + std::to_string(k));
            const T& t = facts.triangles[k];
            EXPECT_EQ(t.fate, c.fates[k]);
            EXPECT_EQ(t.winding, windings[k]);
            EXPECT_EQ(t.planes, planes[k]);
            // Pixels belong to drawn triangles alone. Without culling, triangles 0 and 1 cover the
            // same place at the same depth, and both must still report pixels.
            EXPECT_EQ(t.pixels > 0, c.fates[k] == T::kDrawn);
        }
        // Vertex 7 is the middle corner of triangle 2. Its x and y are inside the view, but its z
        // is -0.5, in front of the near plane at 0.
        EXPECT_FALSE(facts.vertices[7].onScreen);
        EXPECT_EQ(facts.vertices[7].outside, (uint32_t)inspect::kNear);
        EXPECT_TRUE(facts.vertices[0].onScreen);
        // On the 64 x 48 target the corner (-0.5, -0.5) goes to x = (-0.5 + 1) x 32 = 16 and y =
        // (1 + 0.5) x 24 = 36.
        EXPECT_FLOAT_EQ(facts.vertices[0].screen[0], 16.0f);
        EXPECT_FLOAT_EQ(facts.vertices[0].screen[1], 36.0f);
        // The outlines: the selected triangle (the flat one) yellow, culled
        // ones magenta.
        const inspect::Picture wire = inspect::wirePicture(facts, 4);
        size_t yellow = 0, magenta = 0;
        for (const uint32_t p : wire.argb) {
            // The mask takes away alpha, leaving the colour to be compared.
            yellow += (p & 0xFFFFFF) == inspect::kWireSelected;
            magenta += (p & 0xFFFFFF) == inspect::kWireCulled;
        }
        EXPECT_GT(yellow, 60u);
        // Magenta has to appear when the cull mode drops a triangle, and must be absent when
        // culling is off.
        EXPECT_EQ(magenta > 0, c.cullMode != D3DCULL_NONE);
    }
}

} // namespace
