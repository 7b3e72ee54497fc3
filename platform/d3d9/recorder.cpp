// The call recorder: the list of the current frame's calls, the state the
// frame started from, and the frame's trace written after trace_schema.h.
#include "d3d9/recorder.h"

#include "d3d9/trace_schema.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace standin {

// Records the calls of a frame as names with numeric arguments and turns them into text, one JSON
// object per line. The state is captured just before a frame's first call is added, and a finished
// frame stays readable until the next call clears it. Recorders that are on form a linked list,
// through which event markers reach all of them. A trace on request goes through the globals here:
// one step of a recorder takes the request and starts recording, its next step writes the trace
// and calls the receiver if the request still stands.
bool frameTraceRequested = false;

namespace {

// The request not yet answered (requestFrameTrace): who gets the trace, and
// the request's number, so that a recorder answers only the request it took.
FrameTraceReady pendingReady = nullptr;
uint64_t requestNumber = 0;

} // namespace

// A second request before the first is answered replaces it: the earlier receiver is dropped
// without being called.
void requestFrameTrace(FrameTraceReady ready) {
    requestNumber++;
    pendingReady = ready;
    frameTraceRequested = true;
}

void cancelFrameTraceRequest() {
    // The new number also reaches a recorder already at work on the request: it finishes its
    // frame, finds the numbers different and discards the text.
    requestNumber++;
    pendingReady = nullptr;
    frameTraceRequested = false;
}

// Head of the list linked through nextOn_; a recorder is in it exactly while its on_ is true.
CallRecorder* CallRecorder::recordersOn_ = nullptr;

// Unlinks the recorder, so that the list keeps no pointer to a destroyed object.
CallRecorder::~CallRecorder() {
    setOn(false);
}

// Drops the recorded calls and the request mark even when the recorder is already in the wanted
// state. Only the linking depends on a change: inserting a recorder already at the head would make
// it its own successor, and walks of the list would not end.
void CallRecorder::setOn(bool on) {
    if (on != on_) {
        if (on) {
            nextOn_ = recordersOn_;
            recordersOn_ = this;
        } else {
            // Follows the links themselves, not the nodes, so removing the head needs no case of
            // its own. The loop has no end test because a recorder that is on is in the list.
            CallRecorder** link = &recordersOn_;
            while (*link != this) {
                link = &(*link)->nextOn_;
            }
            *link = nextOn_;
            nextOn_ = nullptr;
        }
    }
    on_ = on;
    requested_ = false;
    clear();
}

void CallRecorder::frameRequestStep() {
    if (requested_) {
        handOverRequestedFrame();
    } else {
        startRequestedFrame();
    }
}

void CallRecorder::startRequestedFrame() {
    setOn(true);
    // Must come after setOn, which resets it.
    requested_ = true;
    takenRequest_ = requestNumber;
    // Lowered once taken, so that finding it raised at the hand-over means a newer request.
    frameTraceRequested = false;
}

void CallRecorder::handOverRequestedFrame() {
    // The text is built first, since setOn(false) clears the calls.
    std::string text = trace();
    // Decided before a restart overwrites takenRequest_. If request 1 was taken and request 2 came
    // meanwhile, 1 != 2 and this frame is not delivered; after the restart the numbers would match
    // and the new receiver would get the old frame.
    const bool answers = takenRequest_ == requestNumber && pendingReady != nullptr;
    setOn(false);
    if (frameTraceRequested) {
        startRequestedFrame(); // asked again meanwhile: the next frame is the one
    }
    if (!answers) {
        return; // cancelled or replaced meanwhile
    }
    const FrameTraceReady ready = pendingReady;
    // Emptied before the call, so that a request made from inside the receiver is not wiped out
    // afterwards.
    pendingReady = nullptr;
    ready(text);
}

void CallRecorder::beginEvent(D3DCOLOR color, const std::string& name) {
    for (CallRecorder* recorder = recordersOn_; recorder != nullptr; recorder = recorder->nextOn_) {
        recorder->call("BeginEvent", std::tie(color), [] { return S_OK; });
        // The name is not among the numeric arguments; it is attached to the record just appended.
        recorder->calls_.back().text = name;
    }
}

void CallRecorder::endEvent() {
    for (CallRecorder* recorder = recordersOn_; recorder != nullptr; recorder = recorder->nextOn_) {
        recorder->call("EndEvent", std::tie(), [] { return S_OK; });
    }
}

