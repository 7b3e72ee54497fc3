/*
 * Works out what a draw of a trace did: the state in force and the call behind each part, where
 * its vertices went, and why a triangle was drawn or dropped. visitDrawShapes reads the state at a
 * draw, draws it on the device for clip vertices and counts, then draws each triangle alone to
 * learn its fate. Later steps lean on earlier ones: outcodes come from clip vertices, and the
 * final clipped verdict from outcodes. drawFacts adds a second replay for the picture and pixels.
 * Draw numbers count DrawPrimitive calls from 0, while call indices count all calls.
 */
#include "tools/replay/draw_facts.h"

#include "d3d9/standin.h"
#include "tools/replay/report.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

namespace inspect {

namespace {

// Indexed by outcode bit, so the order must match both the Plane bits and the tests in outcode.
const char* const kPlaneNames[] = {"left", "right", "bottom", "top", "near", "far"};

// p (a row vector x, y, z, 1) times m, each element summed in index order.
void transformPoint(const float p[3], const D3DMATRIX& m, float out[3]) {
    // The fourth column is not used, so no w comes out. The two arrays must be distinct, because
    // out[0] is written while p[0] is still needed for the next columns.
    for (int c = 0; c < 3; c++) {
        out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
    }
}

// Bit i stands for test i. A clip position of 2, 0, -1, 1 has x > w (2) and z < 0 (16), which
// gives 18. A point exactly on a plane counts as inside, and a NaN fails every comparison and so
// sets no bit.
uint32_t outcode(const float clip[4]) {
    const float x = clip[0], y = clip[1], z = clip[2], w = clip[3];
    const bool outside[] = {x<-w, x> w, y<-w, y> w, z<0, z> w};
    uint32_t code = 0;
    for (int i = 0; i < 6; i++) {
        code |= outside[i] ? 1u << i : 0u;
    }
    return code;
}

// Who set each part of the state, from the calls before call `before`.
struct Setters {
    std::map<DWORD, Setter> renderStates;
    Setter world, view, projection, fvf, stream;
    bool streamBound = false;
    uint32_t streamOffset = 0, streamStride = 0;
};

// Replays the trace on paper: the frame's starting state is credited first, then each call before
// the given index overwrites what it sets, so the last setter wins. Whatever neither of them
// touched keeps the default kind. The call at the index itself is not counted.
Setters settersBefore(const Trace& trace, size_t before) {
    Setters s;
    Setter start;
    start.kind = Setter::kFrameStart;
    for (const auto& [state, value] : trace.state.renderStates) {
        s.renderStates[state] = start;
    }
    s.world = s.view = s.projection = start;
    // A zero FVF, like a zero stride below, is taken as not set at frame start, which leaves the
    // setter at its default.
    if (trace.state.fvf != 0) {
        s.fvf = start;
    }
    if (trace.state.stride != 0) {
        s.stream = start;
        s.streamBound = true;
        s.streamStride = trace.state.stride;
    }
    for (size_t i = 0; i < before && i < trace.calls.size(); i++) {
        const Call& call = trace.calls[i];
        Setter here;
        here.kind = Setter::kCall;
        here.call = i;
        here.line = call.line;
        if (call.name == "SetRenderState") {
            s.renderStates[(DWORD)call.args[0]] = here;
        } else if (call.name == "SetTransform" && call.hasMatrix) {
            // Transforms other than these three, such as texture matrices, give a null slot and
            // are passed over.
            Setter* slot = call.args[0] == D3DTS_WORLD        ? &s.world
                           : call.args[0] == D3DTS_VIEW       ? &s.view
                           : call.args[0] == D3DTS_PROJECTION ? &s.projection
                                                              : nullptr;
            if (slot != nullptr) {
                *slot = here;
            }
        } else if (call.name == "SetFVF") {
            s.fvf = here;
        } else if (call.name == "SetStreamSource" && call.args[0] == 0) {
            s.stream = here;
            // Setting a null stream still counts as the last setter, but leaves the stream
            // unbound.
            s.streamBound = call.args[1] != 0;
            s.streamOffset = (uint32_t)call.args[2];
            s.streamStride = (uint32_t)call.args[3];
        }
    }
    return s;
}

// The state `device` holds at draw `draw` (call `call`), with its setters.
StateAtDraw readState(IDirect3DDevice9* device, const Trace& trace, size_t call, size_t draw) {
    StateAtDraw state;
    state.draw = draw;
    state.call = call;
    state.line = trace.calls[call].line;
    // Values come from the device while their origins come from the trace, so the device must
    // stand exactly at this call or the two would not belong together. The stream's offset and
    // stride are taken from the trace as well.
    const Setters setters = settersBefore(trace, call);
    for (const DWORD rs : namedRenderStates()) {
        RenderStateAtDraw entry;
        entry.state = rs;
        device->GetRenderState((D3DRENDERSTATETYPE)rs, &entry.value);
        const auto it = setters.renderStates.find(rs);
        if (it != setters.renderStates.end()) {
            entry.setBy = it->second;
        }
        state.renderStates.push_back(entry);
    }
    device->GetTransform(D3DTS_WORLD, &state.world);
    device->GetTransform(D3DTS_VIEW, &state.view);
    device->GetTransform(D3DTS_PROJECTION, &state.projection);
    state.worldSetBy = setters.world;
    state.viewSetBy = setters.view;
    state.projectionSetBy = setters.projection;
    device->GetFVF(&state.fvf);
    state.fvfSetBy = setters.fvf;
    state.streamBound = setters.streamBound;
    state.streamOffset = setters.streamOffset;
    state.streamStride = setters.streamStride;
    state.streamSetBy = setters.stream;
    state.viewportWidth = trace.state.width;
    state.viewportHeight = trace.state.height;
    return state;
}

// Each triangle's fate, asked of `device` (in the draw's state): the
// triangle drawn alone with no culling (clipped, zero area or drawn), then
// culling clockwise faces and then counter-clockwise ones (which of them
// drops it is its winding on screen). The cull mode is put back.
void probeTriangles(IDirect3DDevice9* device, Device kind, const Call& call, DWORD cullMode,
                    std::vector<TriangleFacts>* triangles) {
    const D3DPRIMITIVETYPE type = (D3DPRIMITIVETYPE)call.args[0];
    const uint32_t count = (uint32_t)call.args[2];
    triangles->assign(count, TriangleFacts());
    for (uint32_t k = 0; k < count; k++) {
        TriangleFacts& t = (*triangles)[k];
        // The triangle is redrawn as a list of one, so its corners must already be in drawing
        // order. In a strip, the swap for odd triangles keeps the winding it had in the full draw.
        triangleCorners(type, k, t.corners);
        const std::vector<Vertex> corners = {
            call.vertices[t.corners[0]], call.vertices[t.corners[1]], call.vertices[t.corners[2]]};
        TriangleCounts none, cw, ccw;
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        drawVertices(device, kind, D3DPT_TRIANGLELIST, corners, 1, &none);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        drawVertices(device, kind, D3DPT_TRIANGLELIST, corners, 1, &cw);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        drawVertices(device, kind, D3DPT_TRIANGLELIST, corners, 1, &ccw);
        // The winding is known only when exactly one of the two modes drops the triangle. One with
        // zero area that both modes drop stays unknown.
        if (cw.culled != 0 && ccw.culled == 0) {
            t.winding = TriangleFacts::kClockwise;
        } else if (ccw.culled != 0 && cw.culled == 0) {
            t.winding = TriangleFacts::kCounterClockwise;
        }
        // The uncullled draw decides first: clipped, then zero area, as nothing but a lack of area
        // is left to cull a triangle there. Only after that is the draw's own cull mode held
        // against the winding.
        if (none.clipped != 0) {
            t.fate = TriangleFacts::kClipped;
        } else if (none.culled != 0) {
            t.fate = TriangleFacts::kZeroArea;
        } else if ((cullMode == D3DCULL_CW && t.winding == TriangleFacts::kClockwise) ||
                   (cullMode == D3DCULL_CCW && t.winding == TriangleFacts::kCounterClockwise)) {
            t.fate = TriangleFacts::kCulled;
        }
    }
    // Without this the device would be left culling counter-clockwise faces, the last mode probed.
    device->SetRenderState(D3DRS_CULLMODE, cullMode);
}

// The winding of a clipped triangle as its corners project, where all three
// are in front of the eye (w > 0); the device does not say.
TriangleFacts::Winding projectedWinding(const DrawFacts& facts, const TriangleFacts& t) {
    double p[3][2];
    if (!triangleOnScreen(facts, t, p)) {
        return TriangleFacts::kUnknown;
    }
    // Twice the signed area. As y points down, a positive value is clockwise: corners 0,0 then
    // 10,0 then 0,10 give 10 * 10 - 0 * 0 = 100.
    const double area =
        (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
    return area > 0   ? TriangleFacts::kClockwise
           : area < 0 ? TriangleFacts::kCounterClockwise
                      : TriangleFacts::kUnknown;
}

} // namespace

// A result of 0 can also be the state's real value, so it does not tell a caller that the state is
// absent.
DWORD renderStateAt(const StateAtDraw& state, DWORD renderState) {
    for (const RenderStateAtDraw& entry : state.renderStates) {
        if (entry.state == renderState) {
            return entry.value;
        }
    }
    return 0;
}

bool toScreen(const float clip[4], int width, int height, double screen[2]) {
    // Written as a negation so that a NaN w is refused along with zero and negative ones.
    if (!(clip[3] > 0) || !std::isfinite(clip[0]) || !std::isfinite(clip[1])) {
        return false;
    }
    // With x = 1, y = 1 and w = 2 on a 640 x 480 target this gives 1.5 * 320 = 480 and 0.5 * 240 =
    // 120. Positions beyond the target's edges are returned as they are.
    screen[0] = ((double)clip[0] / clip[3] + 1) * width / 2;
    screen[1] = (1 - (double)clip[1] / clip[3]) * height / 2;
    return true;
}

// On false, xy may be filled for the corners ahead of the one that failed, so it must not be used.
bool triangleOnScreen(const DrawFacts& facts, const TriangleFacts& t, double xy[3][2]) {
    for (int i = 0; i < 3; i++) {
        if (!toScreen(facts.vertices[t.corners[i]].clip, (int)facts.state.viewportWidth,
                      (int)facts.state.viewportHeight, xy[i])) {
            return false;
        }
    }
    return true;
}

// Outcode 18 gives "right, near", and 0 gives an empty string.
std::string planeNames(uint32_t outcode) {
    std::string text;
    for (int i = 0; i < 6; i++) {
        if (outcode & (1u << i)) {
            text += (text.empty() ? "" : ", ") + std::string(kPlaneNames[i]);
        }
    }
    return text;
}

std::string drawNotInTrace(const Trace& trace, const std::string& draw) {
    const size_t draws = drawCount(trace);
    // The case of no draws is split off because draws - 1 would wrap round to a huge number.
    return trace.file + ": draw " + draw + " is not in the trace (" +
           (draws == 0 ? std::string("it has no draws")
                       : "draws 0 to " + std::to_string(draws - 1)) +
           ")";
}

bool parseDraw(const Trace& trace, const std::string& text, size_t* draw, std::string* error) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // strtoull by itself skips leading blanks and accepts a sign, so the first character must be a
    // digit. The end test refuses text such as 7x, and errno catches numbers too large for the
    // type. On failure *draw is not touched.
    if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 ||
        value >= drawCount(trace)) {
        *error = drawNotInTrace(trace, text);
        return false;
    }
    *draw = (size_t)value;
    return true;
}

