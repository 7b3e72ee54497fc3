// A frame's trace read back (platform/d3d9/trace_schema.h): the state the
// frame started from and its calls, checked against the schema line by
// line. Text in, structures out: no files, no processes.
#pragma once

#include "d3d9/recorder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace inspect {

// Bounds of what a trace may ask for.
constexpr uint32_t kMaxPrimitives = 1000000;     // primitives in one draw
constexpr uint64_t kMaxTraceVertices = 20000000; // vertices in one trace
constexpr size_t kMaxDraws = 100000;             // draws in one trace
// The longest line: the program's largest draw takes a few kB, and a line
// that cannot be a valid call is refused before it is parsed.
constexpr size_t kMaxLineBytes = 4u << 20;

struct Vertex {
    float x, y, z;
    uint32_t color; // 0xAARRGGBB
};

struct Call {
    size_t line = 0; // 1-based line of the trace
    std::string name;
    std::vector<double> args;
    bool hasMatrix = false; // SetTransform with a matrix
    D3DMATRIX matrix{};
    bool hasVertices = false; // DrawPrimitive
    std::vector<Vertex> vertices;
    std::string text; // BeginEvent: the part's name
};

struct Trace {
    std::string file; // as named in messages
    standin::RecordedState state;
    std::vector<Call> calls; // after the State line, in order
};

// Reads a trace: its State line, then the frame's calls up to and ending in
// its Present. `file` names it in messages. On failure returns false with
// one line in *error: "FILE:LINE: field "NAME": what is wrong".
bool parseTrace(const std::string& text, const std::string& file, Trace* trace, std::string* error);

// The refusal of line `line` of `file` for being longer than kMaxLineBytes,
// for readers that stop at such a line before it is whole in memory.
std::string lineTooLong(const std::string& file, size_t line);

// How many vertices a draw of `count` primitives of `type` reads; 0 for a
// type the device does not draw.
uint64_t verticesOfDraw(double type, double count);

} // namespace inspect
