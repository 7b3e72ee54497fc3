// anemometer-inspect run as users run it, on traces anemometer-capture
// writes: its replays against the capture's pictures, its steps, overdraw,
// pixel and diff outputs read back and checked, and its refusals.
#include "tool_process.h"
#include "tools/capture/image.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kOut = TEST_OUTPUT_DIR;

using toolprocess::readText;
using toolprocess::ToolRun;

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The output folder, made with its parents.
void makeOutputFolder() {
    for (size_t at = kOut.find('/', 1); at != std::string::npos; at = kOut.find('/', at + 1)) {
        ::mkdir(kOut.substr(0, at).c_str(), 0755);
    }
    ::mkdir(kOut.c_str(), 0755);
}

// Runs `program` with `args` to its end, its output kept (in files of this
// process's own: CTest may run the tests of this program side by side).
ToolRun run(const std::string& program, const std::vector<std::string>& args) {
    makeOutputFolder();
    std::string command = "'" + program + "'";
    for (const std::string& a : args) {
        command += " '" + a + "'";
    }
    const std::string stem = kOut + "/run-" + std::to_string(::getpid());
    command += " > '" + stem + ".stdout' 2> '" + stem + ".stderr'";
    ToolRun result;
    const int status = std::system(command.c_str());
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = readText(stem + ".stdout");
    result.errors = readText(stem + ".stderr");
    std::remove((stem + ".stdout").c_str());
    std::remove((stem + ".stderr").c_str());
    return result;
}

ToolRun capture(const std::vector<std::string>& args) {
    return run(CAPTURE_PATH, args);
}
ToolRun inspectTool(const std::vector<std::string>& args) {
    return run(INSPECT_PATH, args);
}

Image png(const std::string& path) {
    Image image;
    std::string error;
    EXPECT_TRUE(readPng(path, &image, &error)) << error;
    return image;
}

uint32_t rgbAt(const Image& image, size_t i) {
    return (uint32_t)image.rgb[i * 3] << 16 | (uint32_t)image.rgb[i * 3 + 1] << 8 |
           image.rgb[i * 3 + 2];
}

// A captured frame and its trace, in files named after `stem`.
void captureFrame(const std::string& stem, const std::string& frame, const std::string& keys) {
    std::vector<std::string> args = {"--frame",     frame,     "--out",
                                     stem + ".png", "--trace", stem + ".jsonl"};
    if (!keys.empty()) {
        args.push_back("--keys");
        args.push_back(keys);
    }
    const ToolRun r = capture(args);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
}

TEST(InspectTool, ReplayEqualsTheCapturePixelForPixel) {
    struct Case {
        const char* name;
        const char* frame;
        const char* keys;
    };
    const Case cases[] = {
        {"flat", "0", ""},
        {"Gouraud", "30", "F5"},
        {"wireframe", "90", "F2"},
        {"wireframe Gouraud", "135", "F2,F5"},
        {"camera moves", "200", "PGUP*4,LEFT*3,UP*2"},
        {"camera away, Gouraud", "359", "PGDN*6,RIGHT*5,DOWN,F5"},
        {"back to solid flat", "271", "F2,F5,F1,F4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = kOut + "/replay-" + c.frame;
        captureFrame(stem, c.frame, c.keys);
        const ToolRun r = inspectTool({"replay", stem + ".jsonl", "--out", stem + "-replayed.png"});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        const ImageComparison same =
            compareImages(png(stem + "-replayed.png"), png(stem + ".png"), 0);
        EXPECT_TRUE(same.sameSize);
        EXPECT_EQ(same.identical, 800u * 600u);
    }
}

class InspectRealTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        stem = kOut + "/real-" + std::to_string(::getpid());
        captureFrame(stem, "30", "F5");
        trace = stem + ".jsonl";
        std::istringstream lines(readText(trace));
        for (std::string line; std::getline(lines, line);) {
            draws += line.rfind("{\"call\":\"DrawPrimitive\"", 0) == 0;
        }
        ASSERT_GT(draws, 50);
    }
    void TearDown() override {
        std::remove((stem + ".png").c_str());
        std::remove(trace.c_str());
    }
    std::string stem;
    std::string trace;
    int draws = 0;
};

