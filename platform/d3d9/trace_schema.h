// The trace of a frame: one JSON object a line, each {"call": NAME, "args":
// [...], more fields}. This table is the one description of it: the
// recorder writes the calls and fields it lists, in its order, and the
// inspector's reader (tools/replay/) accepts exactly them.
//
// The first line is the State pseudo-call: the device's state in force when
// the frame started, so that a trace alone determines its frame. The others
// are the device calls of the frame in order, ending with Present. Numbers
// are JSON numbers; a float that is not finite is a string ("nan", "inf",
// "-inf"); a colour is a string "0xAARRGGBB"; a pointer argument is 1 when
// it was given and 0 for null.
#pragma once

#include <cstddef>
#include <cstring>

namespace standin {
namespace trace {

// What a field holds.
enum class FieldKind {
    kNumber,     // a number (integer or float)
    kMatrix,     // 16 numbers, row by row (_11 _12 ... _44)
    kStatePairs, // [[state, value], ...]: render states that differ from their defaults
    kRect,       // [x, y, width, height]
    kVertices,   // [[x, y, z, "0xAARRGGBB"], ...]: the vertices a draw read, in order
    kText,       // a string (UTF-8)
};

struct Field {
    const char* name;
    FieldKind kind;
    const char* meaning;
};

constexpr int kMaxArgs = 6;
constexpr int kMaxFields = 10;

struct CallSchema {
    const char* name;
    int argCount;
    const char* args[kMaxArgs]; // the names of "args"' elements, in order
    int fieldCount;
    Field fields[kMaxFields]; // the further fields, in the order they are written
};

// The State line's fields.
constexpr CallSchema kStateSchema = {
    "State",
    0,
    {},
    10,
    {{"width", FieldKind::kNumber, "back buffer width in pixels"},
     {"height", FieldKind::kNumber, "back buffer height in pixels"},
     {"depth", FieldKind::kNumber, "1 with a 16-bit depth buffer, 0 without"},
     {"viewport", FieldKind::kRect, "where draws land: the whole back buffer"},
     {"renderStates", FieldKind::kStatePairs, "render states that differ from their defaults"},
     {"world", FieldKind::kMatrix, "D3DTS_WORLD"},
     {"view", FieldKind::kMatrix, "D3DTS_VIEW"},
     {"projection", FieldKind::kMatrix, "D3DTS_PROJECTION"},
     {"fvf", FieldKind::kNumber, "the vertex format (0 for none)"},
     {"stride", FieldKind::kNumber, "stream 0's stride (0 without a buffer)"}}};

// The recorded calls.
constexpr CallSchema kCallSchemas[] = {
    {"Clear", 6, {"count", "rects", "flags", "color", "z", "stencil"}, 0, {}},
    {"BeginScene", 0, {}, 0, {}},
    {"EndScene", 0, {}, 0, {}},
    {"Present", 4, {"sourceRect", "destRect", "destWindowOverride", "dirtyRegion"}, 0, {}},
    {"SetRenderState", 2, {"state", "value"}, 0, {}},
    // "matrix" is there when the matrix pointer was given.
    {"SetTransform",
     2,
     {"state", "matrix"},
     1,
     {{"matrix", FieldKind::kMatrix, "the matrix passed"}}},
    {"SetFVF", 1, {"fvf"}, 0, {}},
    {"CreateVertexBuffer",
     6,
     {"length", "usage", "fvf", "pool", "vertexBuffer", "sharedHandle"},
     0,
     {}},
    {"SetStreamSource", 4, {"streamNumber", "streamData", "offsetInBytes", "stride"}, 0, {}},
    // "vertices" is there when the draw passed the device's checks.
    {"DrawPrimitive",
     3,
     {"primitiveType", "startVertex", "primitiveCount"},
     1,
     {{"vertices", FieldKind::kVertices, "the vertices the draw read"}}},
    {"TestCooperativeLevel", 0, {}, 0, {}},
    // The program's names for parts of its frame (D3DPERF_BeginEvent and
    // D3DPERF_EndEvent): the calls between a BeginEvent and its EndEvent
    // belong to the part named; parts nest.
    {"BeginEvent", 1, {"color"}, 1, {{"name", FieldKind::kText, "the part's name"}}},
    {"EndEvent", 0, {}, 0, {}},
    {"Reset", 1, {"presentationParameters"}, 0, {}},
};

// The schema of a call by name (State included), or null.
inline const CallSchema* findCallSchema(const char* name) {
    if (std::strcmp(name, kStateSchema.name) == 0) {
        return &kStateSchema;
    }
    for (const CallSchema& schema : kCallSchemas) {
        if (std::strcmp(name, schema.name) == 0) {
            return &schema;
        }
    }
    return nullptr;
}

} // namespace trace
} // namespace standin
