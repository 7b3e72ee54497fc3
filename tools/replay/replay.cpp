// Replay: a device made for the trace's back buffer and put in the state its
// frame started from, then the trace's calls one by one. A draw brings its
// own vertices (the trace keeps the vertices each draw read), so the
// replay puts them in a vertex buffer of its own and draws them from vertex
// 0; the trace's CreateVertexBuffer and SetStreamSource calls have nothing
// left to do, and the frame ends at Present, which is not replayed.
#include "tools/replay/replay.h"

#include "d3d9/standin.h"
#include "d3d9/trace_schema.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace inspect {

namespace {

// Told about each call as the replay goes, and about each fragment when
// fragments are asked for.
class Observer : public standin::raster::FragmentSink {
  public:
    virtual ~Observer() = default;
    // What the device did with the triangles of the last draw replayed.
    TriangleCounts triangles;
    // Before the calls: the device in the frame's start state.
    virtual bool started(IDirect3DDevice9*) { return true; }
    // After call `index`; false stops the replay.
    virtual bool afterCall(IDirect3DDevice9*, size_t, HRESULT) { return true; }
    void fragment(const standin::raster::Fragment&) override {}
};

// The Direct3D object of `device`: the platform's, on Windows, or the
// stand-in's.
IDirect3D9* createDirect3D(Device device) {
#if defined(_WIN32)
    if (device == Device::direct3d9) {
        return Direct3DCreate9(D3D_SDK_VERSION);
    }
#endif
    return device == Device::standin ? standin::createDirect3D9(D3D_SDK_VERSION) : nullptr;
}

// A device for the trace's back buffer in the state its frame started from.
IDirect3DDevice9* createDevice(const Replayer& replayer, const Trace& trace, std::string* error) {
    const HWND window = replayer.window;
    IDirect3D9* d3d = createDirect3D(replayer.device);
    if (d3d == nullptr) {
        *error = replayer.device == Device::standin ? "the stand-in's Direct3D 9 is not available"
                                                    : "Direct3D 9 is not available";
        return nullptr;
    }
    D3DPRESENT_PARAMETERS pp;
    std::memset(&pp, 0, sizeof(pp));
    pp.BackBufferWidth = trace.state.width;
    pp.BackBufferHeight = trace.state.height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = trace.state.depth ? TRUE : FALSE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    const HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
    d3d->Release();
    if (FAILED(hr) || device == nullptr) {
        *error = std::string(replayer.device == Device::standin ? "the stand-in's " : "") +
                 "Direct3D 9 could not create a device for the trace's " +
                 std::to_string(trace.state.width) + " x " + std::to_string(trace.state.height) +
                 " back buffer";
        return nullptr;
    }
    const standin::RecordedState& state = trace.state;
    for (const auto& [renderState, value] : state.renderStates) {
        device->SetRenderState((D3DRENDERSTATETYPE)renderState, value);
    }
    device->SetTransform(D3DTS_WORLD, &state.world);
    device->SetTransform(D3DTS_VIEW, &state.view);
    device->SetTransform(D3DTS_PROJECTION, &state.projection);
    if (state.fvf != 0) {
        device->SetFVF(state.fvf);
    }
    // The recorder keeps what the device did with each draw's triangles
    // (drawVertices reads it and empties the list); only the stand-in has it.
    if (showsPipeline(replayer.device)) {
        standin::setRecording(device, true);
    }
    return device;
}

} // namespace

bool buildHasDevice(Device device) {
#if defined(_WIN32)
    return device == Device::standin || device == Device::direct3d9;
#else
    return device == Device::standin;
#endif
}

bool showsPipeline(Device device) {
    return device == Device::standin && standin::raster::kFragmentPaths;
}

