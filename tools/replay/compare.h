// anemometer-inspect compare: how two replays of the same frame differ draw
// by draw: one trace replayed on Direct3D 9 and on the stand-in's device in
// one process (a build with both: Windows), or the pictures after each draw
// that `steps` wrote, one folder for each replay (made on two machines or by
// two builds, say). For each draw the count of pixels that differ after it,
// the first draw after which the pictures differ, and, asked for, a picture
// of one draw's difference.
#pragma once

#include "tools/capture/image.h"
#include "tools/replay/replay.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace inspect {

// A back buffer as an RGB image (its X byte dropped).
Image toImage(const Picture& picture);

// A folder of `steps` pictures: each PNG whose name holds one number, the
// draw it shows (draw000.png, draw-7.png); every draw from 0 on once.
struct StepFolder {
    std::string folder;
    std::vector<std::string> pictures; // by draw
};

// Lists a folder's step pictures. False with one line in *error when the
// folder cannot be read, holds none, or misses or repeats a draw.
bool listStepFolder(const std::string& folder, StepFolder* steps, std::string* error);

struct StepsDifference {
    int width = 0;
    int height = 0;
    std::vector<uint64_t> differing; // by draw: pixels that differ after it
    // The first draw after which the pictures differ; differing.size() when
    // none does.
    size_t firstDiffering = 0;
};

// Compares the two folders' pictures draw by draw (every channel exactly),
// stopping early once an interrupt came (tools/cli/interrupt.h).
// False with one line in *error when the folders hold different numbers of
// draws, a picture cannot be read, or two pictures differ in size.
bool compareStepFolders(const StepFolder& first, const StepFolder& second,
                        StepsDifference* difference, std::string* error);

// The trace replayed on `first` and `second` side by side, compared after
// each draw (the colour channels exactly, as compareImages does; the X byte
// is not a colour). With
// `pictureDraw` given, *picture is that draw's difference as
// compareImages draws it. False with one line in *error when a device
// cannot replay the trace (*error "interrupted" on a signal), or
// `pictureDraw` is not a draw of the trace.
bool compareReplays(const Replayer& first, const Replayer& second, const Trace& trace,
                    const size_t* pictureDraw, StepsDifference* difference, Image* picture,
                    std::string* error);

// The report on the replays `first` and `second` (folder or device names),
// in words or as JSON (one object, indented by one space), each ending in a
// newline.
std::string stepsDifferenceText(const std::string& first, const std::string& second,
                                const StepsDifference& difference);
std::string stepsDifferenceJson(const std::string& first, const std::string& second,
                                const StepsDifference& difference);

// --draw N of compare: the draw's number into *draw. False with one line
// in *error when it is not one.
bool parseCompareDraw(const std::string& drawText, size_t* draw, std::string* error);

// The command `compare FOLDER_A FOLDER_B [--draw N --out D.png] [--json]`,
// its command line read by the tool (`folders` its arguments, `drawText`
// and `out` empty when not given; `out` already checked as an output).
// Returns the exit code: 0 the pictures are the same, 1 they differ, 2 bad
// arguments, folders or output (one line on stderr, no file written), 128 +
// the signal when interrupted.
int compareCommand(const std::vector<std::string>& folders, const std::string& drawText,
                   const std::string& out, bool asJson);

} // namespace inspect
