// anemometer-capture: starts the program as it starts, without showing its
// window, applies key presses, draws frames 0 to N and writes frame N as a
// PNG image (and, if asked, a trace of frame N's device calls); or,
// with --frames, draws frames 0 to LAST once and writes every STEP-th frame
// from FIRST on, each to a file named by its frame number.
//
// Bad arguments or an output that cannot be written: one line on stderr,
// exit code 2, no file. SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE
// (Ctrl+C, Ctrl+Break and closing the console on Windows) stop the run
// within a frame: exit code 128 + the signal (130 on Windows), nothing
// half-written left behind. On a terminal, a run longer than a moment shows
// its progress on stderr.

#include "app/app.h"
#include "gfx/device.h"
#include "scene/scene.h"
#include "tools/capture/image.h"
#include "tools/capture/name_pattern.h"
#include "tools/cli/console.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/output_file.h"
#include "tools/cli/quoted.h"
#include "tools/harness/harness.h"

#include "d3d9/recorder.h"
#ifdef _WIN32
#include "tools/capture/recording_device.h"
#else
#include "win32/window_host.h"
#endif

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const int kExitDeviceFailure = 1;
const int kExitUsage = 2;
const int64_t kMaxFrame = 100000000;
const int64_t kMaxKeyPresses = 1000000;
const int64_t kMaxFiles = 100000;
// --size's bound on each side of the client area: more than any display
// shows, and within WM_SIZE's 16 bits.
const int64_t kMaxClientSide = 16384;

const char kUsage[] =
    "usage: anemometer-capture [--frame N | --frames FIRST:LAST[:STEP]] [--keys LIST]\n"
    "                          [--size WxH] [--out FILE.png] [--trace FILE.jsonl]\n"
    "\n"
    "Draws frames 0 to N headless and writes frame N as a PNG (default anemometer.png).\n"
    "  --frame N        the frame to write, 0 to 100000000 (default 0)\n"
    "  --frames F:L[:S] draw frames 0 to L once and write frames F, F+S, F+2S ... up to L\n"
    "                   (S default 1; L at most 100000000; at most 100000 files a run);\n"
    "                   --out (and --trace) then hold one integer field for the frame\n"
    "                   number: %d, %i or %u with flags 0 or - and a width up to 20,\n"
    "                   e.g. frame-%03d.png; %% is a percent sign\n"
    "  --keys LIST      key presses before the first frame, comma-separated names\n"
    "                   PGUP PGDN LEFT RIGHT UP DOWN F1 F2 F3 F4 F5 F6 F7, each optionally\n"
    "                   *COUNT (e.g. PGUP*10,F2); at most 1000000 presses in all\n"
    "  --size WxH       the window's client size, as if resized to it: the projection\n"
    "                   takes its shape, the picture stays the 800 x 600 back buffer\n"
    "                   (default the window's own, 784x561; each side 1 to 16384)\n"
    "  --out FILE       the PNG to write (a symbolic link writes its target)\n"
    "  --trace FILE     also write the frame's device calls, one JSON object a line\n"
    "  --help           this text\n"
    "  --version        the version of the anemometer this tool belongs to\n"
    "\n"
    "Each option but --keys is given at most once. On a terminal, a run longer than a\n"
    "second shows its progress on stderr.\n"
    "\n"
    "Exit codes: 0 written, 1 no Direct3D 9 device, 2 bad arguments or an output that\n"
    "cannot be written, 128 + the signal when interrupted (130 by SIGINT, 143 by\n"
    "SIGTERM, 129 by SIGHUP, 131 by SIGQUIT, 141 by SIGPIPE). An interrupted --frames\n"
    "run keeps the files it completed and leaves no partial one.\n";

struct KeyName {
    const char* name;
    WPARAM code;
};

const KeyName kKeys[] = {
    {"PGUP", VK_PRIOR}, {"PGDN", VK_NEXT}, {"LEFT", VK_LEFT}, {"RIGHT", VK_RIGHT}, {"UP", VK_UP},
    {"DOWN", VK_DOWN},  {"F1", VK_F1},     {"F2", VK_F2},     {"F3", VK_F3},       {"F4", VK_F4},
    {"F5", VK_F5},      {"F6", VK_F6},     {"F7", VK_F7},
};

// One item of --keys: a key pressed `count` times in a row.
struct KeyPresses {
    WPARAM code;
    int64_t count;
};

struct Options {
    int64_t first = 0;
    int64_t last = 0;
    int64_t step = 1;
    bool frameGiven = false;
    bool sequence = false;
    std::vector<KeyPresses> keys;
    int64_t totalPresses = 0;
    int64_t clientWidth = 0; // 0: the window's own client size
    int64_t clientHeight = 0;
    std::string out = "anemometer.png";
    std::string trace;
};

