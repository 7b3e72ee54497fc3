/*
 * Settles which Direct3D 9 device a replay runs on, turns away commands that device cannot serve,
 * and follows one pixel through a frame where only whole pictures can be read back. The option and
 * capability checks share one convention: -1 means carry on, and 2 is an exit code whose message
 * has already been said. The pixel history needs no fragments: it samples the picture after each
 * draw, replays shortened copies of the trace for the moments in between, and prints only once its
 * samples have been read.
 */
#include "tools/replay/device_choice.h"

#include "tools/cli/console.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace inspect {

namespace {

int refuse(const std::string& message) {
    setToolName("anemometer-inspect");
    say(message);
    return 2;
}

// Leading zeros are kept, so 255 becomes 0x000000FF. The text takes 11 bytes with its terminator,
// which fits the 16.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

} // namespace

Device defaultDevice() {
    return buildHasDevice(Device::direct3d9) ? Device::direct3d9 : Device::standin;
}

// Handles the first --device it finds, cuts it out and calls itself on what is left. For steps
// --device standin --device direct3d9, the first pass stores standin, the second overwrites it
// with direct3d9, and the third finds nothing and returns -1. A refusal on a later pass leaves
// *device as the earlier pass set it.
int takeDeviceOption(std::vector<std::string>* args, Device* device) {
    for (size_t i = 0; i < args->size(); i++) {
        if ((*args)[i] != "--device") {
            continue;
        }
        // Must come before the name is read, since args[i + 1] does not exist when the option is
        // the last word.
        if (i + 1 >= args->size()) {
            return refuse("--device needs a name: standin or direct3d9");
        }
        const std::string name = (*args)[i + 1];
        if (name != "standin" && name != "direct3d9") {
            return refuse("--device " + name + ": not a device (standin or direct3d9)");
        }
        const Device named = name == "standin" ? Device::standin : Device::direct3d9;
        if (!buildHasDevice(named)) {
            return refuse("--device direct3d9: this build replays on the stand-in device only; "
                          "the Windows build's inspector replays on Direct3D 9 itself");
        }
        // Tested after the name, so a misspelt device is reported as such even for compare.
        if (i > 0 && (*args)[0] == "compare") {
            return refuse("--device: compare replays on both devices (or reads two folders)");
        }
        *device = named;
        // Both words go, so the remaining arguments read as if the option had never been given.
        args->erase(args->begin() + (std::ptrdiff_t)i, args->begin() + (std::ptrdiff_t)i + 2);
        return takeDeviceOption(args, device); // given twice: the last one holds
    }
    return -1;
}

int checkDeviceCanDo(const std::string& command, Device device, bool highlight, bool wire,
                     bool json) {
    // A device that shows its pipeline passes here for every command, so the refusals below
    // concern only one that does not.
    if (showsPipeline(device)) {
        return -1;
    }
    // Every build has the stand-in's device, which shows them.
    const std::string where = "; --device standin shows it on the stand-in";
    if (command == "overdraw") {
        return refuse("overdraw counts the fragments of every draw, which Direct3D 9 does not "
                      "show" +
                      where);
    }
    if (command == "steps" && highlight) {
        return refuse("steps --highlight shows the pixels each draw wrote, which Direct3D 9 does "
                      "not show" +
                      where);
    }
    // A draw's vertices, triangles and counts are the stand-in pipeline's
    // own decisions (its transform, clipping and culling, its fragments).
    if (command == "state" || command == "vertices" || command == "triangles" ||
        (command == "steps" && (wire || json))) {
        // With both --wire and --json asked for, the message names --wire alone.
        const std::string what =
            command == "steps" ? std::string("steps ") + (wire ? "--wire" : "--json") : command;
        return refuse(what +
                      " tells what the stand-in's pipeline did with each vertex and "
                      "triangle, which Direct3D 9 does not show" +
                      where);
    }
    return -1;
}

