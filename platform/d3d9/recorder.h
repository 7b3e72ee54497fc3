// The call recorder, the one home of a frame's trace: kept by the stand-in
// device, and on Windows by the recording device the capture tool puts over
// the real Direct3D 9 device (tools/capture/recording_device.h). The
// functions at the end that take a device are the stand-in's; on Windows,
// recording_device.cpp defines them for its recording device.
//
// The recorder keeps the device calls of the current frame: a frame ends
// with Present, and the first call after a Present starts a new list, so
// after a frame has been presented the list holds that whole frame. With
// the list it keeps the device's state in force when the frame started
// (the first call of the list), and writes both as the frame's trace
// (trace_schema.h). Recording is off by default and costs one branch a call
// while off.
//
// A frame's trace can also be asked for while the program runs
// (requestFrameTrace, the browser page's Inspect): the frame in progress
// finishes unrecorded, the next frame of the device that presents is
// recorded whole, and its trace is handed over just after its Present is
// recorded, before Present returns to the program.
#pragma once

#ifdef _WIN32
#include <d3d9.h>
#else
#include "d3d9/d3d9.h"
#endif

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace standin {

struct RecordedDraw {
    D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLELIST;
    UINT startVertex = 0;
    UINT primitiveCount = 0;
    // Render states in force at the draw.
    DWORD cullMode = 0;
    DWORD fillMode = 0;
    DWORD shadeMode = 0;
    DWORD zEnable = 0;
    DWORD fvf = 0;
    UINT stride = 0;
    UINT bufferLength = 0; // bytes of the vertex buffer bound to stream 0
    // The bytes of the vertices the draw read, from startVertex on.
    std::vector<uint8_t> vertexBytes;
    // What the device did with the draw's triangles.
    uint32_t trianglesCulled = 0;  // dropped by the cull mode or for zero area
    uint32_t trianglesClipped = 0; // wholly outside the clip volume or not finite
    uint32_t trianglesDrawn = 0;   // reached the rasterizer
};

struct RecordedCall {
    std::string name;         // the method's name, e.g. "SetRenderState"
    std::vector<double> args; // numeric arguments in order; pointers as 0 (null) or 1
    bool hasMatrix = false;   // SetTransform: the matrix passed
    D3DMATRIX matrix{};
    bool hasPresentParameters = false; // Reset: the parameters as the call left them
    D3DPRESENT_PARAMETERS presentParameters{};
    HRESULT result = S_OK;
    bool isDraw = false; // DrawPrimitive: the draw's details
    RecordedDraw draw;
    std::string text; // BeginEvent: the part's name, UTF-8
};

// How many vertices a draw of `count` primitives of `type` reads: 0 for a
// type other than the triangle lists, strips and fans the program draws.
inline uint64_t verticesOfDraw(D3DPRIMITIVETYPE type, UINT count) {
    switch (type) {
    case D3DPT_TRIANGLELIST:
        return 3 * (uint64_t)count;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return (uint64_t)count + 2;
    default:
        return 0;
    }
}

// The device's state in force when a frame started.
struct RecordedState {
    UINT width = 0;
    UINT height = 0;
    bool depth = false;
    // (state, value) for every render state that differs from its default,
    // in the order of the states' numbers.
    std::vector<std::pair<DWORD, DWORD>> renderStates;
    D3DMATRIX world{};
    D3DMATRIX view{};
    D3DMATRIX projection{};
    DWORD fvf = 0;
    UINT stride = 0; // stream 0's, 0 without a buffer
};

// The recorder a device keeps. Each recorded entry point is one hook,
//     return recorder_.call("Name", std::tie(arguments...), [&] { body });
// which runs the body and, while recording, adds the call with its numeric
// arguments (pointers as 0 or 1, SetTransform's matrix kept) and its result.
// A body that takes a RecordedDraw* fills in the draw's details (null while
// not recording). Off, a hook costs one branch.
// A request for a frame's trace is pending (requestFrameTrace), for every
// device of the process; read by framePresented (recorder.cpp owns it).
extern bool frameTraceRequested;

class CallRecorder {
  public:
    // How the recorder learns the device's state when a frame starts.
    void setStateSource(std::function<void(RecordedState*)> source) {
        stateSource_ = std::move(source);
    }

    template <typename... Args, typename Body>
    HRESULT call(const char* name, const std::tuple<Args...>& args, Body&& body) {
        constexpr bool isDraw = std::is_invocable_v<Body&, RecordedDraw*>;
        if (__builtin_expect(!on_, 1)) {
            if constexpr (isDraw) {
                return body(nullptr);
            } else {
                return body();
            }
        }
        startFrameIfNeeded();
        RecordedDraw draw;
        HRESULT hr;
        if constexpr (isDraw) {
            hr = body(&draw);
        } else {
            hr = body();
        }
        RecordedCall& recorded = add(name, hr);
        std::apply([&](const auto&... arg) { (addArgument(recorded, arg), ...); }, args);
        if constexpr (isDraw) {
            recorded.isDraw = true;
            recorded.draw = std::move(draw);
        }
        return hr;
    }

    // Called by Present once it has been recorded (or not), for
    // requestFrameTrace: hands the frame recorded for a request over, or
    // starts recording the next frame for a request made before or during
    // this Present (the page asks while Present waits for the display).
    void framePresented() {
        if (__builtin_expect(requested_ || (frameTraceRequested && !on_), 0)) {
            frameRequestStep();
        }
    }

    // One of the program's names for parts of its frame (D3DPERF_BeginEvent,
    // D3DPERF_EndEvent), added to the list of every recorder that is on;
    // one branch while none is.
    static void beginEvent(D3DCOLOR color, const std::string& name);
    static void endEvent();
    // True while some recorder is on: the names are worth making.
    static bool anyOn() { return recordersOn_ != nullptr; }

    CallRecorder() = default;
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;
    ~CallRecorder();

    // On or off; either way the list starts empty.
    void setOn(bool on);
    void clear();
    const std::vector<RecordedCall>& calls() const { return calls_; }
    // The state the current list started from (meaningful once it has calls).
    const RecordedState& frameStart() const { return frameStart_; }
    // The current list as a trace: the State line, then a line a call.
    std::string trace() const;

  private:
    // After a Present, with a request pending or answered by this frame.
    void frameRequestStep();
    // Takes the pending request: recording starts with the next call.
    void startRequestedFrame();
    // The requested frame's Present is recorded: hands its trace over and
    // stops recording.
    void handOverRequestedFrame();

    // Before the first call of a list: forgets an ended frame and takes the
    // state in force.
    void startFrameIfNeeded();
    // A new entry in the list.
    RecordedCall& add(const char* name, HRESULT result);

    template <typename T> static void addArgument(RecordedCall& call, const T& arg) {
        if constexpr (std::is_pointer_v<T>) {
            call.args.push_back(arg != nullptr ? 1.0 : 0.0);
        } else {
            call.args.push_back((double)arg);
        }
    }
    static void addArgument(RecordedCall& call, const D3DMATRIX* matrix);
    static void addArgument(RecordedCall& call, D3DPRESENT_PARAMETERS* pp);

    bool on_ = false;
    bool requested_ = false;    // recording the frame a request asked for
    uint64_t takenRequest_ = 0; // that request's number
    // The recorders that are on, linked through nextOn_ (devices live on
    // one thread).
    static CallRecorder* recordersOn_;
    CallRecorder* nextOn_ = nullptr;
    bool frameEnded_ = false;
    std::vector<RecordedCall> calls_;
    RecordedState frameStart_;
    std::function<void(RecordedState*)> stateSource_;
};

// Turn the recorder of a device on or off (off clears the list).
void setRecording(IDirect3DDevice9* device, bool on);
// The calls of the current frame (empty when recording is off).
const std::vector<RecordedCall>& recordedCalls(IDirect3DDevice9* device);
// Forget what has been recorded so far.
void clearRecording(IDirect3DDevice9* device);
// The current frame's trace (trace_schema.h); empty when nothing is recorded.
std::string recordedTrace(IDirect3DDevice9* device);

// Asks for the trace of the next whole frame of whichever device presents
// next (one not already recording): the frame in progress finishes
// unrecorded, the next one is recorded, and `ready` gets its trace (the text
// recordedTrace gives) once its Present is recorded, before Present returns.
// A second request before the first is answered replaces it. (A plain
// function, not a std::function: in the page `ready` suspends the program,
// and the page's build names each function that may be suspended, which a
// lambda's generated name cannot be.)
typedef void (*FrameTraceReady)(const std::string& trace);
void requestFrameTrace(FrameTraceReady ready);
// Forgets a request not yet answered (a frame being recorded for it is
// dropped at its end).
void cancelFrameTraceRequest();

} // namespace standin
