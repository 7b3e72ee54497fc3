// The trace reader: each line parsed as JSON (nlohmann-json) and checked
// against the schema shared with the recorder.
#include "tools/replay/trace.h"

#include "d3d9/standin.h"
#include "raster/raster.h"
#include "d3d9/trace_schema.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace inspect {

namespace {

using nlohmann::json;
using standin::trace::CallSchema;
using standin::trace::Field;
using standin::trace::FieldKind;

// Why a line is refused: the field and what is wrong with it.
struct Refusal {
    // May be empty when the whole line is at fault; the message then has no field part.
    std::string field;
    std::string why;
};

// A float as written: a number, or "nan", "inf", "-inf".
bool readFloat(const json& value, double* out) {
    // Integers are taken too, converted to double. On failure *out is left as it was.
    if (value.is_number()) {
        *out = value.get<double>();
        return true;
    }
    // JSON has no literal for these values, so they travel as strings; any other string is
    // refused.
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text == "nan") {
            *out = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (text == "inf" || text == "-inf") {
            *out = text == "inf" ? HUGE_VAL : -HUGE_VAL;
            return true;
        }
    }
    return false;
}

// A whole number in [0, 2^32).
bool readDword(const json& value, double* out) {
    double v = 0;
    // The is_number test comes first because readFloat also takes the strings "nan" and "inf". 3
    // and 3.0 pass; 3.5 and -1 do not. A double holds every 32-bit whole number exactly, so later
    // casts to DWORD lose nothing.
    if (!value.is_number() || !readFloat(value, &v) || v != std::floor(v) || v < 0 ||
        v > 4294967295.0) {
        return false;
    }
    *out = v;
    return true;
}

// Fills the matrix row by row: element 7 goes to m[1][3]. A bad element is reported by its index,
// as in "world[7]", and the elements before it have by then been written.
bool readMatrix(const json& value, D3DMATRIX* m, Refusal* refusal, const std::string& field) {
    if (!value.is_array() || value.size() != 16) {
        *refusal = {field, "not an array of 16 numbers"};
        return false;
    }
    for (int i = 0; i < 16; i++) {
        double v = 0;
        if (!readFloat(value[i], &v)) {
            *refusal = {field + "[" + std::to_string(i) + "]", "not a number"};
            return false;
        }
        m->m[i / 4][i % 4] = (float)v;
    }
    return true;
}

// Takes a string of exactly "0x" and eight hexadecimal digits in either case, or a plain whole
// number. "0xFF0000" is refused because it has only eight characters in all.
bool readColor(const json& value, uint32_t* color) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.size() != 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
            return false;
        }
        uint32_t c = 0;
        for (size_t i = 2; i < text.size(); i++) {
            const char h = text[i];
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return false;
            }
            // Eight digits of four bits fill the 32 bits exactly, so the sum cannot overflow;
            // "0x000000FF" gives 255.
            c = c * 16 + (uint32_t)digit;
        }
        *color = c;
        return true;
    }
    double v = 0;
    if (readDword(value, &v)) {
        *color = (uint32_t)v;
        return true;
    }
    return false;
}

// `total` runs over the whole trace, not one draw, so many modest draws meet the same limit as one
// huge draw.
bool readVertices(const json& value, std::vector<Vertex>* out, uint64_t* total, Refusal* refusal) {
    if (!value.is_array()) {
        *refusal = {"vertices", "not an array"};
        return false;
    }
    // Tested before the reserve below, so an oversized array is refused before memory is set aside
    // for it. A total exactly at the limit passes.
    if (*total + value.size() > kMaxTraceVertices) {
        *refusal = {"vertices",
                    "more than " + std::to_string(kMaxTraceVertices) + " vertices in the trace"};
        return false;
    }
    *total += value.size();
    out->reserve(value.size());
    for (size_t k = 0; k < value.size(); k++) {
        const json& v = value[k];
        const std::string at = "vertices[" + std::to_string(k) + "]";
        if (!v.is_array() || v.size() != 4) {
            *refusal = {at, "not [x, y, z, \"0xAARRGGBB\"]"};
            return false;
        }
        double xyz[3];
        for (int c = 0; c < 3; c++) {
            if (!readFloat(v[c], &xyz[c])) {
                *refusal = {at + "[" + std::to_string(c) + "]", "not a number"};
                return false;
            }
        }
        // The colour starts at 0 and is filled in by readColor just below.
        Vertex vertex{(float)xyz[0], (float)xyz[1], (float)xyz[2], 0};
        if (!readColor(v[3], &vertex.color)) {
            *refusal = {at + "[3]", "not a colour \"0xAARRGGBB\""};
            return false;
        }
        out->push_back(vertex);
    }
    return true;
}

