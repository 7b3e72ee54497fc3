// Windows: a device object of our own over the real Direct3D 9 device, for
// anemometer-capture --trace. It forwards every call to the real device and
// keeps the calls the trace holds in the one call recorder
// (platform/d3d9/recorder.h), which writes them by the trace's schema as
// the stand-in device's recorder does. The program's own path never sees
// it: the capture tool puts it in `device`'s place only when asked for a
// trace, and recording stays off until the frame to trace.
#pragma once

#include "platform/platform.h"

namespace recording {

// A recording device over `real`, taking over the caller's reference to it
// (released with the recording device's last reference). The result is
// what the caller uses in its place.
IDirect3DDevice9* wrapDevice(IDirect3DDevice9* real);

} // namespace recording
