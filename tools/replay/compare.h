// anemometer-inspect compare: how two replays of the same frame differ draw
// by draw, from the pictures after each draw that `steps` wrote, one folder
// for each replay (made on two machines or by two builds, say). For each draw the count of pixels
// that differ after it, the first draw after which the pictures differ, and, asked for, a picture
// of one draw's difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace inspect {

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

// The report, in words or as JSON (one object, indented by one space), each
// ending in a newline.
std::string stepsDifferenceText(const StepFolder& first, const StepFolder& second,
                                const StepsDifference& difference);
std::string stepsDifferenceJson(const StepFolder& first, const StepFolder& second,
                                const StepsDifference& difference);

// The command `compare FOLDER_A FOLDER_B [--draw N --out D.png] [--json]`,
// its command line read by the tool (`folders` its arguments, `drawText`
// and `out` empty when not given; `out` already checked as an output).
// Returns the exit code: 0 the pictures are the same, 1 they differ, 2 bad
// arguments, folders or output (one line on stderr, no file written), 128 +
// the signal when interrupted.
int compareCommand(const std::vector<std::string>& folders, const std::string& drawText,
                   const std::string& out, bool asJson);

} // namespace inspect