size_t drawCount(const Trace& trace) {
    size_t draws = 0;
    for (const Call& call : trace.calls) {
        draws += call.name == "DrawPrimitive" ? 1 : 0;
    }
    return draws;
}

// Strip triangle 3 has corners 3, 5, 4 and fan triangle 0 has 1, 2, 0. Any type other than strip
// or fan is treated as a list.
void triangleCorners(D3DPRIMITIVETYPE type, uint32_t k, uint32_t corners[3]) {
    if (type == D3DPT_TRIANGLESTRIP) {
        corners[0] = k;
        corners[1] = k % 2 == 0 ? k + 1 : k + 2;
        corners[2] = k % 2 == 0 ? k + 2 : k + 1;
    } else if (type == D3DPT_TRIANGLEFAN) {
        corners[0] = k + 1;
        corners[1] = k + 2;
        corners[2] = 0;
    } else {
        corners[0] = 3 * k;
        corners[1] = 3 * k + 1;
        corners[2] = 3 * k + 2;
    }
}

bool stateAtDraw(const Replayer& replayer, const Trace& trace, size_t draw, StateAtDraw* state,
                 std::string* error) {
    if (draw >= drawCount(trace)) {
        *error = drawNotInTrace(trace, std::to_string(draw));
        return false;
    }
    bool found = false;
    // The callback returns true to pass over a draw and false to end the visit once the state is
    // read. That early stop is the normal way out, so success is judged by found and not by the
    // visit's result.
    visitDrawStates(
        replayer, trace,
        [&](IDirect3DDevice9* device, size_t call, size_t d) {
            if (d != draw) {
                return true;
            }
            *state = readState(device, trace, call, d);
            found = true;
            return false;
        },
        error);
    if (!found && error->empty()) {
        *error = "the device did not reach draw " + std::to_string(draw);
    }
    return found;
}