int realDevicePixel(const Replayer& replayer, const Trace& trace, int x, int y, bool asJson,
                    std::string* error) {
    // Pictures are stored row by row: on a 640 wide target, pixel 3, 2 is element 1283. The caller
    // must pass x and y inside the target, as nothing here checks them.
    const size_t at = (size_t)y * trace.state.width + (size_t)x;
    // The pixel once the calls before call `end` are replayed.
    auto pixelBefore = [&](size_t end, uint32_t* value) {
        // The shortened trace keeps the file and starting state and takes calls 0 to end - 1, so
        // an end of 0 gives the picture before the frame's first call. Each use costs a whole
        // replay, which is why the loop below asks for one only when it has to.
        Trace cut{trace.file, trace.state, {}};
        cut.calls.assign(trace.calls.begin(), trace.calls.begin() + (std::ptrdiff_t)end);
        Picture picture;
        if (!replayFrame(replayer, cut, &picture, error)) {
            return false;
        }
        *value = picture.argb[at] | 0xFF000000u;
        return true;
    };
    struct Change {
        size_t draw, call, line;
        uint32_t before, after;
    };
    std::vector<Change> changes;
    uint32_t initial = 0, after = 0, final = 0;
    // Every read is chained with &&, so once one has returned false the later replays are skipped
    // and nothing is printed.
    bool read = pixelBefore(0, &initial);
    size_t previousCall = 0; // the call after the last draw replayed
    read = read && replaySteps(
                       replayer, trace,
                       [&](const Step& step) {
                           // Before this draw: after the last one, unless
                           // a clear of the colour came in between.
                           bool cleared = step.draw == 0;
                           // Looks only at the calls between the previous draw and this one.
                           // Argument 2 of Clear holds its flags, and a clear of depth or stencil
                           // alone cannot change the colour, so it does not force another replay.
                           for (size_t c = previousCall; c < step.call; c++) {
                               cleared |= trace.calls[c].name == "Clear" &&
                                          ((DWORD)trace.calls[c].args[2] & D3DCLEAR_TARGET) != 0;
                           }
                           // Draw 0 has no earlier draw to inherit from, so it counts as cleared
                           // and reads its own value. Later on, a pixel cleared to black and then
                           // missed by the draw has black both before and after, so the clear is
                           // not blamed on the draw.
                           uint32_t before = after;
                           if (cleared && !pixelBefore(step.call, &before)) {
                               return false;
                           }
                           after = step.picture.argb[at] | 0xFF000000u;
                           if (after != before) {
                               changes.push_back({step.draw, step.call, step.line, before, after});
                           }
                           previousCall = step.call + 1;
                           return true;
                       },
                       error);
    // Replays the whole trace, since a clear after the last draw would not show in that draw's
    // picture.
    read = read && pixelBefore(trace.calls.size(), &final);
    if (!read) {
        return -1;
    }
    const char kCannotTell[] =
        "Direct3D 9 shows the pixel only between draws: not the fragments of a draw, their "
        "depth or the depth test, nor a draw that left the pixel as it was";
    if (asJson) {
        nlohmann::json out;
        out["x"] = x;
        out["y"] = y;
        out["device"] = "direct3d9";
        out["initial"] = hex(initial);
        out["draws"] = nlohmann::json::array();
        for (const Change& c : changes) {
            out["draws"].push_back({{"draw", c.draw},
                                    {"call", c.call},
                                    {"line", c.line},
                                    {"before", hex(c.before)},
                                    {"after", hex(c.after)}});
        }
        out["final"] = hex(final);
        out["cannotTell"] = kCannotTell;
        std::fputs((out.dump(1) + "\n").c_str(), stdout);
        return 0;
    }
    std::printf("pixel %d, %d of %s, on Direct3D 9 draw by draw\n", x, y, trace.file.c_str());
    std::printf("  before the frame: %s\n", hex(initial).c_str());
    for (const Change& c : changes) {
        std::printf("  line %zu, call %zu: draw %zu  %s -> %s\n", c.line, c.call, c.draw,
                    hex(c.before).c_str(), hex(c.after).c_str());
    }
    std::printf("  final: %s\n", hex(final).c_str());
    std::printf("  %s.\n", kCannotTell);
    return 0;
}

} // namespace inspect