TEST_F(InspectRealTrace, StepsShowEachDrawAndHighlightWhatItWrote) {
    const std::string plain = kOut + "/steps-plain";
    const std::string lit = kOut + "/steps-lit";
    ::mkdir(plain.c_str(), 0755);
    ::mkdir(lit.c_str(), 0755);
    ToolRun r = inspectTool(
        {"steps", trace, "--out", plain + "/d%03d.png", "--sheet", kOut + "/sheet.png"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    r = inspectTool({"steps", trace, "--out", lit + "/d%03d.png", "--highlight"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    char last[32];
    std::snprintf(last, sizeof(last), "/d%03d.png", draws - 1);
    char past[32];
    std::snprintf(past, sizeof(past), "/d%03d.png", draws);
    EXPECT_TRUE(exists(plain + last));
    EXPECT_FALSE(exists(plain + past));
    // After the last draw: the frame itself.
    EXPECT_EQ(compareImages(png(plain + last), png(stem + ".png"), 0).identical, 800u * 600u);
    // The first draw (the mast) on the cleared black buffer: what it wrote
    // is what is not black; highlighted, those pixels are halfway to yellow
    // and the rest dimmed to a third (black).
    const Image first = png(plain + "/d000.png");
    const Image firstLit = png(lit + "/d000.png");
    size_t written = 0, wrong = 0;
    for (size_t i = 0; i < (size_t)first.width * first.height; i++) {
        const uint8_t* p = &first.rgb[i * 3];
        const uint8_t* q = &firstLit.rgb[i * 3];
        if (rgbAt(first, i) != 0) {
            written++;
            wrong += q[0] != (p[0] + 255) / 2 || q[1] != (p[1] + 255) / 2 || q[2] != p[2] / 2;
        } else {
            wrong += rgbAt(firstLit, i) != 0;
        }
    }
    EXPECT_GT(written, 5000u);
    EXPECT_EQ(wrong, 0u);
    // The hub (the third draw; the mast's base, the second, faces away)
    // adds to the mast.
    const Image third = png(plain + "/d002.png");
    EXPECT_EQ(compareImages(png(plain + "/d001.png"), first, 0).identical, 800u * 600u);
    EXPECT_LT(compareImages(third, first, 0).identical, 800u * 600u - 1000u);
    const Image sheet = png(kOut + "/sheet.png");
    EXPECT_GT(sheet.width, 800);
}

// The draw commands' forms agree with one another and with the frame: JSON,
// text and CSV of one draw, the counts of steps, the outlines of --wire.
TEST_F(InspectRealTrace, DrawFactsAgreeInEveryFormAndWithTheFrame) {
    ToolRun r = inspectTool({"steps", trace, "--out", kOut + "/counted%d.png", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const nlohmann::json steps = nlohmann::json::parse(r.output);
    ASSERT_EQ(steps["draws"].size(), (size_t)draws);
    // The mast's base faces away from the eye: nothing drawn, and said why.
    const nlohmann::json& base = steps["draws"][1];
    EXPECT_EQ(base["label"], "mast, base");
    EXPECT_EQ(base["pixelsWritten"], 0);
    EXPECT_EQ(base["triangles"]["culled"], base["triangles"]["submitted"]);
    EXPECT_EQ(base["nothingDrawn"], "all 16 triangles culled");
    // The mast, the first draw on a black buffer, wrote what is not black.
    const Image first = png(kOut + "/counted0.png");
    size_t lit = 0;
    for (size_t i = 0; i < (size_t)first.width * first.height; i++) {
        lit += rgbAt(first, i) != 0;
    }
    EXPECT_EQ(steps["draws"][0]["pixelsWritten"], lit);
    uint64_t showing = 0;
    for (const nlohmann::json& d : steps["draws"]) {
        showing += d["pixelsShowing"].get<uint64_t>();
    }
    const Image frame = png(stem + ".png");
    size_t framed = 0;
    for (size_t i = 0; i < (size_t)frame.width * frame.height; i++) {
        framed += rgbAt(frame, i) != 0;
    }
    EXPECT_EQ(showing, framed) << "every lit pixel of the frame shows exactly one draw";
    r = inspectTool(
        {"steps", trace, "--out", kOut + "/counted%d.png", "--sheet", kOut + "/counted-sheet.png"});
    EXPECT_NE(r.output.find("mast, base: DrawPrimitive triangle fan, 16 triangles; 16 culled, "
                            "0 clipped, 0 drawn; 0 pixels written, 0 showing at the end "
                            "(nothing drawn: all 16 triangles culled)\n"),
              std::string::npos)
        << r.output;

    // One cup band's vertices as JSON and CSV, the same numbers.
    const std::string band = "20";
    r = inspectTool({"vertices", trace, band, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const nlohmann::json vertices = nlohmann::json::parse(r.output)["vertices"];
    r = inspectTool({"vertices", trace, band, "--csv"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::istringstream csv(r.output);
    std::string row;
    std::getline(csv, row);
    EXPECT_EQ(row.rfind("vertex,model_x,model_y,model_z,color,world_x", 0), 0u) << row;
    size_t rows = 0;
    while (std::getline(csv, row)) {
        std::vector<std::string> cells;
        std::istringstream fields(row);
        for (std::string cell; std::getline(fields, cell, ',');) {
            cells.push_back(cell);
        }
        ASSERT_GE(cells.size(), 18u) << row;
        const nlohmann::json& v = vertices[rows++];
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(std::stod(cells[11 + i]), v["clip"][i].get<double>(),
                        1e-5 * std::fabs(v["clip"][i].get<double>()) + 1e-9);
        }
        EXPECT_EQ(cells[15] == "clipped", v["screen"].is_null());
    }
    EXPECT_EQ(rows, vertices.size());
    EXPECT_EQ(rows, 22u) << "a strip of 20 triangles";

    // The state at the band: its cull mode set by a call of the frame.
    r = inspectTool({"state", trace, band, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const nlohmann::json state = nlohmann::json::parse(r.output);
    bool cull = false;
    for (const nlohmann::json& rs : state["renderStates"]) {
        if (rs["name"] == "CULLMODE") {
            cull = true;
            EXPECT_EQ(rs["text"], "NONE");
            EXPECT_EQ(rs["setBy"]["kind"], "call");
            EXPECT_EQ(rs["setBy"]["text"], "SetRenderState CULLMODE NONE");
        }
    }
    EXPECT_TRUE(cull);
    EXPECT_EQ(state["transforms"]["world"]["matrix"].size(), 16u);

    // The base's outlines: all culled (magenta), none drawn (green), the
    // selected one yellow; only its own file written.
    const std::string wired = kOut + "/wired";
    ::mkdir(wired.c_str(), 0755);
    r = inspectTool(
        {"steps", trace, "--out", wired + "/d%d.png", "--wire", "--draw", "1", "--triangle", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_FALSE(exists(wired + "/d0.png"));
    const Image wire = png(wired + "/d1.png");
    size_t colours[3] = {};
    for (size_t i = 0; i < (size_t)wire.width * wire.height; i++) {
        const uint32_t p = rgbAt(wire, i);
        colours[0] += p == 0xFF40FF;
        colours[1] += p == 0x00FF40;
        colours[2] += p == 0xFFFF00;
    }
    EXPECT_GT(colours[0], 100u);
    EXPECT_EQ(colours[1], 0u);
    EXPECT_GT(colours[2], 20u);

    // The contact sheet labels the base's panel (the second, 200 x 150 at
    // 208, 4) along its foot, in red, and not the mast's beside it.
    const Image sheet = png(kOut + "/counted-sheet.png");
    size_t label[2] = {};
    for (int y = 4 + 150 - 14; y < 4 + 150; y++) {
        for (int x = 4; x < 4 + 2 * 204; x++) {
            label[x >= 208] += rgbAt(sheet, (size_t)y * sheet.width + x) == 0xFF6060;
        }
    }
    EXPECT_EQ(label[0], 0u);
    EXPECT_GT(label[1], 50u) << "CULLED";
}

TEST_F(InspectRealTrace, OverdrawCountsAgreeWithItsHeatMap) {
    const ToolRun r = inspectTool({"overdraw", trace, "--out", kOut + "/overdraw.png"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // "  N: P pixels" lines, and the fragments in all.
    std::map<unsigned, uint64_t> histogram;
    uint64_t pixels = 0, weighted = 0;
    unsigned long long fragments = 0;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        unsigned n = 0;
        unsigned long long p = 0;
        if (std::sscanf(line.c_str(), "  %u: %llu pixels", &n, &p) == 2) {
            histogram[n] = p;
            pixels += p;
            weighted += n * p;
        }
        const size_t at = line.find(" fragments)");
        if (at != std::string::npos) {
            fragments = std::stoull(line.substr(line.rfind('(', at) + 1));
        }
    }
    EXPECT_EQ(pixels, 800u * 600u) << r.output;
    EXPECT_EQ(weighted, fragments) << r.output;
    ASSERT_GE(histogram.size(), 3u) << "parts overlap somewhere: " << r.output;
    // The map's black (no fragment) and its first level's blue cover as many
    // pixels as the counts say.
    const Image map = png(kOut + "/overdraw.png");
    uint64_t black = 0, once = 0;
    for (int y = 0; y < 600; y++) {
        for (int x = 0; x < 800; x++) {
            const uint32_t c = rgbAt(map, (size_t)y * map.width + x);
            black += c == 0x000000;
            once += c == 0x1E3CC8;
        }
    }
    EXPECT_EQ(black, histogram[0]);
    EXPECT_EQ(once, histogram[1]);
}

TEST_F(InspectRealTrace, PixelHistoryEndsInTheReplayedPixel) {
    const Image frame = png(stem + ".png");
    // A pixel of the mast (the first draw) and one of the empty sky.
    for (auto [x, y] : {std::pair<int, int>{400, 400}, {20, 20}}) {
        const ToolRun r =
            inspectTool({"pixel", trace, std::to_string(x), std::to_string(y), "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        char expected[32];
        std::snprintf(expected, sizeof(expected), "\"final\": \"0xFF%06X\"",
                      rgbAt(frame, (size_t)y * 800 + x));
        EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("\"kind\": \"fragment\"") != std::string::npos, y == 400)
            << r.output;
    }
    const ToolRun text = inspectTool({"pixel", trace, "400", "400"});
    ASSERT_EQ(text.exitCode, 0) << text.errors;
    EXPECT_NE(text.output.find(": draw 0, primitive "), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("depth test "), std::string::npos) << text.output;
}

TEST_F(InspectRealTrace, DiffNamesTheFirstDifferenceAndMarksThePixels) {
    ToolRun r = inspectTool({"diff", trace, trace, "--out", kOut + "/same.png"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.output.find("the traces are the same"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("pixels that differ: 0 of 480000"), std::string::npos) << r.output;

    // Wireframe from the start (D3DRS_FILLMODE 8 = D3DFILL_WIREFRAME 2).
    std::string text = readText(trace);
    text.insert(text.find("\"renderStates\":[") + 16, "[8,2],");
    const std::string edited = kOut + "/wire.jsonl";
    std::ofstream(edited) << text;
    r = inspectTool({"diff", trace, edited, "--out", kOut + "/diff.png"});
    ASSERT_EQ(r.exitCode, 1) << r.errors;
    EXPECT_NE(r.output.find("first difference: line 1, call \"State\", field renderStates[0]"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("lines that differ: 1\n"), std::string::npos) << r.output;
    unsigned long long differing = 0;
    const size_t at = r.output.find("pixels that differ: ");
    ASSERT_NE(at, std::string::npos) << r.output;
    differing = std::stoull(r.output.substr(at + 20));
    EXPECT_GT(differing, 10000u);
    const Image marked = png(kOut + "/diff.png");
    uint64_t red = 0;
    for (size_t i = 0; i < (size_t)marked.width * marked.height; i++) {
        red += rgbAt(marked, i) == 0xFF0000;
    }
    EXPECT_EQ(red, differing);
}

TEST_F(InspectRealTrace, BadInputGetsOneLineExitTwoAndNoOutput) {
    std::vector<std::string> lines;
    std::istringstream in(readText(trace));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    size_t drawLine = 0;
    while (lines[drawLine].rfind("{\"call\":\"DrawPrimitive\"", 0) != 0) {
        drawLine++;
    }
    auto edited = [&](size_t index, const std::string& line, size_t keep) {
        std::vector<std::string> copy = lines;
        copy[index] = line;
        copy.resize(keep == 0 ? copy.size() : keep);
        std::string text;
        for (const std::string& l : copy) {
            text += l + "\n";
        }
        const std::string path = kOut + "/bad.jsonl";
        std::ofstream(path) << text;
        return path;
    };
    std::string shortDraw = lines[drawLine];
    shortDraw.erase(shortDraw.rfind(",["), shortDraw.rfind("]]") - shortDraw.rfind(",[") + 1);
    std::string hugeDraw = lines[drawLine];
    hugeDraw.replace(hugeDraw.find("\"args\":[6,0,16]"), 15, "\"args\":[6,0,99999999]");
    const std::string n = std::to_string(drawLine + 1);
    const std::string out = kOut + "/never.png";
    // The State line with render states put first.
    auto withStates = [&](const std::string& pairs) {
        std::string state = lines[0];
        state.insert(state.find("\"renderStates\":[") + 16, pairs);
        return state;
    };

    struct Case {
        const char* name;
        std::vector<std::string> args; // "BAD" stands for the edited trace
        size_t index;                  // of the line replaced
        std::string text;
        std::string message;
        size_t keepLines = 0; // the lines kept, from the first; 0: all
    };
    const std::string bad = kOut + "/bad.jsonl";
    const std::vector<Case> cases = {
        {"not JSON", {"replay", "BAD", "--out", out}, 1, "{\"call\"", ":2: not a JSON object"},
        {"an unknown call",
         {"overdraw", "BAD", "--out", out},
         1,
         "{\"call\":\"Lock\",\"args\":[]}",
         ":2: field \"call\": unknown call \"Lock\""},
        {"a missing field",
         {"steps", "BAD", "--out", kOut + "/never%d.png"},
         0,
         "{\"call\":\"State\",\"args\":[],\"width\":800}",
         ":1: field \"height\": missing"},
        {"a draw past its buffer",
         {"replay", "BAD", "--out", out},
         drawLine,
         shortDraw,
         ":" + n + ": field \"vertices\": the draw reads 18 vertices, the line has 17"},
        {"a huge count",
         {"replay", "BAD", "--out", out},
         drawLine,
         hugeDraw,
         ":" + n + ": field \"args[2] (primitiveCount)\": more than 1000000 primitives"},
        {"a pixel outside the buffer",
         {"pixel", "BAD", "800", "12"},
         1,
         lines[1],
         ": pixel 800, 12 is outside the back buffer (0 to 799, 0 to 599)"},
        {"state of a draw past the last",
         {"state", "BAD", std::to_string(draws)},
         1,
         lines[1],
         ": draw " + std::to_string(draws) + " is not in the trace (draws 0 to " +
             std::to_string(draws - 1) + ")"},
        {"vertices of a negative draw",
         {"vertices", "BAD", "-1", "--csv"},
         1,
         lines[1],
         ": draw -1 is not in the trace (draws 0 to " + std::to_string(draws - 1) + ")"},
        {"triangles of a bad trace",
         {"triangles", "BAD", "0"},
         1,
         "{\"call\"",
         ":2: not a JSON object"},
        {"steps of a draw past the last",
         {"steps", "BAD", "--out", kOut + "/never%d.png", "--wire", "--draw", "99"},
         1,
         lines[1],
         ": draw 99 is not in the trace (draws 0 to " + std::to_string(draws - 1) + ")"},
        {"a triangle the draw does not have",
         {"steps", "BAD", "--out", kOut + "/never%d.png", "--wire", "--draw", "0", "--triangle",
          "16"},
         1,
         lines[1],
         ": draw 0 has no triangle 16 (it has triangles 0 to 15)"},
        {"diff with a bad second trace",
         {"diff", trace, "BAD", "--out", out},
         1,
         "[]",
         ":2: not a JSON object"},
        {"cut before its Present",
         {"replay", "BAD", "--out", out},
         1,
         lines[1],
         ":" + std::to_string(lines.size() - 1) +
             ": the trace ends before the frame's Present: cut short",
         lines.size() - 1},
        {"cut after 200 lines",
         {"overdraw", "BAD", "--out", out},
         1,
         lines[1],
         ":200: the trace ends before the frame's Present: cut short",
         200},
        {"the State line alone",
         {"replay", "BAD", "--out", out},
         0,
         lines[0],
         ":1: the trace ends before the frame's Present: cut short",
         1},
        {"a render state the device refuses (fill mode 9)",
         {"replay", "BAD", "--out", out},
         0,
         withStates("[8,9],"),
         ":1: field \"renderStates[0]\": render state 8 with value 9 is not one the device takes"},
        {"an unknown render state",
         {"steps", "BAD", "--out", kOut + "/never%d.png"},
         0,
         withStates("[300,0],"),
         ":1: field \"renderStates[0]\": render state 300 with value 0 is not one the device "
         "takes"},
        {"a vertex format the device refuses",
         {"replay", "BAD", "--out", out},
         0,
         lines[0].substr(0, lines[0].find("\"fvf\":")) + "\"fvf\":4294967295" +
             lines[0].substr(lines[0].find(",\"stride\"")),
         ":1: field \"fvf\": 0xffffffff is not a vertex format the device takes (0, or 0x42: "
         "XYZ | DIFFUSE)"},
        {"a line longer than any call",
         {"replay", "BAD", "--out", out},
         2,
         "{\"call\":\"SetFVF\",\"args\":[" + std::string(5u << 20, '0') + "]}",
         ":3: longer than 4194304 bytes, the longest line a trace may have"},
    };
    // Nothing of an earlier run stands for an output of this one.
    std::remove(out.c_str());
    std::remove((kOut + "/never0.png").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = edited(c.index, c.text, c.keepLines);
        std::vector<std::string> args = c.args;
        for (std::string& a : args) {
            a = a == "BAD" ? path : a;
        }
        const ToolRun r = inspectTool(args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_EQ(r.errors, "anemometer-inspect: " + bad + c.message + "\n");
        EXPECT_FALSE(exists(out));
        EXPECT_FALSE(exists(kOut + "/never0.png"));
    }
    // Outputs that cannot be written are refused before any replay.
    const ToolRun folder = inspectTool({"replay", trace, "--out", kOut + "/missing/x.png"});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_NE(folder.errors.find("missing/x.png"), std::string::npos) << folder.errors;
    const ToolRun device = inspectTool({"overdraw", trace, "--out", "/dev/null"});
    EXPECT_EQ(device.exitCode, 2);
    EXPECT_NE(device.errors.find("is a device"), std::string::npos) << device.errors;
}

// No output may be one of the inputs, by its own name or through a link;
// pictures are PNG and named so. Refused in one line before any replay,
// the input left as it was.
TEST_F(InspectRealTrace, OutputsThatAreInputsOrNotPngAreRefused) {
    const std::string text = readText(trace);
    const std::string other = kOut + "/other.jsonl";
    std::ofstream(other) << text;
    const std::string link = kOut + "/link-to-trace.png";
    const std::string hard = kOut + "/hard-link-to-trace.png";
    std::remove(link.c_str());
    std::remove(hard.c_str());
    ASSERT_EQ(::symlink(trace.c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(trace.c_str(), hard.c_str()), 0);
    const std::string isInput = ": is the input ";
    const std::string notPng = ": a picture's name must end in .png";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"replay over its trace", {"replay", trace, "--out", trace}, isInput},
        {"overdraw over its trace", {"overdraw", trace, "--out", trace}, isInput},
        {"diff over its first trace", {"diff", other, trace, "--out", other}, isInput},
        {"diff over its second trace", {"diff", other, trace, "--out", trace}, isInput},
        {"a sheet over the trace",
         {"steps", trace, "--out", kOut + "/s%d.png", "--sheet", trace},
         isInput},
        {"through a symbolic link", {"replay", trace, "--out", link}, isInput},
        {"through a hard link", {"overdraw", trace, "--out", hard}, isInput},
        {"a picture named .jpg", {"replay", trace, "--out", kOut + "/x.jpg"}, notPng},
        {"steps named .bmp", {"steps", trace, "--out", kOut + "/s%d.bmp"}, notPng},
        {"a sheet without .png",
         {"steps", trace, "--out", kOut + "/s%d.png", "--sheet", kOut + "/sheet"},
         notPng},
        {"a folder as the trace", {"replay", kOut, "--out", kOut + "/x.jpg"}, ": is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = inspectTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
        EXPECT_TRUE(readText(trace) == text);
        EXPECT_TRUE(readText(other) == text);
        EXPECT_FALSE(exists(kOut + "/x.jpg"));
        EXPECT_FALSE(exists(kOut + "/s0.png") || exists(kOut + "/s0.bmp"));
    }
    std::remove(link.c_str());
    std::remove(hard.c_str());
}

// --version as the capture tool prints it; steps makes its folder, parents
// included.
TEST_F(InspectRealTrace, VersionAndStepsFolder) {
    const ToolRun version = inspectTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, std::string("anemometer-inspect ") + ANEMOMETER_VERSION + "\n");
    const std::string folder = kOut + "/made-" + std::to_string(::getpid());
    std::system(("rm -rf '" + folder + "'").c_str());
    const ToolRun r = inspectTool({"steps", trace, "--out", folder + "/inner/d%03d.png"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(toolprocess::listFolder(folder + "/inner").size(), (size_t)draws);
    std::system(("rm -rf '" + folder + "'").c_str());
}

// diff answers as diff(1) and cmp(1) do: 0 the same, 1 different, 2 trouble;
// the first difference is the call when the calls differ.
TEST_F(InspectRealTrace, DiffExitCodesAndCallsFirst) {
    std::vector<std::string> lines;
    std::istringstream in(readText(trace));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    auto write = [&](const std::string& name, const std::vector<std::string>& with) {
        std::string text;
        for (const std::string& l : with) {
            text += l + "\n";
        }
        const std::string path = kOut + "/" + name;
        std::ofstream(path) << text;
        return path;
    };
    // One line removed: line 5 holds another call.
    std::vector<std::string> removed = lines;
    removed.erase(removed.begin() + 4);
    std::string call4 = lines[4].substr(9, lines[4].find('"', 9) - 9);
    std::string call5 = lines[5].substr(9, lines[5].find('"', 9) - 9);
    ASSERT_NE(call4, call5);
    // A smaller back buffer.
    std::vector<std::string> small = lines;
    for (auto [from, to] : {std::pair<std::string, std::string>{"\"width\":800", "\"width\":400"},
                            {"\"height\":600", "\"height\":300"},
                            {"[0,0,800,600]", "[0,0,400,300]"}}) {
        ASSERT_NE(small[0].find(from), std::string::npos) << from;
        small[0].replace(small[0].find(from), from.size(), to);
    }
    const std::string removedPath = write("removed.jsonl", removed);
    const std::string smallPath = write("small.jsonl", small);
    const std::string badPath = write("cut.jsonl", {lines[0]});
    const std::string out = kOut + "/diff-exit.png";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string output; // found in stdout
        std::string errors; // stderr, whole
        bool written;
    };
    const Case cases[] = {
        {"the same", {"diff", trace, trace}, 0, "the traces are the same", "", false},
        {"a line removed",
         {"diff", trace, removedPath},
         1,
         "first difference: line 5, call \"" + call4 + "\", field call: \"" + call4 + "\" in " +
             trace + ", \"" + call5 + "\" in " + removedPath,
         "",
         false},
        {"a line removed, marked",
         {"diff", trace, removedPath, "--out", out},
         1,
         "pixels",
         "",
         true},
        {"two sizes", {"diff", trace, smallPath}, 1, "not compared", "", false},
        {"two sizes and a picture asked for",
         {"diff", trace, smallPath, "--out", out},
         2,
         "",
         "anemometer-inspect: cannot write '" + out +
             "': the pictures are 800 x 600 and 400 x 300, not compared pixel by pixel\n",
         false},
        {"a bad trace",
         {"diff", trace, badPath},
         2,
         "",
         "anemometer-inspect: " + badPath +
             ":1: the trace ends before the frame's Present: cut short\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(out.c_str());
        const ToolRun r = inspectTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errors;
        EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(exists(out), c.written);
    }
}

// A trace of many draws, from the real one: its first draw again and again.
std::string longTrace(const std::string& trace, int draws, const std::string& name) {
    std::istringstream in(readText(trace));
    std::string head, draw, text;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("{\"call\":\"DrawPrimitive\"", 0) == 0) {
            draw = line;
            break;
        }
        head += line + "\n";
    }
    text = head;
    for (int i = 0; i < draws; i++) {
        text += draw + "\n";
    }
    text += "{\"call\":\"EndScene\",\"args\":[]}\n{\"call\":\"Present\",\"args\":[0,0,0,0]}\n";
    const std::string path = kOut + "/long-" + name + "-" + std::to_string(::getpid()) + ".jsonl";
    std::ofstream(path) << text;
    return path;
}

// Every file in `folder` and below it.
size_t filesUnder(const std::string& folder) {
    size_t count = 0;
    for (const std::string& name : toolprocess::listFolder(folder)) {
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            count += S_ISDIR(st.st_mode) ? filesUnder(path) : 1;
        }
    }
    return count;
}

// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE stop a long run within a
// draw: exit 128 + the signal, one line "interrupted", no step, sheet or
// temporary file left and the folder it made gone, an earlier file of the
// same name as it was. On a terminal the run shows its progress first; a
// signal ignored at the start stays ignored.
TEST_F(InspectRealTrace, SignalsStopALongRunAndLeaveNoFile) {
    using toolprocess::Errors;
    const std::string big = longTrace(trace, 2000, "steps");
    const std::string huge = longTrace(trace, 30000, "overdraw");
    const std::string folder = kOut + "/interrupt-" + std::to_string(::getpid());
    struct Case {
        const char* name;
        int signal;
        int exitCode;
        std::string command;
        Errors errors;
        bool ignoredFirst; // SIGHUP ignored at the start (nohup): sent first, in vain
    };
    const Case cases[] = {
        {"SIGINT, steps", SIGINT, 130, "steps", Errors::File, false},
        {"SIGTERM, steps", SIGTERM, 143, "steps", Errors::File, false},
        {"SIGHUP, steps", SIGHUP, 129, "steps", Errors::File, false},
        {"SIGQUIT, steps", SIGQUIT, 131, "steps", Errors::File, false},
        {"SIGPIPE, steps", SIGPIPE, 141, "steps", Errors::File, false},
        {"SIGTERM, steps on a terminal", SIGTERM, 143, "steps", Errors::Terminal, false},
        {"SIGTERM, steps under nohup", SIGTERM, 143, "steps", Errors::File, true},
        {"SIGINT, overdraw", SIGINT, 130, "overdraw", Errors::File, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
        // A file of the user's with the name of the first step stays.
        const std::string earlier = folder + "/earlier.png";
        std::ofstream(earlier) << "the user's";
        std::vector<std::string> args = {"steps",   big,    "--out", folder + "/made/d%04d.png",
                                         "--sheet", earlier};
        if (c.command == "overdraw") {
            args = {"overdraw", huge, "--out", earlier};
        }
        toolprocess::RunningTool tool = toolprocess::startTool(
            INSPECT_PATH, args, kOut,
            c.ignoredFirst ? std::vector<std::string>{"nohup"} : std::vector<std::string>{},
            c.errors);
        ASSERT_GT(tool.pid, 0);
        ASSERT_TRUE(toolprocess::waitUntilCatching(tool.pid, 20));
        // Into the replay: step files being written, or a moment of it.
        for (int waited = 0; waited < 3000; waited++) {
            toolprocess::readErrors(&tool);
            if (c.command == "steps"
                    ? filesUnder(folder) >= 6 && (c.errors != Errors::Terminal ||
                                                  tool.errors.find(" left") != std::string::npos)
                    : waited >= 150) {
                break;
            }
            ::usleep(10000);
        }
        if (c.ignoredFirst) {
            const size_t before = filesUnder(folder);
            ::kill(tool.pid, SIGHUP);
            for (int waited = 0; waited < 3000 && filesUnder(folder) < before + 5; waited++) {
                ::usleep(10000);
            }
            EXPECT_GE(filesUnder(folder), before + 5) << "no more steps after SIGHUP";
        }
        ::kill(tool.pid, c.signal);
        const ToolRun run = toolprocess::finishTool(tool, 20);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        if (c.errors == Errors::Terminal) {
            EXPECT_NE(run.errors.find("\rcall "), std::string::npos) << run.errors;
            EXPECT_NE(run.errors.find(" left"), std::string::npos) << run.errors;
            // The line erased before the message (the terminal ends lines
            // with \r\n).
            const std::string last = "\ranemometer-inspect: interrupted\r\n";
            ASSERT_GE(run.errors.size(), last.size());
            EXPECT_EQ(run.errors.substr(run.errors.size() - last.size()), last) << run.errors;
        } else {
            EXPECT_EQ(run.errors, "anemometer-inspect: interrupted\n");
        }
        EXPECT_EQ(toolprocess::listFolder(folder), std::vector<std::string>{"earlier.png"});
        EXPECT_EQ(readText(earlier), "the user's");
    }
    std::system(("rm -rf '" + folder + "' '" + kOut + "'/long-*.jsonl").c_str());
}

// compare: the steps of one frame drawn two ways (flat against Gouraud, and
// solid against wireframe) stand for two devices' replays of one trace.
class CompareSteps : public ::testing::Test {
  protected:
    // Captures frame 15 with `keys` and writes its steps into a folder of
    // its own; the folder's name.
    std::string stepsOf(const std::string& name, const std::string& keys) {
        const std::string stem = kOut + "/compare-" + name;
        captureFrame(stem, "15", keys);
        const std::string folder = stem + "-steps";
        std::system(("rm -rf '" + folder + "'").c_str());
        ::mkdir(folder.c_str(), 0755);
        const ToolRun r =
            inspectTool({"steps", stem + ".jsonl", "--out", folder + "/draw%03d.png"});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        return folder;
    }
    std::string picture(const std::string& folder, size_t draw) {
        char name[32];
        std::snprintf(name, sizeof(name), "/draw%03zu.png", draw);
        return folder + name;
    }
};

TEST_F(CompareSteps, CountsEachDrawsDifferenceAndNamesTheFirst) {
    const std::string flat = stepsOf("flat", "");
    struct Case {
        const char* name;
        const char* keys;
    };
    for (const Case& c : {Case{"gouraud", "F5"}, Case{"wireframe", "F2"}}) {
        SCOPED_TRACE(c.name);
        const std::string other = stepsOf(c.name, c.keys);
        const ToolRun r = inspectTool({"compare", flat, other, "--json"});
        ASSERT_EQ(r.exitCode, 1) << r.errors; // they differ, as diff(1) says it
        const nlohmann::json report = nlohmann::json::parse(r.output);
        const std::vector<uint64_t> counts = report["draws"].get<std::vector<uint64_t>>();
        ASSERT_GT(counts.size(), 50u);
        // After the last draw: the whole frames' difference, as the capture
        // tool drew them.
        const ImageComparison frames = compareImages(png(kOut + "/compare-flat.png"),
                                                     png(kOut + "/compare-" + c.name + ".png"), 0);
        EXPECT_EQ(counts.back(), frames.pixels - frames.identical);
        EXPECT_EQ(report["differingAfterLastDraw"].get<uint64_t>(), counts.back());
        EXPECT_GT(counts.back(), 1000u);
        // The first differing draw: the first whose two pictures differ.
        const size_t first = report["firstDifferingDraw"].get<size_t>();
        for (size_t draw = 0; draw <= first && draw < counts.size(); draw++) {
            const bool same = png(picture(flat, draw)).rgb == png(picture(other, draw)).rgb;
            EXPECT_EQ(same, draw < first) << "draw " << draw;
            EXPECT_EQ(counts[draw] == 0, same) << "draw " << draw;
        }
        // The words give the same figures, and a draw's picture marks as
        // many pixels as its count.
        const std::string out = kOut + "/compare-" + c.name + "-draw.png";
        const size_t marked = counts.size() / 2;
        const ToolRun words =
            inspectTool({"compare", flat, other, "--draw", std::to_string(marked), "--out", out});
        ASSERT_EQ(words.exitCode, 1) << words.errors;
        EXPECT_NE(words.output.find("first draw that makes a difference: " + std::to_string(first) +
                                    "\n"),
                  std::string::npos)
            << words.output;
        EXPECT_NE(words.output.find("after the last draw: " + std::to_string(counts.back()) +
                                    " of 480000 pixels differ\n"),
                  std::string::npos)
            << words.output;
        const Image diff = png(out);
        uint64_t red = 0;
        for (size_t i = 0; i < (size_t)diff.width * diff.height; i++) {
            red += rgbAt(diff, i) == 0xFF0000;
        }
        EXPECT_EQ(red, counts[marked]);
    }
    // A folder against itself: nothing differs anywhere.
    const ToolRun same = inspectTool({"compare", flat, flat, "--json"});
    ASSERT_EQ(same.exitCode, 0) << same.errors;
    const nlohmann::json report = nlohmann::json::parse(same.output);
    EXPECT_TRUE(report["firstDifferingDraw"].is_null());
    EXPECT_EQ(report["differingAfterLastDraw"].get<uint64_t>(), 0u);
}

TEST_F(CompareSteps, BadFoldersAndArgumentsGetOneLineExitTwoAndNoFile) {
    const std::string flat = stepsOf("refusals", "");
    // Folders of a few of its pictures: one with a gap, one shorter.
    const std::string gap = kOut + "/compare-gap", shorter = kOut + "/compare-short";
    std::system(("rm -rf '" + gap + "' '" + shorter + "'").c_str());
    ::mkdir(gap.c_str(), 0755);
    ::mkdir(shorter.c_str(), 0755);
    for (size_t draw : {0, 1, 3}) {
        std::system(("cp '" + picture(flat, draw) + "' '" + gap + "/'").c_str());
    }
    for (size_t draw : {0, 1, 2}) {
        std::system(("cp '" + picture(flat, draw) + "' '" + shorter + "/'").c_str());
    }
    const ToolRun whole = inspectTool({"compare", flat, flat, "--json"});
    ASSERT_EQ(whole.exitCode, 0) << whole.errors;
    const size_t draws = nlohmann::json::parse(whole.output)["draws"].size();
    const std::string out = kOut + "/compare-never.png";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"one trace",
         {"compare", flat + "/x.jsonl"},
         "compare " + flat +
             "/x.jsonl: replaying one trace on both devices needs Direct3D 9, which the Windows "
             "build's inspector has; this one compares two folders of steps pictures, one from "
             "each device"},
        {"a missing folder",
         {"compare", flat, kOut + "/none"},
         kOut + "/none: not a folder that can be read (No such file or directory)"},
        {"a gap",
         {"compare", flat, gap},
         gap + ": no picture of draw 2 (the draws go from 0 without a gap)"},
        {"other draws",
         {"compare", shorter, flat},
         "the folders hold 3 and " + std::to_string(draws) +
             " draws: not the steps of the same frame"},
        {"a draw past the last",
         {"compare", flat, flat, "--draw", "100000", "--out", out},
         "--draw 100000: the frame has draws 0 to " + std::to_string(draws - 1)},
        {"a bad draw number",
         {"compare", flat, flat, "--draw", "-1", "--out", out},
         "--draw -1: not a draw number"},
        {"--out without --draw",
         {"compare", flat, flat, "--out", out},
         "usage: see anemometer-inspect --help for compare"},
        {"an output in a missing folder",
         {"compare", flat, flat, "--draw", "0", "--out", kOut + "/none/d.png"},
         "none/d.png"},
        {"an output not named .png",
         {"compare", flat, flat, "--draw", "0", "--out", kOut + "/compare-never.jpg"},
         "'" + kOut + "/compare-never.jpg': a picture's name must end in .png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = inspectTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
        if (std::string(c.name) == "an output in a missing folder") { // the output check's words
            EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        } else {
            EXPECT_EQ(r.errors, "anemometer-inspect: " + c.message + "\n");
        }
        EXPECT_TRUE(r.output.empty()) << r.output;
        EXPECT_FALSE(exists(out));
    }
}

TEST_F(InspectRealTrace, TheDeviceOptionNamesThisBuildsDeviceOrIsRefused) {
    const std::string out = kOut + "/device.png";
    std::remove(out.c_str());
    const ToolRun standin = inspectTool({"replay", trace, "--device", "standin", "--out", out});
    ASSERT_EQ(standin.exitCode, 0) << standin.errors;
    EXPECT_EQ(png(out).rgb, png(stem + ".png").rgb);
    std::remove(out.c_str());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the other device",
         {"replay", trace, "--device", "direct3d9", "--out", out},
         "--device direct3d9: this build replays on the stand-in device only; the Windows "
         "build's inspector replays on Direct3D 9 itself"},
        {"no device",
         {"replay", trace, "--device", "nothing", "--out", out},
         "--device nothing: not a device (standin or direct3d9)"},
        {"no name",
         {"replay", trace, "--out", out, "--device"},
         "--device needs a name: standin or direct3d9"},
        {"given twice, once the other",
         {"pixel", trace, "1", "2", "--device", "standin", "--device", "direct3d9"},
         "--device direct3d9: this build replays on the stand-in device only; the Windows "
         "build's inspector replays on Direct3D 9 itself"},
        {"compare, which names no device",
         {"compare", trace, "--device", "standin"},
         "--device: compare replays on both devices (or reads two folders)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = inspectTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.errors, "anemometer-inspect: " + c.message + "\n");
        EXPECT_TRUE(r.output.empty()) << r.output;
        EXPECT_FALSE(exists(out));
    }
}

} // namespace