void CallRecorder::clear() {
    calls_.clear();
    frameEnded_ = false;
}

// Has to run before the new call is added: the state is taken only while the list is empty.
// Without a state source the frame starts from a default RecordedState.
void CallRecorder::startFrameIfNeeded() {
    if (frameEnded_) {
        clear();
    }
    if (calls_.empty()) {
        frameStart_ = RecordedState();
        if (stateSource_) {
            stateSource_(&frameStart_);
        }
    }
}

RecordedCall& CallRecorder::add(const char* name, HRESULT result) {
    calls_.emplace_back();
    RecordedCall& call = calls_.back();
    call.name = name;
    // Kept on the record only; trace() does not write it.
    call.result = result;
    // A frame ends with Present.
    frameEnded_ = std::strcmp(name, "Present") == 0;
    return call;
}

void CallRecorder::addArgument(RecordedCall& call, const D3DMATRIX* matrix) {
    // A pointer is recorded as 1 or 0 for present or null, which keeps the argument count the same
    // either way. The matrix itself is copied, so the caller may change it afterwards.
    call.args.push_back(matrix != nullptr ? 1.0 : 0.0);
    if (matrix != nullptr) {
        call.hasMatrix = true;
        call.matrix = *matrix;
    }
}

void CallRecorder::addArgument(RecordedCall& call, D3DPRESENT_PARAMETERS* pp) {
    call.args.push_back(pp != nullptr ? 1.0 : 0.0);
    if (pp != nullptr) {
        call.hasPresentParameters = true;
        call.presentParameters = *pp;
    }
}

namespace {

// A number as JSON: integers exactly, other values so they read back to the
// same double; values that are not finite as strings.
void appendNumber(std::string* out, double value) {
    char text[40];
    // JSON has no literals for these values, and converting them to an integer below would be
    // undefined, so they are handled first.
    if (std::isnan(value)) {
        std::snprintf(text, sizeof(text), "\"nan\"");
    } else if (std::isinf(value)) {
        std::snprintf(text, sizeof(text), value > 0 ? "\"inf\"" : "\"-inf\"");
    } else if (value == (double)(int64_t)value && value > -9e15 && value < 9e15) {
        // Within this range, below 2^53, a double holds every integer exactly: 3.0 is written as
        // 3. Negative zero also lands here and loses its sign.
        std::snprintf(text, sizeof(text), "%" PRId64, (int64_t)value);
    } else {
        std::snprintf(text, sizeof(text), "%.17g", value);
    }
    *out += text;
}

// A float so that it reads back to the same float.
void appendFloat(std::string* out, float value) {
    if (!std::isfinite(value)) {
        appendNumber(out, (double)value);
        return;
    }
    char text[32];
    // Nine significant digits identify any float: 0.1f becomes 0.100000001, where the 17 digits of
    // appendNumber would only add length.
    std::snprintf(text, sizeof(text), "%.9g", (double)value);
    *out += text;
}

// A JSON string: quotes, backslashes and control characters escaped, the
// rest (UTF-8) as it is.
void appendString(std::string* out, const std::string& text) {
    *out += "\"";
    // Bytes of multi-byte UTF-8 characters can be negative as plain char; the cast to unsigned
    // keeps them from being taken for control characters.
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += c;
        } else if ((unsigned char)c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", (unsigned)(unsigned char)c);
            *out += escaped;
        } else {
            *out += c;
        }
    }
    *out += "\"";
}

void appendMatrix(std::string* out, const D3DMATRIX& m) {
    *out += "[";
    for (int i = 0; i < 16; i++) {
        if (i > 0) {
            *out += ",";
        }
        // Row by row: i = 6 is m[1][2].
        appendFloat(out, m.m[i / 4][i % 4]);
    }
    *out += "]";
}

void appendVertices(std::string* out, const RecordedDraw& draw) {
    *out += "[";
    // Each vertex is read as three floats and a 32-bit colour in its first 16 bytes; further bytes
    // of the stride are skipped. A stride of 0 means tightly packed 16-byte vertices.
    const size_t stride = draw.stride ? draw.stride : 16;
    // A vertex counts once its first 16 bytes are there: with stride 20, 36 bytes give two
    // vertices, 35 only one.
    for (size_t v = 0; v + 16 <= draw.vertexBytes.size(); v += stride) {
        float xyz[3];
        uint32_t color;
        std::memcpy(xyz, &draw.vertexBytes[v], sizeof(xyz));
        std::memcpy(&color, &draw.vertexBytes[v + 12], sizeof(color));
        *out += v == 0 ? "[" : ",[";
        for (int c = 0; c < 3; c++) {
            appendFloat(out, xyz[c]);
            *out += ",";
        }
        char colorText[16];
        std::snprintf(colorText, sizeof(colorText), "\"0x%08x\"]", color);
        *out += colorText;
    }
    *out += "]";
}

