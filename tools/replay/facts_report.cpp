/*
 * Formats what a replay has already worked out: nothing here runs a device or keeps state between
 * calls. The helpers in the unnamed namespace each turn one value (a matrix, a fate, the call that
 * set a state) into JSON or text, and the exported functions join them into one string, so every
 * format names the same thing alike. The reason a draw left nothing goes from nothingDrawn through
 * drawCountsText into drawCountsJson. wirePicture makes pixels instead, plotting outlines over a
 * dimmed copy of the draw's picture.
 */
#include "tools/replay/facts_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace inspect {

namespace {

using nlohmann::json;

// Six significant digits: enough to follow a vertex, short enough to read.
std::string number(double value) {
    // The longest result, such as -1.23457e-308, has 13 characters, so 32 bytes hold any double.
    // Large values turn to exponents: 1234567 becomes 1.23457e+06.
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", value);
    return text;
}

// These words go into the JSON, text and CSV reports alike, so changing one changes what scripts
// read. A fate without a case of its own reads as "drawn".
const char* fateName(TriangleFacts::Fate fate) {
    switch (fate) {
    case TriangleFacts::kCulled:
        return "culled";
    case TriangleFacts::kClipped:
        return "clipped";
    case TriangleFacts::kZeroArea:
        return "zero area";
    default:
        return "drawn";
    }
}

const char* windingName(TriangleFacts::Winding winding) {
    switch (winding) {
    case TriangleFacts::kClockwise:
        return "clockwise";
    case TriangleFacts::kCounterClockwise:
        return "counter-clockwise";
    default:
        return "unknown";
    }
}

json planeList(uint32_t outcode) {
    json planes = json::array();
    // Tests one plane bit at a time, from the lowest up to kFar, so kFar has to stay the highest
    // plane bit: a plane added above it would be left out. An outcode of 0 gives an empty array,
    // not null.
    for (uint32_t bit = 1; bit <= kFar; bit <<= 1) {
        if (outcode & bit) {
            planes.push_back(planeNames(bit));
        }
    }
    return planes;
}

// The planes' names for a CSV cell: "near; left".
std::string csvPlanes(uint32_t outcode) {
    // The CSV rows are joined without quoting, so a comma left in this cell would split it in two
    // and shift the columns after it.
    std::string planes = planeNames(outcode);
    std::replace(planes.begin(), planes.end(), ',', ';');
    return planes;
}

// Only a setter that is a call has "call", "line" and "text"; a reader must look at "kind" first.
// setter.call indexes trace.calls unchecked, so the trace must be the one the setter came from.
json setterJson(const Trace& trace, const Setter& setter) {
    if (setter.kind == Setter::kCall) {
        return {{"kind", "call"},
                {"call", setter.call},
                {"line", setter.line},
                {"text", describeCall(trace.calls[setter.call])}};
    }
    return {{"kind", setter.kind == Setter::kFrameStart ? "frame start" : "default"}};
}

// The wording follows "from " in stateText, which is why the two cases without a call begin with
// "the".
std::string setterText(const Trace& trace, const Setter& setter) {
    if (setter.kind == Setter::kCall) {
        return "line " + std::to_string(setter.line) + ", call " + std::to_string(setter.call) +
               ": " + describeCall(trace.calls[setter.call]);
    }
    return setter.kind == Setter::kFrameStart ? "the frame's start state" : "the default";
}

// One flat array of 16 numbers, row by row: element r, c is at r * 4 + c, so m[3][0], where
// Direct3D keeps the x translation, is at 12.
json matrixJson(const D3DMATRIX& m) {
    json out = json::array();
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            out.push_back(m.m[r][c]);
        }
    }
    return out;
}

std::string matrixText(const D3DMATRIX& m) {
    std::string text;
    for (int r = 0; r < 4; r++) {
        char row[128];
        std::snprintf(row, sizeof(row), "    %12.6g %12.6g %12.6g %12.6g\n", m.m[r][0], m.m[r][1],
                      m.m[r][2], m.m[r][3]);
        text += row;
    }
    return text;
}

