// The replay's host in a process of its own (the tool and the tests): a
// window for the device, never shown, and the back buffer read as the
// program reads it (tools/harness/).
#pragma once

#include "tools/replay/replay.h"

namespace inspect {

// A hidden window of a class of its own; null when none can be made. Call
// harness::useHeadless first to need no display.
HWND createReplayWindow();

// A Replayer for `window` reading back through harness::readBackBuffer.
Replayer hostReplayer(HWND window);

} // namespace inspect