// The name of element i of a call's "args".
std::string argName(const CallSchema& schema, size_t i) {
    return std::string("args[") + std::to_string(i) + "] (" + schema.args[i] + ")";
}

// Every schema field must already be known to be present: indexing a const JSON object with a
// missing key is undefined. parseTrace checks that first. Fields are taken in schema order, which
// matters for the rectangle below.
bool readState(const json& line, standin::RecordedState* state, Refusal* refusal) {
    for (int f = 0; f < standin::trace::kStateSchema.fieldCount; f++) {
        const Field& field = standin::trace::kStateSchema.fields[f];
        const json& value = line[field.name];
        const std::string name = field.name;
        double v = 0;
        // All numbers pass the whole-number check first, then each name adds its own limits. A
        // number whose name is not handled here would be checked but not stored.
        if (field.kind == FieldKind::kNumber) {
            if (!readDword(value, &v)) {
                *refusal = {name, "not a whole number from 0 to 4294967295"};
                return false;
            }
            if (name == "width" || name == "height") {
                // The lower bound keeps width - 1 and height - 1 meaningful for code that prints
                // the valid pixel range.
                if (v < 1 || v > standin::raster::kMaxTargetSide) {
                    *refusal = {name,
                                "not from 1 to " + std::to_string(standin::raster::kMaxTargetSide)};
                    return false;
                }
                (name == "width" ? state->width : state->height) = (UINT)v;
            } else if (name == "depth") {
                if (v > 1) {
                    *refusal = {name, "not 0 or 1"};
                    return false;
                }
                state->depth = v == 1;
            } else if (name == "fvf") {
                // 0: no SetFVF before the frame.
                if (v != 0 && !standin::acceptsFvf((DWORD)v)) {
                    char fvf[16];
                    std::snprintf(fvf, sizeof(fvf), "0x%lx", (unsigned long)v);
                    *refusal = {name, std::string(fvf) +
                                          " is not a vertex format the device takes (0, or 0x42: "
                                          "XYZ | DIFFUSE)"};
                    return false;
                }
                state->fvf = (DWORD)v;
            } else if (name == "stride") {
                state->stride = (UINT)v;
            }
        } else if (field.kind == FieldKind::kMatrix) {
            // Any matrix field not called "world" or "view" is stored as the projection, so a new
            // matrix in the schema needs its own case here.
            D3DMATRIX* m = name == "world"  ? &state->world
                           : name == "view" ? &state->view
                                            : &state->projection;
            if (!readMatrix(value, m, refusal, name)) {
                return false;
            }
        } else if (field.kind == FieldKind::kStatePairs) {
            if (!value.is_array()) {
                *refusal = {name, "not an array of [state, value] pairs"};
                return false;
            }
            for (size_t i = 0; i < value.size(); i++) {
                double s = 0;
                // `s` takes the state and `v` the value. Both are known to be 32-bit whole numbers
                // before the casts below.
                if (!value[i].is_array() || value[i].size() != 2 || !readDword(value[i][0], &s) ||
                    !readDword(value[i][1], &v)) {
                    *refusal = {name + "[" + std::to_string(i) + "]",
                                "not a pair of whole numbers [state, value]"};
                    return false;
                }
                if (!standin::acceptsRenderState((DWORD)s, (DWORD)v)) {
                    *refusal = {name + "[" + std::to_string(i) + "]",
                                "render state " + std::to_string((unsigned long)s) +
                                    " with value " + std::to_string((unsigned long)v) +
                                    " is not one the device takes"};
                    return false;
                }
                // Pairs are appended in the order of the line, and a repeated state is kept as a
                // further entry.
                state->renderStates.emplace_back((DWORD)s, (DWORD)v);
            }
        } else if (field.kind == FieldKind::kRect) {
            // The device draws to the whole back buffer.
            const json whole = {0, 0, state->width, state->height};
            // Compares with the width and height read earlier in this loop, so the schema must
            // list both before the rectangle. For a 640 by 480 back buffer only [0,0,640,480]
            // passes.
            if (value != whole) {
                *refusal = {name, "not the whole back buffer [0,0," + std::to_string(state->width) +
                                      "," + std::to_string(state->height) + "]"};
                return false;
            }
        }
    }
    return true;
}