bool visitDrawShapes(const Replayer& replayer, const Trace& trace, const size_t* onlyDraw,
                     const std::function<bool(DrawFacts&)>& onDraw, std::string* error) {
    if (onlyDraw != nullptr && *onlyDraw >= drawCount(trace)) {
        *error = drawNotInTrace(trace, std::to_string(*onlyDraw));
        return false;
    }
    if (!showsPipeline(replayer.device)) {
        *error = "only the stand-in's device tells what its pipeline did with a draw";
        return false;
    }
    // Cleared here because the final result treats any text in *error as a failure.
    error->clear();
    bool stopped = false;
    const bool done = visitDrawStates(
        replayer, trace,
        [&](IDirect3DDevice9* device, size_t index, size_t d) {
            if (onlyDraw != nullptr && d != *onlyDraw) {
                return true;
            }
            DrawFacts facts;
            const Call& call = trace.calls[index];
            // Read before any extra drawing, so the facts hold the cull mode of the frame and not
            // one set by a probe.
            facts.state = readState(device, trace, index, d);
            // The whole draw once, for the device's clip-space vertices.
            TriangleCounts counts;
            drawVertices(device, replayer.device, (D3DPRIMITIVETYPE)call.args[0], call.vertices,
                         (uint32_t)call.args[2], &counts);
            facts.counts = counts;
            // Fetched right after the whole draw and ahead of the single-triangle probes, so that
            // entry i belongs to vertex i of this draw.
            const std::vector<standin::raster::ClipVertex> clip = standin::lastClipVertices(device);
            facts.vertices.assign(call.vertices.size(), VertexFacts());
            // If the device returns fewer clip vertices than the draw has, the remaining entries
            // keep their empty defaults.
            for (size_t i = 0; i < call.vertices.size() && i < clip.size(); i++) {
                VertexFacts& v = facts.vertices[i];
                v.model = call.vertices[i];
                const float model[3] = {v.model.x, v.model.y, v.model.z};
                transformPoint(model, facts.state.world, v.world);
                transformPoint(v.world, facts.state.view, v.view);
                v.clip[0] = clip[i].x;
                v.clip[1] = clip[i].y;
                v.clip[2] = clip[i].z;
                v.clip[3] = clip[i].w;
                v.outside = outcode(v.clip);
                double screen[2];
                // Both tests are needed: a vertex with all of x, y, z and w at 0, or with NaN in
                // it, can have outcode 0 and still have no place on screen.
                v.onScreen = v.outside == 0 && toScreen(v.clip, (int)trace.state.width,
                                                        (int)trace.state.height, screen);
                if (v.onScreen) {
                    v.screen[0] = (float)screen[0];
                    v.screen[1] = (float)screen[1];
                    v.depth = v.clip[2] / v.clip[3];
                }
            }
            probeTriangles(device, replayer.device, call,
                           renderStateAt(facts.state, D3DRS_CULLMODE), &facts.triangles);
            for (TriangleFacts& t : facts.triangles) {
                // Starts with all six bits and keeps those shared by every corner, while planes
                // gathers those of any corner. Outcodes 2, 18 and 2 give planes 18 and a shared 2,
                // so the triangle is clipped. Outcodes 1, 2 and 0 share nothing, so the fate found
                // by probing stands.
                uint32_t everyCorner = kPlanes;
                for (const uint32_t corner : t.corners) {
                    t.planes |= facts.vertices[corner].outside;
                    everyCorner &= facts.vertices[corner].outside;
                }
                // Wholly outside one plane: clipped away, whatever the device
                // counted it as (it rasterizes x and y within a guard band
                // around the target, finding no pixel there).
                if (everyCorner != 0) {
                    t.fate = TriangleFacts::kClipped;
                }
                // Runs after the fate is final, and replaces whatever winding the probes found for
                // a clipped triangle.
                if (t.fate == TriangleFacts::kClipped) {
                    t.winding = projectedWinding(facts, t);
                }
            }
            if (!onDraw(facts)) {
                stopped = true;
                return false;
            }
            // Asked for one draw, the visit ends here.
            return onlyDraw == nullptr;
        },
        error);
    // Ending early for a single draw may make the visit report false, so that case is accepted as
    // long as the callback did not stop it and no error was written.
    return (done || onlyDraw != nullptr) && !stopped && error->empty();
}