// One frame to write and its files.
struct Output {
    int64_t frame;
    std::string out;
    std::string trace;
};

int usageError(const std::string& message) {
    say(message);
    return kExitUsage;
}

// Called before each frame: `frame` frames drawn of frames 0 to `last`,
// `written` of `files` files written.
void showFrameProgress(int64_t frame, int64_t last, size_t written, size_t files) {
    if (!progressDue()) {
        return;
    }
    const double rate = frame / progressSeconds();
    char text[160];
    int length = std::snprintf(text, sizeof(text), "frame %" PRId64 "/%" PRId64 ", %.0f frames/s",
                               frame, last, rate);
    std::string line(text, (size_t)length);
    if (rate > 0) {
        line += ", " + durationText((double)(last + 1 - frame) / rate) + " left";
    }
    if (files > 1) {
        line += ", " + std::to_string(written) + "/" + std::to_string(files) + " files written";
    }
    showProgress(line);
}

// Parses a whole decimal number in [0, max], max < 2^62, without overflow;
// false for anything else.
bool parseCount(const std::string& text, int64_t max, int64_t* value) {
    if (text.empty()) {
        return false;
    }
    int64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + (c - '0');
        if (result > max) {
            return false;
        }
    }
    *value = result;
    return true;
}

// Parses --size's WIDTHxHEIGHT, each side a whole number from 1 to
// kMaxClientSide; false for anything else.
bool parseSize(const std::string& text, Options* options) {
    size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    int64_t width = 0;
    int64_t height = 0;
    if (!parseCount(text.substr(0, x), kMaxClientSide, &width) ||
        !parseCount(text.substr(x + 1), kMaxClientSide, &height) || width < 1 || height < 1) {
        return false;
    }
    options->clientWidth = width;
    options->clientHeight = height;
    return true;
}

// Adds the items of a --keys list to `options`, keeping the total number of
// presses within kMaxKeyPresses.
bool parseKeys(const std::string& list, Options* options, std::string* error) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::string name = item;
        int64_t count = 1;
        size_t star = item.find('*');
        if (star != std::string::npos) {
            name = item.substr(0, star);
            if (!parseCount(item.substr(star + 1), kMaxKeyPresses, &count) || count < 1) {
                *error = "bad key count in " + quoted(item) + " (a whole number from 1 to " +
                         std::to_string(kMaxKeyPresses) + ")";
                return false;
            }
        }
        const KeyName* found = nullptr;
        for (const KeyName& key : kKeys) {
            if (name == key.name) {
                found = &key;
            }
        }
        if (found == nullptr) {
            *error = "unknown key " + quoted(name) +
                     " (known: PGUP PGDN LEFT RIGHT UP DOWN F1 F2 F3 F4 F5 F6 F7)";
            return false;
        }
        if (count > kMaxKeyPresses - options->totalPresses) {
            *error = "too many key presses (at most " + std::to_string(kMaxKeyPresses) + " in all)";
            return false;
        }
        options->totalPresses += count;
        options->keys.push_back({found->code, count});
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return true;
}

// FIRST:LAST[:STEP].
bool parseFrames(const std::string& text, Options* options) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    size_t second = text.find(':', colon + 1);
    std::string last = text.substr(colon + 1, second == std::string::npos ? std::string::npos
                                                                          : second - colon - 1);
    options->step = 1;
    return parseCount(text.substr(0, colon), kMaxFrame, &options->first) &&
           parseCount(last, kMaxFrame, &options->last) && options->first <= options->last &&
           (second == std::string::npos ||
            (parseCount(text.substr(second + 1), kMaxFrame, &options->step) && options->step >= 1));
}