HRESULT drawVertices(IDirect3DDevice9* device, Device kind, D3DPRIMITIVETYPE type,
                     const std::vector<Vertex>& vertices, uint32_t primitiveCount,
                     TriangleCounts* counts) {
    *counts = TriangleCounts();
    counts->submitted = primitiveCount;
    const UINT length = (UINT)(vertices.size() * 16);
    IDirect3DVertexBuffer9* buffer = nullptr;
    HRESULT hr = device->CreateVertexBuffer(length, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED,
                                            &buffer, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    void* bytes = nullptr;
    hr = buffer->Lock(0, 0, &bytes, 0);
    if (SUCCEEDED(hr)) {
        uint8_t* out = static_cast<uint8_t*>(bytes);
        for (const Vertex& v : vertices) {
            std::memcpy(out, &v.x, 4);
            std::memcpy(out + 4, &v.y, 4);
            std::memcpy(out + 8, &v.z, 4);
            std::memcpy(out + 12, &v.color, 4);
            out += 16;
        }
        buffer->Unlock();
        hr = device->SetStreamSource(0, buffer, 0, 16);
    }
    if (SUCCEEDED(hr)) {
        hr = device->DrawPrimitive(type, 0, primitiveCount);
        device->SetStreamSource(0, nullptr, 0, 0);
    }
    buffer->Release();
    if (!showsPipeline(kind)) {
        return hr;
    }
    const std::vector<standin::RecordedCall>& recorded = standin::recordedCalls(device);
    for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
        if (it->isDraw) {
            counts->culled = it->draw.trianglesCulled;
            counts->clipped = it->draw.trianglesClipped;
            counts->drawn = it->draw.trianglesDrawn;
            break;
        }
    }
    standin::clearRecording(device);
    return hr;
}

namespace {

// Replays one call on `device` (of kind `kind`); a draw's triangle counts go
// to *triangles.
HRESULT replayCall(IDirect3DDevice9* device, Device kind, const Call& call,
                   TriangleCounts* triangles) {
    const std::vector<double>& a = call.args;
    const std::string& name = call.name;
    if (name == "Clear") {
        return device->Clear(0, nullptr, (DWORD)a[2], (D3DCOLOR)a[3], (float)a[4], (DWORD)a[5]);
    }
    if (name == "BeginScene") {
        return device->BeginScene();
    }
    if (name == "EndScene") {
        return device->EndScene();
    }
    if (name == "SetRenderState") {
        return device->SetRenderState((D3DRENDERSTATETYPE)a[0], (DWORD)a[1]);
    }
    if (name == "SetTransform") {
        return device->SetTransform((D3DTRANSFORMSTATETYPE)a[0],
                                    call.hasMatrix ? &call.matrix : nullptr);
    }
    if (name == "SetFVF") {
        return device->SetFVF((DWORD)a[0]);
    }
    if (name == "TestCooperativeLevel") {
        return device->TestCooperativeLevel();
    }
    if (name == "DrawPrimitive") {
        return drawVertices(device, kind, (D3DPRIMITIVETYPE)call.args[0], call.vertices,
                            (uint32_t)call.args[2], triangles);
    }
    // CreateVertexBuffer, SetStreamSource: the draws bring their vertices.
    // Present: the frame's end.
    return D3D_OK;
}

// A replay of the trace for `observer` (fragments to it when asked), made
// in steps: start() makes the device, replayUntil() replays the calls up to
// one, and the device goes with the Replay.
class Replay {
  public:
    Replay(const Replayer& replayer, const Trace& trace, Observer* observer, bool fragments)
        : replayer_(replayer), trace_(trace), observer_(observer), fragments_(fragments) {}
    ~Replay() {
        if (device_ != nullptr) {
            if (fragments_) {
                standin::setFragmentSink(device_, nullptr);
            }
            device_->Release();
        }
    }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // The device made and in the frame's start state, told to the
    // observer. False with *error when it cannot be, or the observer stops.
    bool start(std::string* error) {
        if (fragments_ && !showsPipeline(replayer_.device)) {
            *error = replayer_.device == Device::direct3d9
                         ? "Direct3D 9 gives no fragments"
                         : "this build of the device records no fragments";
            return false;
        }
        device_ = createDevice(replayer_, trace_, error);
        if (device_ == nullptr) {
            return false;
        }
        if (!observer_->started(device_)) {
            return false;
        }
        if (fragments_ && !standin::setFragmentSink(device_, observer_)) {
            *error = "this build of the device records no fragments";
            return false;
        }
        return true;
    }