// The step must be of the same draw, as pixels are matched by triangle index. Triangles the step
// has no count for get 0.
void addStep(const Step& step, DrawFacts* facts) {
    facts->picture = step.picture;
    facts->counts = step.triangles;
    for (size_t k = 0; k < facts->triangles.size(); k++) {
        facts->triangles[k].pixels = k < step.primitivePixels.size() ? step.primitivePixels[k] : 0;
    }
}

// Needs two replays: one for the shapes, one for the picture. If the second fails, *facts already
// holds the shapes but the result is false.
bool drawFacts(const Replayer& replayer, const Trace& trace, size_t draw, DrawFacts* facts,
               std::string* error) {
    bool found = false;
    visitDrawShapes(
        replayer, trace, &draw,
        [&](DrawFacts& shapes) {
            *facts = std::move(shapes);
            found = true;
            return true;
        },
        error);
    if (!found) {
        if (error->empty()) {
            *error = "the device did not reach draw " + std::to_string(draw);
        }
        return false;
    }
    // The frame's own replay: the picture after the draw, its counts and the
    // pixels each of its triangles wrote.
    bool stepped = false;
    replaySteps(
        replayer, trace,
        [&](const Step& step) {
            // Replaces the counts from the shapes visit with those the draw had in the frame
            // itself.
            addStep(step, facts);
            stepped = true;
            return false;
        },
        error, &draw);
    if (!stepped && error->empty()) {
        *error = "the replay did not reach draw " + std::to_string(draw);
    }
    return stepped;
}

} // namespace inspect