// Expects `call` to have its name and the line to have "args"; parseTrace sees to both. Arguments
// are read first because the fields after them depend on their values: whether a matrix is due,
// and how many vertices.
bool readCall(const json& line, const CallSchema& schema, Call* call, uint64_t* totalVertices,
              Refusal* refusal) {
    const json& args = line["args"];
    // The exact count is what lets the code below, and describeCall, index the arguments by
    // position.
    if (!args.is_array() || args.size() != (size_t)schema.argCount) {
        *refusal = {"args", "not an array of " + std::to_string(schema.argCount) + " numbers"};
        return false;
    }
    for (size_t i = 0; i < args.size(); i++) {
        double v = 0;
        // Clear's depth is a float; every other argument a whole number.
        const bool isFloat = std::strcmp(schema.args[i], "z") == 0;
        if (!(isFloat ? readFloat(args[i], &v) : readDword(args[i], &v))) {
            *refusal = {argName(schema, i),
                        isFloat ? "not a number" : "not a whole number from 0 to 4294967295"};
            return false;
        }
        call->args.push_back(v);
    }
    const std::string& name = call->name;
    if (name == "Clear" && call->args[0] != 0) {
        *refusal = {argName(schema, 0), "rectangles are not kept in a trace: only 0 replays"};
        return false;
    }
    if (name == "Reset") {
        *refusal = {"call", "Reset cannot be replayed from a frame's trace"};
        return false;
    }
    for (int f = 0; f < schema.fieldCount; f++) {
        const Field& field = schema.fields[f];
        // Argument 1 says whether the call had a matrix. When it is 0 a matrix field on the line
        // is neither required nor read, and hasMatrix is not set.
        if (field.kind == FieldKind::kMatrix && call->args[1] != 0) {
            if (!line.contains(field.name)) {
                *refusal = {field.name, "missing (the matrix argument is 1)"};
                return false;
            }
            call->hasMatrix = true;
            if (!readMatrix(line[field.name], &call->matrix, refusal, field.name)) {
                return false;
            }
        }
        if (field.kind == FieldKind::kText) {
            if (!line.contains(field.name) || !line[field.name].is_string()) {
                *refusal = {field.name, "missing, or not a string"};
                return false;
            }
            call->text = line[field.name].get<std::string>();
        }
        if (field.kind == FieldKind::kVertices) {
            // Argument 2 is the primitive count. It is limited before the vertex count is worked
            // out or any vertex is read.
            if (call->args[2] > kMaxPrimitives) {
                *refusal = {argName(schema, 2),
                            "more than " + std::to_string(kMaxPrimitives) + " primitives"};
                return false;
            }
            const uint64_t needed = verticesOfDraw(call->args[0], call->args[2]);
            // Zero stands for either an unsupported primitive type or a count of 0, so one message
            // covers both.
            if (needed == 0) {
                *refusal = {argName(schema, 0),
                            "not a triangle list (4), strip (5) or fan (6) with a count above 0"};
                return false;
            }
            if (!line.contains(field.name)) {
                *refusal = {field.name, "missing"};
                return false;
            }
            if (!readVertices(line[field.name], &call->vertices, totalVertices, refusal)) {
                return false;
            }
            call->hasVertices = true;
            // The line must hold just what the draw reads: a strip of 40 triangles needs 42
            // vertices, a list of 40 needs 120. The start vertex, argument 1, plays no part in the
            // count.
            if (call->vertices.size() != needed) {
                *refusal = {field.name, "the draw reads " + std::to_string(needed) +
                                            " vertices, the line has " +
                                            std::to_string(call->vertices.size())};
                return false;
            }
        }
    }
    return true;
}

// Text from a trace made fit for a one-line message: control characters
// (a field's name may hold any) as \uXXXX.
std::string printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if ((unsigned char)c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", (unsigned)(unsigned char)c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string lineTooLong(const std::string& file, size_t line) {
    return file + ":" + std::to_string(line) + ": longer than " + std::to_string(kMaxLineBytes) +
           " bytes, the longest line a trace may have";
}

// A list uses three vertices for each triangle; a strip or fan uses one for each and two more to
// start. The sum is made in 64 bits, so three times a 32-bit count does not wrap. Any other type
// gives 0.
uint64_t verticesOfDraw(double type, double count) {
    // Written as a negated comparison so that NaN also gives 0, ahead of the cast to an integer.
    if (!(count >= 1)) {
        return 0;
    }
    const uint64_t n = (uint64_t)count;
    if (type == D3DPT_TRIANGLELIST) {
        return 3 * n;
    }
    if (type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN) {
        return n + 2;
    }
    return 0;
}