    // Replays the calls from the next one to `end` (not included); false
    // when the observer stopped the replay, or the replayer's keepGoing
    // did (*error "interrupted").
    bool replayUntil(size_t end, std::string* error) {
        for (; next_ < end; next_++) {
            if (replayer_.keepGoing && !replayer_.keepGoing(next_, trace_.calls.size())) {
                *error = "interrupted";
                return false;
            }
            const HRESULT hr =
                replayCall(device_, replayer_.device, trace_.calls[next_], &observer_->triangles);
            if (!observer_->afterCall(device_, next_, hr)) {
                next_++;
                return false;
            }
        }
        return true;
    }

  private:
    const Replayer& replayer_;
    const Trace& trace_;
    Observer* observer_;
    bool fragments_;
    IDirect3DDevice9* device_ = nullptr;
    size_t next_ = 0; // the next call to replay
};

// Replays the whole trace for `observer`, fragments to it when `fragments`.
bool run(const Replayer& replayer, const Trace& trace, Observer* observer, bool fragments,
         std::string* error) {
    Replay replay(replayer, trace, observer, fragments);
    return replay.start(error) && replay.replayUntil(trace.calls.size(), error);
}

// Reads the back buffer, with the reason on failure.
bool read(const Replayer& replayer, IDirect3DDevice9* device, Picture* picture,
          std::string* error) {
    if (!replayer.readBack(device, picture)) {
        *error = "the back buffer could not be read";
        return false;
    }
    return true;
}

// The number each DrawPrimitive has among the draws.
std::vector<size_t> drawNumbers(const Trace& trace) {
    std::vector<size_t> numbers(trace.calls.size(), 0);
    size_t draws = 0;
    for (size_t i = 0; i < trace.calls.size(); i++) {
        numbers[i] = draws;
        draws += trace.calls[i].name == "DrawPrimitive" ? 1 : 0;
    }
    return numbers;
}

} // namespace

bool replayFrame(const Replayer& replayer, const Trace& trace, Picture* picture,
                 std::string* error) {
    struct Final : Observer {
        const Replayer* replayer;
        const Trace* trace;
        Picture* picture;
        std::string* error;
        bool afterCall(IDirect3DDevice9* device, size_t index, HRESULT) override {
            return index + 1 < trace->calls.size() || read(*replayer, device, picture, error);
        }
        bool started(IDirect3DDevice9* device) override {
            // A trace of no calls: the back buffer as it starts.
            return !trace->calls.empty() || read(*replayer, device, picture, error);
        }
    } final;
    final.replayer = &replayer;
    final.trace = &trace;
    final.picture = picture;
    final.error = error;
    return run(replayer, trace, &final, false, error);
}

namespace {

// Makes each draw's Step and hands it to `onStep` (only draw `onlyDraw`'s,
// when given).
struct StepObserver : Observer {
    const Replayer* replayer = nullptr;
    const Trace* trace = nullptr;
    std::function<bool(const Step&)> onStep;
    std::string* error = nullptr;
    const size_t* onlyDraw = nullptr;
    Step step;

    StepObserver(const Replayer& r, const Trace& t, std::function<bool(const Step&)> handler,
                 std::string* e, const size_t* only)
        : replayer(&r), trace(&t), onStep(std::move(handler)), error(e), onlyDraw(only) {
        step.written.assign((size_t)t.state.width * t.state.height, 0);
    }
    bool afterCall(IDirect3DDevice9* device, size_t index, HRESULT) override {
        const Call& call = trace->calls[index];
        if (call.name != "DrawPrimitive") {
            return true;
        }
        step.call = index;
        step.line = call.line;
        step.triangles = triangles;
        bool going = true;
        if (onlyDraw == nullptr || *onlyDraw == step.draw) {
            if (!read(*replayer, device, &step.picture, error)) {
                return false;
            }
            going = onStep(step);
        }
        step.draw++;
        std::fill(step.written.begin(), step.written.end(), 0);
        step.primitivePixels.clear();
        step.fragments = 0;
        return going;
    }
    void fragment(const standin::raster::Fragment& f) override {
        step.fragments++;
        if (f.passed) {
            step.written[(size_t)f.y * trace->state.width + f.x] = 1;
            if (step.primitivePixels.size() <= primitive) {
                step.primitivePixels.resize((size_t)primitive + 1, 0);
            }
            step.primitivePixels[primitive]++;
        }
    }
};

} // namespace

