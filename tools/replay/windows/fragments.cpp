// Windows: the inspector replays on the real Direct3D 9 device, which gives
// no fragments and keeps no record of what its pipeline did with a draw's
// vertices and triangles. The replay asks for them only where the build has
// the fragment paths (standin::raster::kFragmentPaths, off in this build),
// and the commands that need them are refused first (device_choice.cpp); a
// sink is refused here with one line, and the rest have nothing to give.
#include "d3d9/recorder.h"
#include "d3d9/standin.h"

#include "tools/cli/console.h"

namespace standin {

bool setFragmentSink(IDirect3DDevice9*, raster::FragmentSink* sink) {
    if (sink != nullptr) {
        say("Direct3D 9 gives no fragments: this build cannot tell them");
        return false;
    }
    return true;
}

// No record of the device's own: nothing is recorded, nothing to clear.
void setRecording(IDirect3DDevice9*, bool) {}

const std::vector<RecordedCall>& recordedCalls(IDirect3DDevice9*) {
    static const std::vector<RecordedCall> kNone;
    return kNone;
}

void clearRecording(IDirect3DDevice9*) {}

std::vector<raster::ClipVertex> lastClipVertices(IDirect3DDevice9*) {
    return {};
}

} // namespace standin
