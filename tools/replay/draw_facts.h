// What a learner wants to know of one draw of a replayed frame: the state
// in force at it and which call set each part, its vertices on their way
// through the transforms, and its triangles with what the device made of
// each. The device answers every question it can (the state it holds, its
// clip-space vertices, its triangle counts); the rest follows from them.
#pragma once

#include "tools/replay/replay.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace inspect {

// Where a part of the state at a draw came from: a call of the frame (its
// index and line), the state the frame started from, or the device's
// default.
struct Setter {
    enum Kind { kDefault, kFrameStart, kCall } kind = kDefault;
    size_t call = 0;
    size_t line = 0;
};

struct RenderStateAtDraw {
    DWORD state = 0;
    DWORD value = 0;
    Setter setBy;
};

struct StateAtDraw {
    size_t draw = 0;
    size_t call = 0;
    size_t line = 0;
    std::vector<RenderStateAtDraw> renderStates; // every state the device keeps
    D3DMATRIX world{}, view{}, projection{};
    Setter worldSetBy, viewSetBy, projectionSetBy;
    DWORD fvf = 0;
    Setter fvfSetBy;
    // Stream 0 as the frame's last SetStreamSource before the draw gave it
    // (with the frame start's stride when none did).
    bool streamBound = false;
    uint32_t streamOffset = 0;
    uint32_t streamStride = 0;
    Setter streamSetBy;
    // The viewport: the whole back buffer, depths 0 to 1.
    uint32_t viewportWidth = 0, viewportHeight = 0;
};

// The clip volume's planes, as bits of an outcode.
enum Plane : uint32_t {
    kLeft = 1,   // x < -w
    kRight = 2,  // x > w
    kBottom = 4, // y < -w
    kTop = 8,    // y > w
    kNear = 16,  // z < 0
    kFar = 32,   // z > w
    kPlanes = 63,
};

// The planes of `outcode` by name, in the order above, joined by ", ".
std::string planeNames(uint32_t outcode);

struct VertexFacts {
    Vertex model;          // as the draw gave it
    float world[3] = {};   // after the world transform
    float view[3] = {};    // after the view transform too
    float clip[4] = {};    // after the projection: the device's own
    uint32_t outside = 0;  // the planes it lies outside of
    bool onScreen = false; // inside every plane: it has a screen position
    float screen[2] = {};  // pixels, y down
    float depth = 0.0f;    // z / w
};

struct TriangleFacts {
    enum Fate { kDrawn, kCulled, kClipped, kZeroArea } fate = kDrawn;
    enum Winding { kUnknown, kClockwise, kCounterClockwise } winding = kUnknown;
    uint32_t corners[3] = {}; // indices into the draw's vertices, in drawing order
    uint32_t planes = 0;      // the planes its corners lie outside of
    uint64_t pixels = 0;      // pixels it wrote
};

struct DrawFacts {
    StateAtDraw state;
    std::vector<VertexFacts> vertices;
    std::vector<TriangleFacts> triangles;
    TriangleCounts counts; // the device's for the whole draw
    Picture picture;       // the frame after the draw
};

// The value of a render state at the draw (0 for one it does not hold).
DWORD renderStateAt(const StateAtDraw& state, DWORD renderState);

// Where clip coordinates land on a width x height target as the viewport
// maps them: ((x/w + 1) * width/2, (1 - y/w) * height/2), pixels with y down.
// False where w is not positive or x or y is not finite.
bool toScreen(const float clip[4], int width, int height, double screen[2]);

// The corners of triangle t of the draw on its viewport, in drawing order;
// false when one of them has no place there (toScreen).
bool triangleOnScreen(const DrawFacts& facts, const TriangleFacts& t, double xy[3][2]);

// The number of draws in the trace.
size_t drawCount(const Trace& trace);

// Why draw DRAW (as given) is refused: "FILE: draw 80 is not in the trace
// (draws 0 to 73)".
std::string drawNotInTrace(const Trace& trace, const std::string& draw);

// A draw's number written in decimal, one the trace has; else false with
// drawNotInTrace's line in *error.
bool parseDraw(const Trace& trace, const std::string& text, size_t* draw, std::string* error);

// The three corners of triangle k of a draw of `type`, as the device
// assembles them (list: 3k, 3k+1, 3k+2; strip: k, k+1, k+2 for even k and
// k, k+2, k+1 for odd k; fan: k+1, k+2, 0).
void triangleCorners(D3DPRIMITIVETYPE type, uint32_t k, uint32_t corners[3]);

// The state at draw `draw` (< drawCount): read from a device that replayed
// the frame up to it, each part with the call that set it.
bool stateAtDraw(const Replayer& replayer, const Trace& trace, size_t draw, StateAtDraw* state,
                 std::string* error);

// The state, vertices and triangles (without their pixels) of every draw in
// turn, or of draw *onlyDraw alone, handed to `onDraw` (false stops: the
// visit then returns false with *error empty). Nothing of the frame is
// drawn: the picture is left empty and the counts are the device's for the
// draw in its state.
bool visitDrawShapes(const Replayer& replayer, const Trace& trace, const size_t* onlyDraw,
                     const std::function<bool(DrawFacts&)>& onDraw, std::string* error);

// The frame's step of the same draw added to its shapes: the picture after
// it, the device's counts and each triangle's pixels.
void addStep(const Step& step, DrawFacts* facts);

// Everything about draw `draw`: its state, vertices and triangles (each
// triangle's fate asked of the device by drawing it alone under each cull
// mode, its pixels from the frame's replay) and the picture after it.
bool drawFacts(const Replayer& replayer, const Trace& trace, size_t draw, DrawFacts* facts,
               std::string* error);

} // namespace inspect