// The draw's cull mode in words: "NONE", "CW", "CCW".
std::string cullModeOf(const StateAtDraw& state) {
    return renderStateValue(D3DRS_CULLMODE, renderStateAt(state, D3DRS_CULLMODE));
}

// The braces become a JSON object because each inner pair starts with a string, while lists of
// numbers stay arrays. A number that is infinite or not a number is written by the library as
// null.
json vertexJson(size_t index, const VertexFacts& v) {
    json out = {{"index", index},
                {"model", {v.model.x, v.model.y, v.model.z}},
                {"color", hexWord(v.model.color)},
                {"world", {v.world[0], v.world[1], v.world[2]}},
                {"view", {v.view[0], v.view[1], v.view[2]}},
                {"clip", {v.clip[0], v.clip[1], v.clip[2], v.clip[3]}},
                {"outside", planeList(v.outside)}};
    // Both keys are present either way, null for a vertex with no place on screen, so a reader
    // need not test whether they exist.
    if (v.onScreen) {
        out["screen"] = {v.screen[0], v.screen[1]};
        out["depth"] = v.depth;
    } else {
        out["screen"] = nullptr;
        out["depth"] = nullptr;
    }
    return out;
}

json countsJson(const TriangleCounts& c) {
    return {{"submitted", c.submitted},
            {"culled", c.culled},
            {"clipped", c.clipped},
            {"drawn", c.drawn}};
}

// A line from a to b, `thickness` pixels wide, in dashes of 6 pixels on and
// 4 off when `dashed`; cut to the picture.
void line(Picture* picture, const double a[2], const double b[2], uint32_t rgb, bool dashed,
          int thickness) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    // Counting steps along the longer axis moves at most one pixel a step on either axis, so the
    // line has no gaps. From (0, 0) to (4, 2) the length is 4 and five points are plotted; the
    // second has t = 0.25 and lands on (1, 0).
    const double length = std::max(std::fabs(dx), std::fabs(dy));
    // Lines far outside the picture are cut to a length that covers it.
    const double steps = std::min(length, 4.0 * (picture->width + picture->height));
    for (double s = 0; s <= steps; s += 1) {
        // Of each ten steps, 0 to 5 are plotted and 6 to 9 skipped. Steps count along the longer
        // axis, so a slanting dash is somewhat longer than 6 pixels.
        if (dashed && std::fmod(s, 10.0) >= 6.0) {
            continue;
        }
        // When both ends are the same point the length is 0: the loop runs once, and t = 0 avoids
        // dividing by zero and plots that point.
        const double t = length > 0 ? s / length : 0;
        const int x = (int)std::floor(a[0] + dx * t), y = (int)std::floor(a[1] + dy * t);
        // Stamps a square around the point: thickness 1 gives the single pixel, 3 a block of 3 x
        // 3, the two widths wirePicture uses.
        for (int j = -(thickness / 2); j <= thickness / 2; j++) {
            for (int i = -(thickness / 2); i <= thickness / 2; i++) {
                const int px = x + i, py = y + j;
                // Each pixel is tested by itself, so a block half over the edge still shows its
                // inner part and nothing is written outside argb.
                if (px >= 0 && py >= 0 && px < picture->width && py < picture->height) {
                    picture->argb[(size_t)py * picture->width + px] = 0xFF000000u | rgb;
                }
            }
        }
    }
}

void outline(Picture* picture, const double xy[3][2], uint32_t rgb, bool dashed, int thickness) {
    // The third side runs from corner 2 back to corner 0. The dashes start afresh at each corner,
    // since every side is a line of its own.
    for (int i = 0; i < 3; i++) {
        line(picture, xy[i], xy[(i + 1) % 3], rgb, dashed, thickness);
    }
}

} // namespace