bool replaySteps(const Replayer& replayer, const Trace& trace,
                 const std::function<bool(const Step&)>& onStep, std::string* error,
                 const size_t* onlyDraw) {
    error->clear();
    StepObserver steps(replayer, trace, onStep, error, onlyDraw);
    // The pixels each draw wrote come from its fragments, where the device
    // gives them.
    return run(replayer, trace, &steps, showsPipeline(replayer.device), error);
}

bool replayStepsSideBySide(const Replayer& first, const Replayer& second, const Trace& trace,
                           const std::function<bool(const Step&, const Step&)>& onPair,
                           std::string* error) {
    error->clear();
    // Each replay's Step of the draw just made (copied: the observer goes
    // on to the next); both go forward one draw at a time.
    Step held[2];
    bool made[2] = {false, false};
    auto keep = [&](int which) {
        return [&held, &made, which](const Step& step) {
            held[which] = step;
            made[which] = true;
            return true;
        };
    };
    StepObserver a(first, trace, keep(0), error, nullptr);
    StepObserver b(second, trace, keep(1), error, nullptr);
    Replay replayA(first, trace, &a, showsPipeline(first.device));
    Replay replayB(second, trace, &b, showsPipeline(second.device));
    if (!replayA.start(error) || !replayB.start(error)) {
        return false;
    }
    for (size_t i = 0; i < trace.calls.size(); i++) {
        if (trace.calls[i].name != "DrawPrimitive") {
            continue;
        }
        made[0] = made[1] = false;
        if (!replayA.replayUntil(i + 1, error) || !replayB.replayUntil(i + 1, error) || !made[0] ||
            !made[1]) {
            return false;
        }
        if (!onPair(held[0], held[1])) {
            return false;
        }
    }
    return replayA.replayUntil(trace.calls.size(), error) &&
           replayB.replayUntil(trace.calls.size(), error);
}

bool countDraws(const Replayer& replayer, const Trace& trace, std::vector<DrawCounts>* counts,
                std::string* error) {
    struct Counter : Observer {
        const Trace* trace;
        std::vector<size_t> draws;
        std::vector<DrawCounts>* out;
        size_t call = 0;
        // Per pixel: the last draw that wrote it, and the draw that holds it
        // (-1: none since the last clear of the colour).
        std::vector<int64_t> wroteLast, holder;
        bool afterCall(IDirect3DDevice9*, size_t index, HRESULT result) override {
            const Call& c = trace->calls[index];
            call = index + 1; // fragments that follow belong to the next call
            if (c.name == "DrawPrimitive") {
                DrawCounts& counts = (*out)[draws[index]];
                counts.call = index;
                counts.line = c.line;
                counts.triangles = triangles;
            } else if (c.name == "Clear" && SUCCEEDED(result) &&
                       ((DWORD)c.args[2] & D3DCLEAR_TARGET) != 0) {
                std::fill(holder.begin(), holder.end(), -1);
            }
            return true;
        }
        void fragment(const standin::raster::Fragment& f) override {
            const size_t draw = draws[call];
            DrawCounts& counts = (*out)[draw];
            counts.fragments++;
            if (!f.passed) {
                return;
            }
            const size_t at = (size_t)f.y * trace->state.width + f.x;
            if (wroteLast[at] != (int64_t)draw) {
                wroteLast[at] = (int64_t)draw;
                counts.pixelsWritten++;
            }
            holder[at] = (int64_t)draw;
        }
    } counter;
    counter.trace = &trace;
    counter.draws = drawNumbers(trace);
    const size_t drawCount =
        trace.calls.empty() ? 0
                            : counter.draws.back() + (trace.calls.back().name == "DrawPrimitive");
    counts->assign(drawCount, DrawCounts());
    for (size_t d = 0; d < drawCount; d++) {
        (*counts)[d].draw = d;
    }
    counter.out = counts;
    const size_t pixels = (size_t)trace.state.width * trace.state.height;
    counter.wroteLast.assign(pixels, -1);
    counter.holder.assign(pixels, -1);
    if (!run(replayer, trace, &counter, true, error)) {
        return false;
    }
    for (const int64_t draw : counter.holder) {
        if (draw >= 0) {
            (*counts)[(size_t)draw].pixelsShowing++;
        }
    }
    return true;
}