// Returns -1 when the options are good, else the exit code after the message.
int parseOptions(int argc, char** argv, Options* options) {
    std::set<std::string> given;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("anemometer-capture %s\n", ANEMOMETER_VERSION);
            return 0;
        }
        if (arg != "--frame" && arg != "--frames" && arg != "--keys" && arg != "--out" &&
            arg != "--trace" && arg != "--size") {
            return usageError("unknown argument " + quoted(arg) + " (anemometer-capture --help)");
        }
        if (i + 1 >= argc) {
            return usageError(arg + " needs a value");
        }
        // One rule for repeats: every option holds one value, but --keys,
        // whose lists add up.
        if (arg != "--keys" && !given.insert(arg).second) {
            return usageError(arg + " given twice (each option but --keys is given once)");
        }
        std::string value = argv[++i];
        if (arg == "--frame" || arg == "--frames") {
            if (options->frameGiven) {
                return usageError("give one --frame or --frames, not both");
            }
            options->frameGiven = true;
            if (arg == "--frame") {
                if (!parseCount(value, kMaxFrame, &options->last)) {
                    return usageError("bad frame " + quoted(value) + " (a whole number from 0 to " +
                                      std::to_string(kMaxFrame) + ")");
                }
                options->first = options->last;
            } else {
                if (!parseFrames(value, options)) {
                    return usageError("bad frames " + quoted(value) +
                                      " (FIRST:LAST[:STEP], 0 <= FIRST <= LAST <= " +
                                      std::to_string(kMaxFrame) + ", STEP >= 1)");
                }
                options->sequence = true;
                if ((options->last - options->first) / options->step + 1 > kMaxFiles) {
                    return usageError("frames " + quoted(value) + " would write more than " +
                                      std::to_string(kMaxFiles) + " files");
                }
            }
        } else if (arg == "--keys") {
            std::string error;
            if (!parseKeys(value, options, &error)) {
                return usageError(error);
            }
        } else if (arg == "--size") {
            if (!parseSize(value, options)) {
                return usageError("bad size " + quoted(value) + " (WIDTHxHEIGHT, each from 1 to " +
                                  std::to_string(kMaxClientSide) + ", e.g. 1280x800)");
            }
        } else if (arg == "--out") {
            if (value.empty()) {
                return usageError("--out needs a file name");
            }
            options->out = value;
        } else {
            if (value.empty()) {
                return usageError("--trace needs a file name");
            }
            options->trace = value;
        }
    }
    return -1;
}

// The frames to write and their file names. Returns -1 when every name is
// usable, else the exit code after the message.
int planOutputs(const Options& options, std::vector<Output>* outputs) {
    NamePattern outPattern;
    NamePattern tracePattern;
    if (options.sequence) {
        const char* grammar = "one integer field: %d, %i or %u with flags 0 or - and a width "
                              "up to 20, e.g. frame-%03d.png; %% for a percent sign";
        if (!parsePattern(options.out, &outPattern)) {
            return usageError("--frames needs --out " + quoted(options.out) + " to hold " +
                              grammar);
        }
        if (!options.trace.empty() && !parsePattern(options.trace, &tracePattern)) {
            return usageError("--frames needs --trace " + quoted(options.trace) + " to hold " +
                              grammar);
        }
    }
    std::map<std::string, std::string> identities; // identity -> the first name of it
    for (int64_t frame = options.first; frame <= options.last; frame += options.step) {
        if (interruptSignal() != 0) {
            return interrupted();
        }
        Output output{frame, options.out, options.trace};
        if (options.sequence) {
            output.out = nameFor(outPattern, frame);
            if (!options.trace.empty()) {
                output.trace = nameFor(tracePattern, frame);
            }
        }
        for (const std::string* name : {&output.out, &output.trace}) {
            if (name->empty()) {
                continue;
            }
            OutputTarget target;
            std::string error;
            if (!checkOutput(*name, &target, &error)) {
                return usageError(error);
            }
            auto inserted = identities.emplace(target.identity, *name);
            if (!inserted.second) {
                return usageError(quoted(*name) + " and " + quoted(inserted.first->second) +
                                  " are the same file");
            }
        }
        outputs->push_back(output);
    }
    // The pictures are PNG data; a name that says otherwise is a mistake.
    // (Every name of a sequence ends as its pattern does.)
    const std::string& picture = outputs->front().out;
    if (!hasPngExtension(picture)) {
        return usageError("--out " + quoted(picture) + ": the picture's name must end in .png");
    }
    return -1;
}

// Reads the device's back buffer before it is presented, as RGB.
bool readBackBuffer(Image* image) {
    harness::Pixels pixels;
    if (!harness::readBackBuffer(device, &pixels)) {
        return false;
    }
    image->width = (int)pixels.width;
    image->height = (int)pixels.height;
    image->rgb.resize(pixels.argb.size() * 3);
    for (size_t i = 0; i < pixels.argb.size(); i++) {
        const uint32_t pixel = pixels.argb[i];
        image->rgb[i * 3 + 0] = (uint8_t)(pixel >> 16);
        image->rgb[i * 3 + 1] = (uint8_t)(pixel >> 8);
        image->rgb[i * 3 + 2] = (uint8_t)pixel;
    }
    return true;
}