// The json type keeps an object's keys sorted, so they come out in alphabetical order whatever the
// order of the assignments here. The render states are an array and keep the order they have in
// the state.
std::string stateJson(const Trace& trace, const StateAtDraw& state) {
    json out;
    out["draw"] = state.draw;
    out["call"] = state.call;
    out["line"] = state.line;
    out["renderStates"] = json::array();
    for (const RenderStateAtDraw& entry : state.renderStates) {
        out["renderStates"].push_back({{"state", entry.state},
                                       {"name", renderStateName(entry.state)},
                                       {"value", entry.value},
                                       {"text", renderStateValue(entry.state, entry.value)},
                                       {"setBy", setterJson(trace, entry.setBy)}});
    }
    out["transforms"] = {
        {"world",
         {{"matrix", matrixJson(state.world)}, {"setBy", setterJson(trace, state.worldSetBy)}}},
        {"view",
         {{"matrix", matrixJson(state.view)}, {"setBy", setterJson(trace, state.viewSetBy)}}},
        {"projection",
         {{"matrix", matrixJson(state.projection)},
          {"setBy", setterJson(trace, state.projectionSetBy)}}}};
    out["fvf"] = {{"value", state.fvf},
                  {"text", vertexFormat(state.fvf)},
                  {"setBy", setterJson(trace, state.fvfSetBy)}};
    // Offset and stride are written even when no buffer is bound; "bound" tells whether they mean
    // anything. stateText leaves them out in that case.
    out["stream"] = {{"bound", state.streamBound},
                     {"offset", state.streamOffset},
                     {"stride", state.streamStride},
                     {"setBy", setterJson(trace, state.streamSetBy)}};
    // Only the width and height come from the state; the origin and the depth range are constants
    // here, and stateText writes the same ones.
    out["viewport"] = {
        {"x", 0},    {"y", 0},   {"width", state.viewportWidth}, {"height", state.viewportHeight},
        {"minZ", 0}, {"maxZ", 1}};
    return out.dump(1) + "\n";
}

std::string stateText(const Trace& trace, const StateAtDraw& state) {
    std::string text = "state at draw " + std::to_string(state.draw) + " (line " +
                       std::to_string(state.line) + ", call " + std::to_string(state.call) +
                       ") of " + trace.file + "\n";
    text += "render states:\n";
    for (const RenderStateAtDraw& entry : state.renderStates) {
        char row[256];
        std::snprintf(row, sizeof(row), "  %-22s %-10s from %s\n",
                      renderStateName(entry.state).c_str(),
                      renderStateValue(entry.state, entry.value).c_str(),
                      setterText(trace, entry.setBy).c_str());
        text += row;
    }
    // Pointers into `state`, so the matrices are not copied; the table lives no longer than this
    // call.
    const struct {
        const char* name;
        const D3DMATRIX* matrix;
        const Setter* setter;
    } transforms[] = {{"world", &state.world, &state.worldSetBy},
                      {"view", &state.view, &state.viewSetBy},
                      {"projection", &state.projection, &state.projectionSetBy}};
    for (const auto& t : transforms) {
        text += std::string(t.name) + " matrix, from " + setterText(trace, *t.setter) + ":\n";
        text += matrixText(*t.matrix);
    }
    text += "vertex format: " + vertexFormat(state.fvf) + ", from " +
            setterText(trace, state.fvfSetBy) + "\n";
    if (state.streamBound) {
        text += "stream 0: a buffer from byte " + std::to_string(state.streamOffset) + ", stride " +
                std::to_string(state.streamStride) + ", from " +
                setterText(trace, state.streamSetBy) + "\n";
    } else {
        text += "stream 0: no buffer, from " + setterText(trace, state.streamSetBy) + "\n";
    }
    text += "viewport: 0, 0, " + std::to_string(state.viewportWidth) + " x " +
            std::to_string(state.viewportHeight) + ", depths 0 to 1\n";
    return text;
}