bool visitDrawStates(const Replayer& replayer, const Trace& trace,
                     const std::function<bool(IDirect3DDevice9*, size_t call, size_t draw)>& atDraw,
                     std::string* error) {
    IDirect3DDevice9* device = createDevice(replayer, trace, error);
    if (device == nullptr) {
        return false;
    }
    bool going = true;
    size_t draws = 0;
    TriangleCounts unused;
    for (size_t i = 0; i < trace.calls.size() && going; i++) {
        const Call& call = trace.calls[i];
        if (call.name == "DrawPrimitive") {
            going = atDraw(device, i, draws++);
        } else if (call.name != "Clear") {
            replayCall(device, replayer.device, call, &unused);
        }
    }
    device->Release();
    return going;
}

bool pixelHistories(const Replayer& replayer, const Trace& trace, int x, int y, int width,
                    int height, std::vector<PixelHistory>* histories, std::string* error) {
    struct Histories : Observer {
        const Replayer* replayer;
        const Trace* trace;
        std::vector<size_t> draws;
        int x0, y0, w, h;
        std::vector<PixelHistory>* out;
        std::string* error;
        size_t call = 0;
        PixelHistory* at(int px, int py) {
            if (px < x0 || py < y0 || px >= x0 + w || py >= y0 + h) {
                return nullptr;
            }
            return &(*out)[(size_t)(py - y0) * w + (px - x0)];
        }
        bool started(IDirect3DDevice9* device) override {
            Picture picture;
            if (!read(*replayer, device, &picture, error)) {
                return false;
            }
            for (int py = y0; py < y0 + h; py++) {
                for (int px = x0; px < x0 + w; px++) {
                    PixelHistory* history = at(px, py);
                    history->x = px;
                    history->y = py;
                    history->initial = history->final =
                        picture.argb[(size_t)py * picture.width + px];
                }
            }
            return true;
        }
        bool afterCall(IDirect3DDevice9*, size_t index, HRESULT result) override {
            const Call& c = trace->calls[index];
            call = index + 1; // fragments that follow belong to the next call
            if (c.name != "Clear" || FAILED(result) || ((DWORD)c.args[2] & D3DCLEAR_TARGET) == 0) {
                return true;
            }
            const uint32_t color = 0xFF000000u | ((uint32_t)c.args[3] & 0x00FFFFFFu);
            for (PixelHistory& history : *out) {
                PixelEvent event;
                event.clear = true;
                event.call = index;
                event.line = c.line;
                event.fragment.x = history.x;
                event.fragment.y = history.y;
                event.fragment.before = history.final;
                event.fragment.after = color;
                history.final = color;
                history.events.push_back(event);
            }
            return true;
        }
        void fragment(const standin::raster::Fragment& f) override {
            PixelHistory* history = at(f.x, f.y);
            if (history == nullptr) {
                return;
            }
            PixelEvent event;
            event.call = call;
            event.line = trace->calls[call].line;
            event.draw = draws[call];
            event.primitive = primitive;
            event.fragment = f;
            history->final = f.after;
            history->events.push_back(event);
        }
    } observer;
    if (x < 0 || y < 0 || width < 1 || height < 1 || x + width > (int)trace.state.width ||
        y + height > (int)trace.state.height) {
        *error = "the pixels asked for are outside the " + std::to_string(trace.state.width) +
                 " x " + std::to_string(trace.state.height) + " back buffer";
        return false;
    }
    observer.replayer = &replayer;
    observer.trace = &trace;
    observer.draws = drawNumbers(trace);
    observer.x0 = x;
    observer.y0 = y;
    observer.w = width;
    observer.h = height;
    histories->assign((size_t)width * height, PixelHistory());
    observer.out = histories;
    observer.error = error;
    return run(replayer, trace, &observer, true, error);
}

bool fragmentCounts(const Replayer& replayer, const Trace& trace, std::vector<uint32_t>* counts,
                    Picture* picture, std::string* error) {
    struct Counter : Observer {
        const Replayer* replayer;
        const Trace* trace;
        std::vector<uint32_t>* counts;
        Picture* picture;
        std::string* error;
        bool afterCall(IDirect3DDevice9* device, size_t index, HRESULT) override {
            return index + 1 < trace->calls.size() || read(*replayer, device, picture, error);
        }
        void fragment(const standin::raster::Fragment& f) override {
            ++(*counts)[(size_t)f.y * trace->state.width + f.x];
        }
    } counter;
    counter.replayer = &replayer;
    counter.trace = &trace;
    counter.counts = counts;
    counter.picture = picture;
    counter.error = error;
    counts->assign((size_t)trace.state.width * trace.state.height, 0);
    if (trace.calls.empty()) {
        *error = "the trace has no calls";
        return false;
    }
    return run(replayer, trace, &counter, true, error);
}

