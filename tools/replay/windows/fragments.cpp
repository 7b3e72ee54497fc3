// Windows: the inspector replays on the real Direct3D 9 device, which gives
// no fragments. The replay asks for them only where the build has the
// fragment paths (standin::raster::kFragmentPaths, off in this build); a
// sink is refused here with one line, and clearing one has nothing to do.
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

} // namespace standin
