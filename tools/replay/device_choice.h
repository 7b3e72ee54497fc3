// Which Direct3D 9 device anemometer-inspect replays on: the stand-in's
// software device (every build's; the Linux build's default) or the real
// Direct3D 9 (the Windows build's default, which has both). A device the
// build lacks is refused with one line. On the real device the replay has no
// fragments (inspect::showsPipeline): steps show no written pixels, a
// pixel's history is told draw by draw (realDevicePixel), and what needs
// fragments is refused.
#pragma once

#include "tools/replay/replay.h"

#include <string>
#include <vector>

namespace inspect {

// The device a replay runs on when none is named: Direct3D 9 where the
// build has it, else the stand-in's.
Device defaultDevice();

// Takes "--device NAME" out of the arguments after the command into
// *device (left as it is when absent). -1 when absent or naming a device of
// this build, else the exit code (2, with one line on stderr).
int takeDeviceOption(std::vector<std::string>* args, Device* device);

// -1 when `device` can do `command` (with --highlight, --wire and --json as
// asked), else the exit code (2, with one line on stderr).
int checkDeviceCanDo(const std::string& command, Device device, bool highlight, bool wire,
                     bool json);

// pixel X, Y on a device without fragments: the trace replayed with the
// back buffer read back after each draw; prints each draw after which the
// pixel changed, with its colour before and after, and one line on what
// this cannot tell. 0 when printed; -1 with *error (empty when the
// replayer stopped it) when the device could not replay or be read.
int realDevicePixel(const Replayer& replayer, const Trace& trace, int x, int y, bool asJson,
                    std::string* error);

} // namespace inspect