std::string verticesJson(const DrawFacts& facts) {
    json out;
    out["draw"] = facts.state.draw;
    out["vertices"] = json::array();
    for (size_t i = 0; i < facts.vertices.size(); i++) {
        out["vertices"].push_back(vertexJson(i, facts.vertices[i]));
    }
    return out.dump(1) + "\n";
}

std::string verticesText(const DrawFacts& facts) {
    std::string text = "vertices of draw " + std::to_string(facts.state.draw) + " (" +
                       std::to_string(facts.vertices.size()) + "):\n";
    for (size_t i = 0; i < facts.vertices.size(); i++) {
        const VertexFacts& v = facts.vertices[i];
        char row[512];
        // The strings made by the calls below live until snprintf returns, so their c_str()
        // pointers hold that long and must not be kept. The arguments have to match the format's
        // order: the index, three model numbers, the colour, then three world, three view and four
        // clip numbers.
        std::snprintf(
            row, sizeof(row),
            "  %zu: model %s, %s, %s colour %s\n"
            "     world %s, %s, %s; view %s, %s, %s\n"
            "     clip %s, %s, %s, %s; ",
            i, number(v.model.x).c_str(), number(v.model.y).c_str(), number(v.model.z).c_str(),
            hexWord(v.model.color).c_str(), number(v.world[0]).c_str(), number(v.world[1]).c_str(),
            number(v.world[2]).c_str(), number(v.view[0]).c_str(), number(v.view[1]).c_str(),
            number(v.view[2]).c_str(), number(v.clip[0]).c_str(), number(v.clip[1]).c_str(),
            number(v.clip[2]).c_str(), number(v.clip[3]).c_str());
        text += row;
        if (v.onScreen) {
            text += "screen " + number(v.screen[0]) + ", " + number(v.screen[1]) + " depth " +
                    number(v.depth) + "\n";
        } else {
            text += "clipped (outside " + planeNames(v.outside) + ")\n";
        }
    }
    return text;
}

// Each row has the header's 19 cells in the header's order; a column added to one must be added to
// the other at the same place.
std::string verticesCsv(const DrawFacts& facts) {
    std::string text = "vertex,model_x,model_y,model_z,color,world_x,world_y,world_z,view_x,"
                       "view_y,view_z,clip_x,clip_y,clip_z,clip_w,screen_x,screen_y,depth,"
                       "outside\n";
    for (size_t i = 0; i < facts.vertices.size(); i++) {
        const VertexFacts& v = facts.vertices[i];
        const float values[] = {v.model.x, v.model.y, v.model.z};
        std::string row = std::to_string(i);
        for (const float f : values) {
            row += "," + number(f);
        }
        row += "," + hexWord(v.model.color);
        // A braced list in a range-for needs all its elements to be of one type. The order is that
        // of the header from world_x to clip_w.
        for (const float f : {v.world[0], v.world[1], v.world[2], v.view[0], v.view[1], v.view[2],
                              v.clip[0], v.clip[1], v.clip[2], v.clip[3]}) {
            row += "," + number(f);
        }
        if (v.onScreen) {
            row += "," + number(v.screen[0]) + "," + number(v.screen[1]) + "," + number(v.depth);
        } else {
            // The word fills all three cells, screen_x, screen_y and depth, so that "outside"
            // stays in the last column.
            row += ",clipped,clipped,clipped";
        }
        text += row + "," + csvPlanes(v.outside) + "\n";
    }
    return text;
}

// The counts are those stored in the facts, not a tally of the triangles listed below them.
std::string trianglesJson(const DrawFacts& facts) {
    json out;
    out["draw"] = facts.state.draw;
    out["cullMode"] = cullModeOf(facts.state);
    out["counts"] = countsJson(facts.counts);
    out["triangles"] = json::array();
    for (size_t k = 0; k < facts.triangles.size(); k++) {
        const TriangleFacts& t = facts.triangles[k];
        out["triangles"].push_back({{"index", k},
                                    {"corners", {t.corners[0], t.corners[1], t.corners[2]}},
                                    {"fate", fateName(t.fate)},
                                    {"winding", windingName(t.winding)},
                                    {"planes", planeList(t.planes)},
                                    {"pixels", t.pixels}});
    }
    return out.dump(1) + "\n";
}