// Reads the text line by line and stops at the first fault, with *error naming file, line and
// field. The order is strict: one State line, then calls, then a single Present. State goes to
// trace->state and each other line to trace->calls. The trace is reset at the start and filled as
// lines pass, so after a false return it may be partly filled and should not be used.
bool parseTrace(const std::string& text, const std::string& file, Trace* trace, std::string* error,
                const std::function<bool()>& keepGoing) {
    *trace = Trace();
    trace->file = file;
    size_t lineNumber = 0;
    // 0 means no Present yet, which is unambiguous because lines are numbered from 1.
    size_t presentLine = 0;
    bool haveState = false;
    uint64_t totalVertices = 0;
    size_t draws = 0;
    // Always returns false, so a caller can report and leave in one statement. It reads lineNumber
    // by reference and therefore names the line being read at that moment.
    auto refuse = [&](const Refusal& refusal) {
        *error = file + ":" + std::to_string(lineNumber) + ": " +
                 printable((refusal.field.empty() ? "" : "field \"" + refusal.field + "\": ") +
                           refusal.why);
        return false;
    };
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line need not end in a newline.
        if (end == std::string::npos) {
            end = text.size();
        }
        // Blank lines are counted as well, so the number matches what an editor shows.
        ++lineNumber;
        // Asked once in 1024 lines to keep the cost low; a trace of fewer lines never asks.
        if (lineNumber % 1024 == 0 && keepGoing && !keepGoing()) {
            *error = "interrupted";
            return false;
        }
        // Measured before the line is copied or parsed, so an overlong line costs no more than the
        // search for its end.
        if (end - start > kMaxLineBytes) {
            *error = lineTooLong(file, lineNumber);
            return false;
        }
        const std::string lineText = text.substr(start, end - start);
        // Past the last line this exceeds the text's size, which ends the loop.
        start = end + 1;
        // The carriage return is in the set so that an empty line with a Windows ending counts as
        // blank.
        if (lineText.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        // With exceptions turned off, bad JSON comes back as a discarded value, which the next
        // test turns into a refusal.
        json line = json::parse(lineText, nullptr, false);
        if (line.is_discarded() || !line.is_object()) {
            return refuse({"", "not a JSON object"});
        }
        if (!line.contains("call") || !line["call"].is_string()) {
            return refuse({"call", "missing, or not a string"});
        }
        const std::string name = line["call"].get<std::string>();
        const CallSchema* schema = standin::trace::findCallSchema(name.c_str());
        if (schema == nullptr) {
            return refuse({"call", "unknown call \"" + name + "\""});
        }
        // Every field must be one the schema names.
        for (auto it = line.begin(); it != line.end(); ++it) {
            // "call" and "args" are accepted for every call; any other key must be in this call's
            // schema, so a misspelt field is reported instead of ignored.
            bool known = it.key() == "call" || it.key() == "args";
            for (int f = 0; f < schema->fieldCount && !known; f++) {
                known = it.key() == schema->fields[f].name;
            }
            if (!known) {
                return refuse({it.key(), "not a field of " + name});
            }
        }
        // Required on the State line too. For calls, readCall indexes "args" without looking for
        // it again.
        if (!line.contains("args")) {
            return refuse({"args", "missing"});
        }
        // Compared by address, so findCallSchema has to return the kStateSchema object itself, not
        // a copy of it.
        if (schema == &standin::trace::kStateSchema) {
            if (haveState) {
                return refuse({"call", "a second State line"});
            }
            // readState indexes each of these fields without a check of its own. A call's fields
            // are tested in readCall instead, since a matrix may rightly be absent.
            for (int f = 0; f < schema->fieldCount; f++) {
                if (!line.contains(schema->fields[f].name)) {
                    return refuse({schema->fields[f].name, "missing"});
                }
            }
            Refusal refusal;
            if (!readState(line, &trace->state, &refusal)) {
                return refuse(refusal);
            }
            haveState = true;
            // State is not a call: it stays out of trace->calls and does not shift their indices.
            continue;
        }
        if (!haveState) {
            return refuse({"call", "the trace must open with its State line"});
        }
        // Refuses a second Present as well, so in an accepted trace Present is the last entry of
        // calls.
        if (presentLine != 0) {
            return refuse(
                {"call", "after the frame's Present on line " + std::to_string(presentLine)});
        }
        Call call;
        call.line = lineNumber;
        call.name = name;
        Refusal refusal;
        if (!readCall(line, *schema, &call, &totalVertices, &refusal)) {
            return refuse(refusal);
        }
        if (name == "Present") {
            presentLine = lineNumber;
        }
        // The count rises only for DrawPrimitive, because && skips the increment for other names.
        // The draw that reaches the limit passes and the next one is refused.
        if (name == "DrawPrimitive" && ++draws > kMaxDraws) {
            return refuse({"call", "more than " + std::to_string(kMaxDraws) + " draws"});
        }
        trace->calls.push_back(std::move(call));
    }
    if (!haveState) {
        lineNumber = lineNumber == 0 ? 1 : lineNumber;
        return refuse({"call", "no State line: not a trace"});
    }
    // The error names the last line read, where the missing Present would have followed.
    if (presentLine == 0) {
        lineNumber = lineNumber == 0 ? 1 : lineNumber;
        return refuse({"", "the trace ends before the frame's Present: cut short"});
    }
    return true;
}

} // namespace inspect