// Writes one frame's picture and trace: both complete beside their targets
// first, then both renamed into place, unless an interrupt came meanwhile.
// Returns -1 when written, else the exit code after the message.
int writeOutput(const Output& output, const std::vector<uint8_t>& png,
                const std::vector<uint8_t>& trace) {
    PendingFile pendingPng;
    PendingFile pendingTrace;
    std::string error;
    if (!writeTemporary(output.out, png, &pendingPng, &error) ||
        (!output.trace.empty() && !writeTemporary(output.trace, trace, &pendingTrace, &error))) {
        discardFile(&pendingPng);
        return usageError(error);
    }
    if (interruptSignal() != 0) {
        discardFile(&pendingPng);
        discardFile(&pendingTrace);
        return interrupted();
    }
    if (!output.trace.empty() && !commitFile(&pendingTrace, &error)) {
        discardFile(&pendingPng);
        return usageError(error);
    }
    if (!commitFile(&pendingPng, &error)) {
        return usageError(error);
    }
    return -1;
}

// Draws frames 0 to the last output's and writes every output. Returns the
// exit code.
int capture(const Options& options, const std::vector<Output>& outputs) {
    HWND window = nullptr;
    if (harness::startProgram(SW_HIDE, &window) != harness::Start::Started) {
        say("Direct3D 9 could not create its device");
        return kExitDeviceFailure;
    }
#ifdef _WIN32
    // The stand-in device records its own calls; over the real one, a
    // recording device takes the device's place for the program's calls.
    if (!options.trace.empty()) {
        device = recording::wrapDevice(device);
    }
#endif

    // A client size other than the window's own reaches the window procedure
    // as a resized window's WM_SIZE would, ahead of the keys, so that the
    // projection has its shape from the first frame on. The window's own size
    // brings no message, as a window resized to its own size hears nothing:
    // the program keeps the projection it starts with.
    RECT client;
    std::memset(&client, 0, sizeof(client));
    if (options.clientWidth > 0 && GetClientRect(window, &client) &&
        (options.clientWidth != client.right - client.left ||
         options.clientHeight != client.bottom - client.top)) {
        PostMessageW(window, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM((WORD)options.clientWidth, (WORD)options.clientHeight));
    }

    // The key presses reach the window procedure through the message queue,
    // as the program's own would, before the first frame; a few at a time,
    // as a message queue holds only so many.
    MSG msg;
    std::memset(&msg, 0, sizeof(msg));
    const int64_t kBatch = 1000;
    int64_t queued = 0;
    for (const KeyPresses& key : options.keys) {
        for (int64_t i = 0; i < key.count; i++) {
            PostMessageW(window, WM_KEYDOWN, key.code, 1);
            if (++queued % kBatch == 0) {
                drainMessages(&msg);
                if (interruptSignal() != 0) {
                    return interrupted();
                }
            }
        }
    }

    size_t next = 0;
    startProgress();
    for (int64_t frame = 0; next < outputs.size(); frame++) {
        if (drainMessages(&msg) || interruptSignal() != 0) {
            break;
        }
        showFrameProgress(frame, outputs.back().frame, next, outputs.size());
        if (frame < outputs[next].frame) {
            drawFrame();
            continue;
        }
        if (!options.trace.empty()) {
            standin::setRecording(device, true);
        }
        drawScene();
        Image image;
        bool captured = readBackBuffer(&image);
        presentFrame();
        std::vector<uint8_t> trace;
        if (!options.trace.empty()) {
            std::string text = standin::recordedTrace(device);
            trace.assign(text.begin(), text.end());
            standin::setRecording(device, false);
        }
        std::vector<uint8_t> png;
        if (!captured || !encodePng(image, &png)) {
            say("could not read frame " + std::to_string(frame) + " back");
            return kExitDeviceFailure;
        }
        int written = writeOutput(outputs[next], png, trace);
        if (written >= 0) {
            return written;
        }
        next++;
    }
    // An interrupt that comes once the last file is in place finds the work
    // done.
    if (next == outputs.size()) {
        clearProgress();
        return 0;
    }
    if (interruptSignal() != 0) {
        return interrupted();
    }
    say("the program quit before frame " + std::to_string(outputs[next].frame));
    return kExitDeviceFailure;
}

} // namespace

int main(int argc, char** argv) {
    setToolName("anemometer-capture");
    catchInterrupts();
    Options options;
    int parsed = parseOptions(argc, argv, &options);
    if (parsed >= 0) {
        return parsed;
    }
    std::vector<Output> outputs;
    int planned = planOutputs(options, &outputs);
    if (planned >= 0) {
        return planned;
    }
    harness::useHeadless(true);
    int status = capture(options, outputs);
    releaseDevice();
    return status;
}