namespace {

using nlohmann::json;

// The first place where a and b differ, as a path below `at`; false when
// they are equal.
bool firstDifference(const json& a, const json& b, const std::string& at, std::string* path,
                     std::string* first, std::string* second) {
    if (a == b) {
        return false;
    }
    if (a.is_array() && b.is_array()) {
        for (size_t i = 0; i < std::max(a.size(), b.size()); i++) {
            const std::string here = at + "[" + std::to_string(i) + "]";
            if (i >= a.size() || i >= b.size()) {
                *path = here;
                *first = i < a.size() ? a[i].dump() : "(missing)";
                *second = i < b.size() ? b[i].dump() : "(missing)";
                return true;
            }
            if (firstDifference(a[i], b[i], here, path, first, second)) {
                return true;
            }
        }
    }
    *path = at;
    *first = a.dump();
    *second = b.dump();
    return true;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The field's name as the schema gives it: args[2] (primitiveCount).
std::string fieldName(const json& line, const std::string& path) {
    if (path.rfind("args[", 0) != 0 || !line.contains("call") || !line["call"].is_string()) {
        return path;
    }
    const standin::trace::CallSchema* schema =
        standin::trace::findCallSchema(line["call"].get<std::string>().c_str());
    const size_t index = std::strtoul(path.c_str() + 5, nullptr, 10);
    if (schema == nullptr || index >= (size_t)schema->argCount) {
        return path;
    }
    return path.substr(0, path.find(']') + 1) + " (" + schema->args[index] + ")" +
           path.substr(path.find(']') + 1);
}

} // namespace

TraceDifference diffTraces(const std::string& first, const std::string& second) {
    TraceDifference result;
    const std::vector<std::string> a = lines(first);
    const std::vector<std::string> b = lines(second);
    for (size_t i = 0; i < std::max(a.size(), b.size()); i++) {
        // The same text is the same (blank lines included, which parse to
        // no value at all).
        if (i < a.size() && i < b.size() && a[i] == b[i]) {
            continue;
        }
        const json left = i < a.size() ? json::parse(a[i], nullptr, false) : json();
        const json right = i < b.size() ? json::parse(b[i], nullptr, false) : json();
        if (left == right) {
            continue;
        }
        result.differingCalls++;
        if (!result.same) {
            continue;
        }
        result.same = false;
        result.line = i + 1;
        const json& named = left.is_object() ? left : right;
        result.call = named.is_object() && named.contains("call") ? named["call"].dump() : "(none)";
        if (!left.is_object() || !right.is_object()) {
            result.field = "(the line)";
            result.first = i < a.size() ? a[i] : "(missing)";
            result.second = i < b.size() ? b[i] : "(missing)";
            continue;
        }
        // The calls first: two lines of different calls differ in that.
        const json leftCall = left.contains("call") ? left["call"] : json();
        const json rightCall = right.contains("call") ? right["call"] : json();
        if (leftCall != rightCall) {
            result.field = "call";
            result.first = left.contains("call") ? leftCall.dump() : "(missing)";
            result.second = right.contains("call") ? rightCall.dump() : "(missing)";
            continue;
        }
        // Fields in the order the first line has them, then those only the
        // second has.
        for (auto it = left.begin(); it != left.end() && result.field.empty(); ++it) {
            std::string path;
            if (!right.contains(it.key())) {
                result.field = it.key();
                result.first = it.value().dump();
                result.second = "(missing)";
            } else if (firstDifference(it.value(), right[it.key()], it.key(), &path, &result.first,
                                       &result.second)) {
                result.field = fieldName(left, path);
            }
        }
        for (auto it = right.begin(); it != right.end() && result.field.empty(); ++it) {
            if (!left.contains(it.key())) {
                result.field = it.key();
                result.first = "(missing)";
                result.second = it.value().dump();
            }
        }
    }
    return result;
}

} // namespace inspect