std::string trianglesText(const DrawFacts& facts) {
    const TriangleCounts& c = facts.counts;
    std::string text = "triangles of draw " + std::to_string(facts.state.draw) + ", cull mode " +
                       cullModeOf(facts.state) + ": " + std::to_string(c.submitted) +
                       " submitted, " + std::to_string(c.culled) + " culled, " +
                       std::to_string(c.clipped) + " clipped, " + std::to_string(c.drawn) +
                       " drawn\n";
    for (size_t k = 0; k < facts.triangles.size(); k++) {
        const TriangleFacts& t = facts.triangles[k];
        std::string row = "  " + std::to_string(k) + ": vertices " + std::to_string(t.corners[0]) +
                          ", " + std::to_string(t.corners[1]) + ", " +
                          std::to_string(t.corners[2]) + ": " + fateName(t.fate);
        // A culled triangle shows its winding beside the cull mode, the two things that decided
        // its fate. One of zero area gets no winding here, though the JSON and CSV reports still
        // write that field.
        if (t.fate == TriangleFacts::kCulled) {
            row += std::string(" (") + windingName(t.winding) + " as seen, cull mode " +
                   cullModeOf(facts.state) + ")";
        } else if (t.fate != TriangleFacts::kZeroArea) {
            row += std::string(", ") + windingName(t.winding);
        }
        // The planes mean different things by fate: a clipped triangle lies outside them, any
        // other was only cut by them. A drawn one might read "3: vertices 3, 4, 5: drawn,
        // clockwise, cut by near, 120 pixels".
        if (t.planes != 0) {
            row += (t.fate == TriangleFacts::kClipped ? ", outside " : ", cut by ") +
                   planeNames(t.planes);
        }
        text += row + ", " + std::to_string(t.pixels) + " pixels\n";
    }
    return text;
}

std::string trianglesCsv(const DrawFacts& facts) {
    std::string text = "triangle,a,b,c,fate,winding,planes,pixels\n";
    for (size_t k = 0; k < facts.triangles.size(); k++) {
        const TriangleFacts& t = facts.triangles[k];
        text += std::to_string(k) + "," + std::to_string(t.corners[0]) + "," +
                std::to_string(t.corners[1]) + "," + std::to_string(t.corners[2]) + "," +
                fateName(t.fate) + "," + windingName(t.winding) + "," + csvPlanes(t.planes) + "," +
                std::to_string(t.pixels) + "\n";
    }
    return text;
}

// The tests go from the earliest stage of the pipeline to the latest, and each relies on those
// before it having failed. The empty string means that pixels were written, and drawCountsText
// depends on that.
std::string nothingDrawn(const TriangleCounts& t, uint64_t fragments, uint64_t pixelsWritten) {
    if (pixelsWritten > 0) {
        return "";
    }
    const std::string n = std::to_string(t.submitted);
    if (t.drawn == 0 && t.clipped == 0) {
        return "all " + n + " triangles culled";
    }
    if (t.drawn == 0 && t.culled == 0) {
        return "all " + n + " triangles clipped";
    }
    // Both counts are above zero here, as the two tests above took the cases where one is: 10
    // culled and 6 clipped gives "10 culled, 6 clipped".
    if (t.drawn == 0) {
        return std::to_string(t.culled) + " culled, " + std::to_string(t.clipped) + " clipped";
    }
    // From here at least one triangle was drawn, so the cause lies with its fragments: they were
    // made and none was written, or none was made.
    if (fragments > 0) {
        return "every fragment failed the depth test";
    }
    return "its triangles cover no pixel centre";
}

