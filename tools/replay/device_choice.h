// Which Direct3D 9 device anemometer-inspect replays on: the stand-in's
// software device (the Linux build's, its default) or the real Direct3D 9
// (the Windows build's, its default). A build has one of them: the other is
// refused with one line. On the real device the replay has no fragments
// (standin::raster::kFragmentPaths is false in that build): steps show no
// written pixels, a pixel's history is told draw by draw (realDevicePixel),
// and what needs fragments is refused.
#pragma once

#include "tools/replay/replay.h"

#include <string>
#include <vector>

namespace inspect {

// Takes "--device NAME" out of the arguments after the command. -1 when
// absent or naming this build's device, else the exit code (2, with one
// line on stderr).
int takeDeviceOption(std::vector<std::string>* args);

// -1 when this build's device can do `command` (with --highlight, --wire
// and --json as asked), else the exit code (2, with one line on stderr).
int checkDeviceCanDo(const std::string& command, bool highlight, bool wire, bool json);

// pixel X, Y on a device without fragments: the trace replayed with the
// back buffer read back after each draw; prints each draw after which the
// pixel changed, with its colour before and after, and one line on what
// this cannot tell. 0 when printed; -1 with *error (empty when the
// replayer stopped it) when the device could not replay or be read.
int realDevicePixel(const Replayer& replayer, const Trace& trace, int x, int y, bool asJson,
                    std::string* error);

} // namespace inspect
