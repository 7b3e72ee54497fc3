// A frame replayed from its trace through a Direct3D 9 device (the stand-in's
// or, on Windows, the platform's own), and what the inspector makes of it:
// the picture, the picture after each draw (on one device or two side by
// side), every fragment of chosen pixels, fragments per pixel, and the
// difference of two traces. No files and no processes: the caller gives the
// window the device is made for, which device, and the way to read a back
// buffer, and writes what it wants.
#pragma once

#include "raster/raster.h"
#include "tools/replay/trace.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace inspect {

// A back buffer: 0xXXRRGGBB pixels, row after row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

// The Direct3D 9 device a replay runs on: the stand-in's software device,
// which every build has, or the platform's own, which Windows builds have
// too (buildHasDevice).
enum class Device { standin, direct3d9 };

// Whether this build can replay on `device`.
bool buildHasDevice(Device device);

// Whether a replay on `device` shows the pipeline's own facts: fragments,
// what it did with each triangle, clip-space vertices. Only the stand-in's
// device has them, and only in a build with its fragment paths
// (standin::raster::kFragmentPaths).
bool showsPipeline(Device device);

// Where a replay runs: the window its device is made for, which device, and
// how a back buffer is read (as the program would read it).
// Between calls it asks `keepGoing` (when set) with the index of the call
// about to be made and the number of calls: false stops the replay, which
// then fails with *error "interrupted". A tool stops there on a signal and
// shows its progress.
struct Replayer {
    HWND window = nullptr;
    Device device = Device::standin;
    std::function<bool(IDirect3DDevice9*, Picture*)> readBack;
    std::function<bool(size_t, size_t)> keepGoing;
};

// Replays the whole trace; *picture is the back buffer at its end (before
// its Present). False with *error when the device cannot be made or read.
bool replayFrame(const Replayer& replayer, const Trace& trace, Picture* picture,
                 std::string* error);

// What the device did with a draw's triangles, as it counts them.
struct TriangleCounts {
    uint32_t submitted = 0;
    uint32_t culled = 0;  // by the cull mode or for zero area
    uint32_t clipped = 0; // wholly outside the clip volume, or not finite
    uint32_t drawn = 0;   // reached the rasterizer
};

// One draw of a replay: which call it is, its number among the draws
// (0-based), the picture after it, the pixels it wrote (1 in `written`),
// what the device did with its triangles, its fragments and the pixels each
// primitive wrote (by primitive of the draw); the pixels, triangles and
// fragments are all 0 on a device that does not show its pipeline
// (showsPipeline).
struct Step {
    size_t call = 0;
    size_t line = 0;
    size_t draw = 0;
    Picture picture;
    std::vector<uint8_t> written;
    TriangleCounts triangles;
    uint64_t fragments = 0; // every fragment it made, written or not
    std::vector<uint64_t> primitivePixels;
};

// Replays the trace and hands each draw's Step to `onStep` as it is made;
// onStep returns false to stop (and replaySteps then returns false with
// *error left empty). With `onlyDraw` given, only that draw's Step is made
// (the back buffer read once).
bool replaySteps(const Replayer& replayer, const Trace& trace,
                 const std::function<bool(const Step&)>& onStep, std::string* error,
                 const size_t* onlyDraw = nullptr);

// The trace replayed on two devices at once (each replay as replaySteps
// makes it), draw by draw: `onPair` gets each draw's Step from `first` and
// from `second`, and returns false to stop (replayStepsSideBySide then
// returns false with *error left empty). Two back buffers are held at a
// time, however many draws the trace has.
bool replayStepsSideBySide(const Replayer& first, const Replayer& second, const Trace& trace,
                           const std::function<bool(const Step&, const Step&)>& onPair,
                           std::string* error);

// One draw's counts over the whole frame.
struct DrawCounts {
    size_t draw = 0;
    size_t call = 0;
    size_t line = 0;
    TriangleCounts triangles;
    uint64_t fragments = 0;     // every fragment its triangles made, written or not
    uint64_t pixelsWritten = 0; // the pixels it wrote
    uint64_t pixelsShowing = 0; // of them, those it still holds at the end of the frame
};

// Every draw's counts, in order.
bool countDraws(const Replayer& replayer, const Trace& trace, std::vector<DrawCounts>* counts,
                std::string* error);

// Draws `vertices` as `primitiveCount` primitives of `type` from a vertex
// buffer of their own, and gives what the device did with the triangles
// (only their number on a device that does not show its pipeline; `kind` is
// the device's).
HRESULT drawVertices(IDirect3DDevice9* device, Device kind, D3DPRIMITIVETYPE type,
                     const std::vector<Vertex>& vertices, uint32_t primitiveCount,
                     TriangleCounts* counts);

// A device for the trace's back buffer that replays the calls which set
// state (and no draw or clear), handing itself to `atDraw` in the state in
// force at each draw, within its scene, with the draw's index among the
// calls and its number among the draws. `atDraw` may draw (what it draws
// is not the frame's) and must leave the state as it found it; false stops.
bool visitDrawStates(const Replayer& replayer, const Trace& trace,
                     const std::function<bool(IDirect3DDevice9*, size_t call, size_t draw)>& atDraw,
                     std::string* error);

// What happened to one pixel: a clear or a fragment.
struct PixelEvent {
    bool clear = false; // a Clear of the colour: `after` is its colour
    size_t call = 0;    // index in the trace's calls
    size_t line = 0;    // line of the trace
    size_t draw = 0;    // the draw's number among the draws (fragments)
    uint32_t primitive = 0;
    standin::raster::Fragment fragment; // for a clear: before and after only
};

struct PixelHistory {
    int x = 0;
    int y = 0;
    uint32_t initial = 0; // the back buffer before the first call
    std::vector<PixelEvent> events;
    uint32_t final = 0; // at the end of the trace
};

// The histories of the pixels of the rectangle x, y, width, height (inside
// the back buffer), row after row.
bool pixelHistories(const Replayer& replayer, const Trace& trace, int x, int y, int width,
                    int height, std::vector<PixelHistory>* histories, std::string* error);

// Fragments per pixel over the frame (every fragment a primitive made,
// written or not), row after row, and the picture at its end.
bool fragmentCounts(const Replayer& replayer, const Trace& trace, std::vector<uint32_t>* counts,
                    Picture* picture, std::string* error);

// Where two traces first differ.
struct TraceDifference {
    bool same = true;
    size_t line = 0;           // line of the first difference (the same in both)
    std::string call;          // the call on that line in the first trace (or "(none)")
    std::string field;         // the field that differs first
    std::string first;         // its value in the first trace ("(missing)" when absent)
    std::string second;        // its value in the second
    size_t differingCalls = 0; // lines that differ, the State line counted as one
};

// Compares the two traces' text line by line as JSON values: on a line whose
// calls differ, the call is the field that differs.
TraceDifference diffTraces(const std::string& first, const std::string& second);

} // namespace inspect