// Must test in the same order as nothingDrawn, or label and sentence would disagree. The contact
// sheet draws these labels in a small font that has only some capitals; a letter it lacks comes
// out as a space.
std::string nothingDrawnLabel(const TriangleCounts& t, uint64_t fragments, uint64_t pixelsWritten) {
    if (pixelsWritten > 0) {
        return "";
    }
    if (t.drawn == 0) {
        return t.clipped == 0 ? "CULLED" : t.culled == 0 ? "CLIPPED" : "CULLED+CLIPPED";
    }
    return fragments > 0 ? "DEPTH TEST" : "NO PIXELS";
}

std::string drawCountsText(const DrawCounts& counts) {
    const TriangleCounts& t = counts.triangles;
    std::string text = std::to_string(t.culled) + " culled, " + std::to_string(t.clipped) +
                       " clipped, " + std::to_string(t.drawn) + " drawn; " +
                       std::to_string(counts.pixelsWritten) + " pixels written, " +
                       std::to_string(counts.pixelsShowing) + " showing at the end";
    // With 16 submitted and all culled the line ends "(nothing drawn: all 16 triangles culled)"; a
    // draw that wrote pixels gets the counts alone.
    const std::string why = nothingDrawn(t, counts.fragments, counts.pixelsWritten);
    return why.empty() ? text : text + " (nothing drawn: " + why + ")";
}

std::string drawCountsJson(const Trace& trace, const std::vector<DrawCounts>& counts) {
    json out;
    out["draws"] = json::array();
    const std::vector<DrawReport> reports = reportDraws(trace);
    // Counts and reports are paired by position, so both must be in draw order from the first
    // draw. The shorter list ends the loop, and no counts at all give an empty "draws" array.
    for (size_t d = 0; d < counts.size() && d < reports.size(); d++) {
        const DrawCounts& c = counts[d];
        out["draws"].push_back(
            {{"draw", c.draw},
             {"line", c.line},
             {"label", reports[d].label},
             {"text", describeCall(trace.calls[reports[d].call])},
             {"triangles", countsJson(c.triangles)},
             {"fragments", c.fragments},
             {"pixelsWritten", c.pixelsWritten},
             {"pixelsShowing", c.pixelsShowing},
             {"nothingDrawn", nothingDrawn(c.triangles, c.fragments, c.pixelsWritten)},
             {"summary", drawCountsText(c)}});
    }
    return out.dump(1) + "\n";
}

// facts.picture must already hold the picture after the draw; the steps command calls addStep
// before this for that reason. Working on a copy leaves the facts as they were.
Picture wirePicture(const DrawFacts& facts, int64_t selected) {
    Picture picture = facts.picture;
    for (uint32_t& p : picture.argb) {
        // Halves the three channels in one shift; the mask drops the bit each channel would pass
        // to the one below it. 0xFF804020 becomes 0xFF402010.
        p = 0xFF000000u | ((p >> 1) & 0x7F7F7Fu);
    }
    for (size_t k = 0; k < facts.triangles.size(); k++) {
        const TriangleFacts& t = facts.triangles[k];
        double xy[3][2];
        // The selected triangle waits for the end, and one without a usable outline is skipped
        // before xy is read. A `selected` of -1 matches no k, so then none is held back.
        if ((int64_t)k == selected || !triangleOnScreen(facts, t, xy)) {
            continue;
        }
        outline(&picture, xy, t.fate == TriangleFacts::kCulled ? kWireCulled : kWireDrawn,
                t.planes != 0, 1);
    }
    double xy[3][2];
    // Drawn last so that no neighbour's edge covers it, and solid even when a plane cuts it. The
    // range is checked before the index is used, so a negative or too large `selected` marks
    // nothing.
    if (selected >= 0 && (size_t)selected < facts.triangles.size() &&
        triangleOnScreen(facts, facts.triangles[(size_t)selected], xy)) {
        outline(&picture, xy, kWireSelected, false, 3);
    }
    return picture;
}

} // namespace inspect
