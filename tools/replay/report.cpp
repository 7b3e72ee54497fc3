#include "tools/replay/report.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace inspect {

std::string hexWord(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

namespace {

std::string hex(uint32_t value) {
    return hexWord(value);
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

// The render states the device knows, with the names of their values where
// they are named ones.
struct StateName {
    DWORD state;
    const char* name;
    const char* const* values; // indexed by value; null for numbers or TRUE/FALSE
    size_t valueCount;
    bool boolean;
};

const char* const kZValues[] = {"FALSE", "TRUE", "USEW"};
const char* const kFillValues[] = {nullptr, "POINT", "WIREFRAME", "SOLID"};
const char* const kShadeValues[] = {nullptr, "FLAT", "GOURAUD", "PHONG"};
const char* const kCullValues[] = {nullptr, "NONE", "CW", "CCW"};
const char* const kCompareValues[] = {nullptr,   "NEVER",    "LESS",         "EQUAL", "LESSEQUAL",
                                      "GREATER", "NOTEQUAL", "GREATEREQUAL", "ALWAYS"};
const char* const kBlendValues[] = {nullptr,        "ZERO",      "ONE",          "SRCCOLOR",
                                    "INVSRCCOLOR",  "SRCALPHA",  "INVSRCALPHA",  "DESTALPHA",
                                    "INVDESTALPHA", "DESTCOLOR", "INVDESTCOLOR", "SRCALPHASAT"};
const char* const kMaterialValues[] = {"MATERIAL", "COLOR1", "COLOR2"};

const StateName kStates[] = {
    {D3DRS_ZENABLE, "ZENABLE", kZValues, 3, false},
    {D3DRS_FILLMODE, "FILLMODE", kFillValues, 4, false},
    {D3DRS_SHADEMODE, "SHADEMODE", kShadeValues, 4, false},
    {D3DRS_ZWRITEENABLE, "ZWRITEENABLE", nullptr, 0, true},
    {D3DRS_ALPHATESTENABLE, "ALPHATESTENABLE", nullptr, 0, true},
    {D3DRS_LASTPIXEL, "LASTPIXEL", nullptr, 0, true},
    {D3DRS_SRCBLEND, "SRCBLEND", kBlendValues, 12, false},
    {D3DRS_DESTBLEND, "DESTBLEND", kBlendValues, 12, false},
    {D3DRS_CULLMODE, "CULLMODE", kCullValues, 4, false},
    {D3DRS_ZFUNC, "ZFUNC", kCompareValues, 9, false},
    {D3DRS_ALPHABLENDENABLE, "ALPHABLENDENABLE", nullptr, 0, true},
    {D3DRS_DITHERENABLE, "DITHERENABLE", nullptr, 0, true},
    {D3DRS_FOGENABLE, "FOGENABLE", nullptr, 0, true},
    {D3DRS_STENCILENABLE, "STENCILENABLE", nullptr, 0, true},
    {D3DRS_CLIPPING, "CLIPPING", nullptr, 0, true},
    {D3DRS_LIGHTING, "LIGHTING", nullptr, 0, true},
    {D3DRS_AMBIENT, "AMBIENT", nullptr, 0, false},
    {D3DRS_COLORVERTEX, "COLORVERTEX", nullptr, 0, true},
    {D3DRS_NORMALIZENORMALS, "NORMALIZENORMALS", nullptr, 0, true},
    {D3DRS_DIFFUSEMATERIALSOURCE, "DIFFUSEMATERIALSOURCE", kMaterialValues, 3, false},
    {D3DRS_MULTISAMPLEANTIALIAS, "MULTISAMPLEANTIALIAS", nullptr, 0, true},
    {D3DRS_COLORWRITEENABLE, "COLORWRITEENABLE", nullptr, 0, false},
    {D3DRS_SCISSORTESTENABLE, "SCISSORTESTENABLE", nullptr, 0, true},
    {D3DRS_ANTIALIASEDLINEENABLE, "ANTIALIASEDLINEENABLE", nullptr, 0, true},
};

const StateName* findState(double state) {
    for (const StateName& s : kStates) {
        if ((double)s.state == state) {
            return &s;
        }
    }
    return nullptr;
}

std::string valueOf(const StateName& s, double value) {
    if (s.boolean && (value == 0 || value == 1)) {
        return value == 1 ? "TRUE" : "FALSE";
    }
    if (s.values != nullptr && value >= 0 && value < (double)s.valueCount &&
        s.values[(size_t)value] != nullptr) {
        return s.values[(size_t)value];
    }
    return number(value);
}

std::string renderState(double state, double value) {
    const StateName* s = findState(state);
    if (s == nullptr) {
        return "state " + number(state) + " = " + number(value);
    }
    return std::string(s->name) + " " + valueOf(*s, value);
}

std::string transform(double state) {
    if (state == D3DTS_WORLD) {
        return "WORLD";
    }
    if (state == D3DTS_VIEW) {
        return "VIEW";
    }
    if (state == D3DTS_PROJECTION) {
        return "PROJECTION";
    }
    return "transform " + number(state);
}

} // namespace

std::vector<DWORD> namedRenderStates() {
    std::vector<DWORD> states;
    for (const StateName& s : kStates) {
        states.push_back(s.state);
    }
    return states;
}

std::string renderStateName(DWORD state) {
    const StateName* s = findState(state);
    return s != nullptr ? s->name : "state " + number(state);
}

std::string renderStateValue(DWORD state, DWORD value) {
    const StateName* s = findState(state);
    return s != nullptr ? valueOf(*s, value) : number(value);
}

std::string vertexFormat(double fvf) {
    const uint32_t bits = (uint32_t)fvf;
    std::string text;
    uint32_t rest = bits;
    if (bits & D3DFVF_XYZ) {
        text = "XYZ";
        rest &= ~(uint32_t)D3DFVF_XYZ;
    }
    if (bits & D3DFVF_DIFFUSE) {
        text += text.empty() ? "DIFFUSE" : " | DIFFUSE";
        rest &= ~(uint32_t)D3DFVF_DIFFUSE;
    }
    if (rest != 0 || text.empty()) {
        text += (text.empty() ? "" : " | ") + hex(rest);
    }
    return text;
}

namespace {

std::string primitives(double type, double count) {
    const char* shape = type == D3DPT_TRIANGLELIST    ? "triangle list"
                        : type == D3DPT_TRIANGLESTRIP ? "triangle strip"
                        : type == D3DPT_TRIANGLEFAN   ? "triangle fan"
                                                      : nullptr;
    const std::string n = number(count);
    if (shape == nullptr) {
        return "primitive type " + number(type) + ", " + n + " primitives";
    }
    return std::string(shape) + ", " + n + (count == 1 ? " triangle" : " triangles");
}

} // namespace

std::string pixelHistoryJson(const PixelHistory& history) {
    nlohmann::json out;
    out["x"] = history.x;
    out["y"] = history.y;
    out["initial"] = hex(history.initial);
    out["events"] = nlohmann::json::array();
    for (const PixelEvent& e : history.events) {
        nlohmann::json event;
        event["call"] = e.call;
        event["line"] = e.line;
        if (e.clear) {
            event["kind"] = "clear";
        } else {
            event["kind"] = "fragment";
            event["draw"] = e.draw;
            event["primitive"] = e.primitive;
            event["depth"] = e.fragment.depth;
            event["depthTest"] = e.fragment.depthTested;
            event["storedDepth"] = e.fragment.storedDepth;
            event["passed"] = e.fragment.passed;
            event["color"] = hex(e.fragment.color);
        }
        event["before"] = hex(e.fragment.before);
        event["after"] = hex(e.fragment.after);
        out["events"].push_back(event);
    }
    out["final"] = hex(history.final);
    return out.dump(1) + "\n";
}

std::string pixelOutside(const Trace& trace, const std::string& x, const std::string& y) {
    return trace.file + ": pixel " + x + ", " + y + " is outside the back buffer (0 to " +
           std::to_string(trace.state.width - 1) + ", 0 to " +
           std::to_string(trace.state.height - 1) + ")";
}

Picture highlightedPicture(const Step& step) {
    Picture picture = step.picture;
    for (size_t i = 0; i < picture.argb.size(); i++) {
        uint32_t r = (picture.argb[i] >> 16) & 0xFF;
        uint32_t g = (picture.argb[i] >> 8) & 0xFF;
        uint32_t b = picture.argb[i] & 0xFF;
        if (i < step.written.size() && step.written[i]) {
            r = (r + 255) / 2;
            g = (g + 255) / 2;
            b = b / 2;
        } else {
            r /= 3;
            g /= 3;
            b /= 3;
        }
        picture.argb[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
    return picture;
}

std::string describeCall(const Call& call) {
    const std::vector<double>& a = call.args;
    const std::string& name = call.name;
    if (name == "SetRenderState") {
        return name + " " + renderState(a[0], a[1]);
    }
    if (name == "SetTransform") {
        return name + " " + transform(a[0]) + (call.hasMatrix ? "" : ", no matrix");
    }
    if (name == "SetFVF") {
        return name + " " + vertexFormat(a[0]);
    }
    if (name == "CreateVertexBuffer") {
        return name + " " + number(a[0]) + " bytes, " + vertexFormat(a[2]);
    }
    if (name == "SetStreamSource") {
        if (a[1] == 0) {
            return name + " " + number(a[0]) + ", no buffer";
        }
        return name + " " + number(a[0]) + ", a buffer from byte " + number(a[2]) + ", stride " +
               number(a[3]);
    }
    if (name == "Clear") {
        const DWORD flags = (DWORD)a[2];
        std::string text = name;
        if (flags & D3DCLEAR_TARGET) {
            text += " target to " + hex((uint32_t)a[3]);
        }
        if (flags & D3DCLEAR_ZBUFFER) {
            text += std::string(flags & D3DCLEAR_TARGET ? "," : "") + " depth to " + number(a[4]);
        }
        return text;
    }
    if (name == "DrawPrimitive") {
        std::string text = name + " " + primitives(a[0], a[2]);
        if (a[1] != 0) {
            text += ", from vertex " + number(a[1]);
        }
        return text;
    }
    if (name == "BeginEvent") {
        return name + " \"" + call.text + "\"";
    }
    return name;
}

std::vector<DrawReport> reportDraws(const Trace& trace) {
    std::vector<DrawReport> draws;
    // The open events: each its name and the draws made in it so far.
    struct Open {
        std::string name;
        std::vector<size_t> reports; // the draws whose label waits for its piece
    };
    std::vector<Open> open;
    std::vector<size_t> since;
    // An event's draws get their piece numbers when it ends (a lone draw
    // needs none); events still open at the end of the trace end there.
    auto close = [&](Open& event) {
        for (size_t k = 0; event.reports.size() > 1 && k < event.reports.size(); k++) {
            draws[event.reports[k]].label += ", piece " + std::to_string(k + 1);
        }
    };
    for (size_t i = 0; i < trace.calls.size(); i++) {
        const Call& call = trace.calls[i];
        if (call.name == "BeginEvent") {
            open.push_back({call.text, {}});
        } else if (call.name == "EndEvent" && !open.empty()) {
            close(open.back());
            open.pop_back();
        }
        if (call.name != "DrawPrimitive") {
            since.push_back(i);
            continue;
        }
        DrawReport report;
        report.draw = draws.size();
        report.call = i;
        report.line = call.line;
        report.calls = std::move(since);
        since.clear();
        for (const Open& event : open) {
            report.label += (report.label.empty() ? "" : ", ") + event.name;
        }
        if (!open.empty()) {
            open.back().reports.push_back(report.draw);
        }
        draws.push_back(std::move(report));
    }
    while (!open.empty()) {
        close(open.back());
        open.pop_back();
    }
    return draws;
}

} // namespace inspect