// The value of field `name` of the State line.
void appendStateField(std::string* out, const char* name, const RecordedState& state) {
    if (std::strcmp(name, "width") == 0) {
        appendNumber(out, state.width);
    } else if (std::strcmp(name, "height") == 0) {
        appendNumber(out, state.height);
    } else if (std::strcmp(name, "depth") == 0) {
        appendNumber(out, state.depth ? 1 : 0);
    } else if (std::strcmp(name, "viewport") == 0) {
        *out += "[0,0,";
        // The viewport is written as the whole width and height from the origin, not from a
        // recorded viewport.
        appendNumber(out, state.width);
        *out += ",";
        appendNumber(out, state.height);
        *out += "]";
    } else if (std::strcmp(name, "renderStates") == 0) {
        *out += "[";
        for (size_t i = 0; i < state.renderStates.size(); i++) {
            *out += i == 0 ? "[" : ",[";
            appendNumber(out, state.renderStates[i].first);
            *out += ",";
            appendNumber(out, state.renderStates[i].second);
            *out += "]";
        }
        *out += "]";
    } else if (std::strcmp(name, "world") == 0) {
        appendMatrix(out, state.world);
    } else if (std::strcmp(name, "view") == 0) {
        appendMatrix(out, state.view);
    } else if (std::strcmp(name, "projection") == 0) {
        appendMatrix(out, state.projection);
    } else if (std::strcmp(name, "fvf") == 0) {
        appendNumber(out, state.fvf);
    } else if (std::strcmp(name, "stride") == 0) {
        appendNumber(out, state.stride);
    } else {
        // A field added to the State schema needs a branch above, otherwise writing any non-empty
        // trace ends the program here.
        std::fprintf(stderr, "recorder: the State line has no field %s\n", name);
        std::abort();
    }
}

void appendLine(std::string* out, const trace::CallSchema& schema, const std::vector<double>& args,
                const std::function<bool(const trace::Field&)>& appendField) {
    *out += "{\"call\":\"";
    *out += schema.name;
    *out += "\",\"args\":[";
    for (size_t i = 0; i < args.size(); i++) {
        if (i > 0) {
            *out += ",";
        }
        appendNumber(out, args[i]);
    }
    *out += "]";
    for (int f = 0; f < schema.fieldCount; f++) {
        const trace::Field& field = schema.fields[f];
        // The comma and the name go out before it is known whether the call has a value; cutting
        // back to this mark removes both, leaving valid JSON.
        const size_t mark = out->size();
        *out += ",\"";
        *out += field.name;
        *out += "\":";
        if (!appendField(field)) {
            out->resize(mark); // not there for this call
        }
    }
    *out += "}\n";
}

} // namespace

std::string CallRecorder::trace() const {
    std::string out;
    if (calls_.empty()) {
        return out;
    }
    appendLine(&out, trace::kStateSchema, {}, [&](const trace::Field& field) {
        appendStateField(&out, field.name, frameStart_);
        return true;
    });
    for (const RecordedCall& call : calls_) {
        const trace::CallSchema* schema = trace::findCallSchema(call.name.c_str());
        // The arguments are bare numbers, so their count is the only thing checked against the
        // schema. A recorded call and its schema entry have to change together.
        if (schema == nullptr || schema->argCount != (int)call.args.size()) {
            std::fprintf(stderr, "recorder: %s is not in the trace's schema\n", call.name.c_str());
            std::abort();
        }
        appendLine(&out, *schema, call.args, [&](const trace::Field& field) {
            // For a null matrix the field is left out, and the 0 among the arguments tells why.
            if (field.kind == trace::FieldKind::kMatrix && call.hasMatrix) {
                appendMatrix(&out, call.matrix);
                return true;
            }
            if (field.kind == trace::FieldKind::kVertices && call.isDraw) {
                appendVertices(&out, call.draw);
                return true;
            }
            // Written even when empty, unlike the matrix and the vertices.
            if (field.kind == trace::FieldKind::kText) {
                appendString(&out, call.text);
                return true;
            }
            return false;
        });
    }
    return out;
}

} // namespace standin
