// Stand-in only: the one channel through which every part of the stand-in
// (Win32, Direct3D 9, D3DX 9) says what it refuses or cannot do.
//
// Each diagnostic is a named code from the table below, with a fixed text;
// a report adds where it happened (the function or method) and, where it
// helps, a detail (a value, a reason from SDL). Reports go to one sink:
//   - by default one line on stderr, "where: text" or "where: text: detail";
//     STANDIN_DIAGNOSTICS=off in the environment silences it;
//   - tests and fuzzers install their own sink (setDiagnosticSink) and assert
//     codes, not wording.
// A report never changes what the call returns: the caller still fails with
// its error code.
#pragma once

#include <cstddef>

namespace standin {

// X(NAME, channel, "text"). Grouped by channel; names start with the
// channel's. Add a code where a new refusal is added, and nowhere else.
#define STANDIN_DIAGNOSTIC_TABLE(X)                                                                \
    /* ---- win32 ---- */                                                                          \
    /* ---- d3d9 ---- */                                                                           \
    X(D3D9_SDK_VERSION, d3d9, "only SDK version 32 (D3D_SDK_VERSION) is implemented")              \
    X(WIN32_BROWSER_SHOW_STATE, win32, "a page cannot be minimised or maximised")               \
    /* ---- d3dx9 ---- */

// The parts of the stand-in that report.
enum class DiagnosticChannel { win32, d3d9, d3dx9 };

enum class Diagnostic : int {
#define STANDIN_DIAGNOSTIC_ENUM(name, channel, text) name,
    STANDIN_DIAGNOSTIC_TABLE(STANDIN_DIAGNOSTIC_ENUM)
#undef STANDIN_DIAGNOSTIC_ENUM
};

// The number of codes in the table.
extern const size_t kDiagnosticCount;

// The code's name as written in the table ("D3D9_DRAW_PAST_BUFFER"), its
// fixed text and its channel.
const char* diagnosticName(Diagnostic code);
const char* diagnosticText(Diagnostic code);
DiagnosticChannel diagnosticChannel(Diagnostic code);
// The channel's name ("win32", "d3d9", "d3dx9").
const char* channelName(DiagnosticChannel channel);

// One report as a sink receives it; the strings live for the call only.
struct DiagnosticReport {
    Diagnostic code;
    const char* where;  // the function or method, e.g. "IDirect3DDevice9::Clear"
    const char* text;   // diagnosticText(code)
    const char* detail; // "" when there is none
};

// Reports `code` at `where`. detailFormat (printf-style, may be null) adds
// values to the fixed text; the whole detail is cut at 480 bytes.
void reportDiagnostic(Diagnostic code, const char* where, const char* detailFormat = nullptr, ...)
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Receives every report instead of the default sink. Null restores the
// default. Returns the sink it replaces (null for the default). Meant to be
// set while nothing reports on another thread (tests, fuzzers).
using DiagnosticSink = void (*)(const DiagnosticReport& report, void* context);
struct DiagnosticSinkSlot {
    DiagnosticSink sink = nullptr;
    void* context = nullptr;
};
DiagnosticSinkSlot setDiagnosticSink(DiagnosticSink sink, void* context);

// The default sink's line for a report, without the newline: what stderr
// shows. Exposed for the tests of its format.
size_t formatDiagnostic(const DiagnosticReport& report, char* out, size_t size);

} // namespace standin
