// D3DPERF_BeginEvent and D3DPERF_EndEvent: the program's names for parts of
// its frame. They change nothing on any device; a recorder that is on keeps
// them as calls of the frame (BeginEvent with the name in UTF-8). While no
// recorder is on, a name costs one branch and is not converted.
#include "d3d9/d3d9.h"
#include "d3d9/recorder.h"
#include "diagnostics.h"
#include "win32/internal.h"

namespace {

// Parts open now (names nest across devices, as they belong to the program).
int openParts = 0;

} // namespace

int WINAPI D3DPERF_BeginEvent(D3DCOLOR color, LPCWSTR name) {
    if (standin::CallRecorder::anyOn()) {
        standin::CallRecorder::beginEvent(color,
                                          name != nullptr ? standin::win32::toUtf8(name) : "");
    }
    return openParts++;
}

int WINAPI D3DPERF_EndEvent(void) {
    if (openParts == 0) {
        standin::reportDiagnostic(standin::Diagnostic::D3D9_EVENT_NOT_BEGUN, "D3DPERF_EndEvent");
        return -1;
    }
    if (standin::CallRecorder::anyOn()) {
        standin::CallRecorder::endEvent();
    }
    return --openParts;
}
