// anemometer-inspect: reads a frame's trace (written by anemometer-capture
// --trace) and replays it through the stand-in device (on Windows, through
// Direct3D 9 itself: tools/replay/device_choice.h): the picture, the
// picture after each draw, a pixel's history, fragments per pixel, and the
// difference of two traces. The replay itself is tools/replay/replay.h;
// this file reads the files, checks the outputs and writes them.
//
// Every output is decided and checked before the replay: a file that is one
// of the inputs, or a picture whose name does not end in .png, is refused.
// Each file is written complete beside its target and renamed into place.
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE stop the replay between two
// calls: the files of the run are removed, "interrupted", exit 128 + the
// signal.
#include "tools/capture/image.h"
#include "tools/capture/name_pattern.h"
#include "tools/cli/console.h"
#include "tools/cli/interrupt.h"
#include "tools/cli/output_file.h"
#include "tools/cli/quoted.h"
#include "tools/harness/harness.h"
#include "tools/replay/facts_commands.h"
#include "tools/replay/facts_report.h"
#include "tools/replay/compare.h"
#include "tools/replay/device_choice.h"
#include "tools/replay/host.h"
#include "tools/replay/replay.h"
#include "tools/replay/report.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const int kExitDevice = 1;
const int kExitDiffer = 1; // diff: the traces differ
const int kExitUsage = 2;
// A trace file larger than this is refused before it is read.
const long long kMaxTraceBytes = 1ll << 30;
// The contact sheet's bounds: 64 Mi pixels (192 MiB of RGB), and a side a
// PNG reader takes.
const uint64_t kMaxSheetPixels = 64ull << 20;
const uint64_t kMaxSheetSide = 65535;

const char kUsage[] =
    "usage: anemometer-inspect replay TRACE --out F.png\n"
    "       anemometer-inspect steps TRACE --out 'draw%03d.png' [--highlight | --wire]\n"
    "                          [--draw N [--triangle K]] [--sheet F.png] [--json]\n"
    "       anemometer-inspect state TRACE N [--json]\n"
    "       anemometer-inspect vertices TRACE N [--json | --csv]\n"
    "       anemometer-inspect triangles TRACE N [--json | --csv]\n"
    "       anemometer-inspect pixel TRACE X Y [--json]\n"
    "       anemometer-inspect overdraw TRACE --out F.png\n"
    "       anemometer-inspect diff A.jsonl B.jsonl [--out D.png]\n"
    "       anemometer-inspect compare TRACE [--draw N --out D.png] [--json]\n"
    "       anemometer-inspect compare STEPS_A STEPS_B [--draw N --out D.png] [--json]\n"
    "       anemometer-inspect --help | --version\n"
    "\n"
    "Replays a frame's trace (anemometer-capture --trace) through the stand-in device\n"
    "(every build's; the only one on Linux) or Direct3D 9 itself (the Windows build's\n"
    "default).\n"
    "  replay    the frame's picture\n"
    "  steps     the picture after each draw, numbered by draw from 0, in a folder\n"
    "            made if missing; --highlight shows the pixels the draw wrote in\n"
    "            yellow over the picture dimmed; --wire outlines the draw's triangles\n"
    "            over the picture dimmed (drawn green, culled magenta, cut or dropped\n"
    "            by a clip plane dashed, triangle K of --draw N yellow); --draw N\n"
    "            writes draw N only; --sheet also puts them all on one contact sheet,\n"
    "            a draw that left nothing labelled with why; lists the draws with the\n"
    "            names the program gave its parts and their counts: triangles culled,\n"
    "            clipped and drawn, pixels written and still showing (--json). All or\n"
    "            nothing: every file is written beside its name first and all are\n"
    "            renamed into place only once all are complete, so an interrupted or\n"
    "            failing run leaves no file of its own and replaces none\n"
    "  state     the state in force at draw N: render states, the matrices, the\n"
    "            vertex format, the stream and the viewport, each with the call\n"
    "            of the frame that set it\n"
    "  vertices  draw N's vertices in model space, after the world, after the\n"
    "            view, in clip coordinates, and on screen (or clipped)\n"
    "  triangles draw N's triangles: drawn, culled (their winding against the\n"
    "            cull mode), clipped (which planes) or of zero area; their pixels\n"
    "  pixel     the history of pixel X, Y: the value before the frame, each clear\n"
    "            and fragment that reached it, and the final value (--json for scripts)\n"
    "  overdraw  fragments per pixel as a heat map with its scale (the key on the\n"
    "            right, from 1 at the top), and how many pixels had each count\n"
    "  diff      the first call that differs, how many differ, and the pixels that\n"
    "            differ between the two replayed frames (--out: marked in red)\n"
    "  compare   how two replays of one frame differ: the trace on Direct3D 9 and\n"
    "            on the stand-in, side by side (the Windows build), or two folders\n"
    "            of steps pictures of it; the pixels that differ after each draw and\n"
    "            the first draw that makes a difference; --out: draw N's difference\n"
    "            in red (--json for scripts)\n"
    "  --device standin|direct3d9  the device to replay on: the stand-in (the only\n"
    "            one on Linux) or Direct3D 9 itself (the Windows build's default); on\n"
    "            Direct3D 9 a pixel's history is told draw by draw, without fragments\n"
    "\n"
    "A trace is its State line and the frame's calls, ending in its Present. Bounds,\n"
    "refused before any replay: a trace of at most 1 GiB, a line of at most 4 MiB,\n"
    "100000 draws (and step files), 1000000 primitives a draw, 20000000 vertices, a\n"
    "contact sheet of at most 67108864 pixels and 65535 a side. Pictures are PNG:\n"
    "their names end in .png. No output may be one of the inputs. On a terminal, a\n"
    "run longer than a second shows its progress on stderr.\n"
    "\n"
    "Exit codes: 0 done (diff, compare: the traces or pictures are the same), 1 no\n"
    "Direct3D 9 device (diff, compare: they differ), 2 bad arguments, a bad trace, an\n"
    "output that cannot be written (diff, compare: also no device; diff: pictures of\n"
    "two sizes for --out); one line on stderr, no output file. 128 + the signal when\n"
    "interrupted (130 by SIGINT, 143 by SIGTERM, 129 by SIGHUP, 131 by SIGQUIT, 141 by\n"
    "SIGPIPE), no output file.\n";

// The command line, read.
struct Invocation {
    std::string command;
    std::vector<std::string> positional;
    std::string out;
    std::string sheet;
    std::string draw;     // --draw N (steps), or N (state, vertices, triangles)
    std::string triangle; // --triangle K
    bool highlight = false;
    bool wire = false;
    bool asJson = false;
    bool asCsv = false;
    inspect::Device device = inspect::defaultDevice(); // --device
};

int usageError(const std::string& message) {
    say(message);
    return kExitUsage;
}

// The outputs of a run, checked against each other and against its inputs
// before any work.
class OutputPlan {
  public:
    // An input: no output may be the same file. -1 when it can be read,
    // else the exit code after the message.
    int addInput(const std::string& path) {
        std::string identity, error;
        if (!inputIdentity(path, &identity, &error)) {
            return usageError(error);
        }
        inputs_.emplace(identity, path);
        return -1;
    }

    // An output, a PNG picture when `picture`. -1 when it can be written,
    // else the exit code after the message.
    int addOutput(const std::string& path, bool picture) {
        OutputTarget target;
        std::string error;
        if (!checkOutput(path, &target, &error)) {
            return usageError(error);
        }
        const auto input = inputs_.find(target.identity);
        if (input != inputs_.end()) {
            return usageError(quoted(path) + ": is the input " + quoted(input->second) +
                              " (an output may not overwrite what it reads)");
        }
        if (picture && !hasPngExtension(path)) {
            return usageError(quoted(path) + ": a picture's name must end in .png");
        }
        auto [it, fresh] = outputs_.emplace(target.identity, path);
        if (!fresh) {
            return usageError(quoted(path) + " and " + quoted(it->second) + " are the same file");
        }
        return -1;
    }

  private:
    std::map<std::string, std::string> inputs_;  // identity -> name
    std::map<std::string, std::string> outputs_; // identity -> name
};

// Before each call of a replay: the progress line, and whether to go on.
bool keepGoing(size_t call, size_t calls) {
    if (progressDue()) {
        const double seconds = progressSeconds();
        const double rate = call / seconds;
        std::string line = "call " + std::to_string(call) + "/" + std::to_string(calls);
        if (rate > 0) {
            line += ", " + durationText((double)(calls - call) / rate) + " left";
        }
        showProgress(line);
    }
    return interruptSignal() == 0;
}

// The hidden window a replay's device is made for, and the Replayer that
// stops on a signal.
class ReplayWindow {
  public:
    ~ReplayWindow() {
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
    }
    // For a device of `device`: -1 when open, else the exit code after the
    // message.
    int open(inspect::Device device) {
        device_ = device;
        harness::useHeadless(true);
        window_ = inspect::createReplayWindow();
        if (window_ == nullptr) {
            say("no window for the replay's device");
            return kExitDevice;
        }
        startProgress();
        return -1;
    }
    inspect::Replayer replayer() const {
        inspect::Replayer replayer = inspect::hostReplayer(window_);
        replayer.device = device_;
        replayer.keepGoing = keepGoing;
        return replayer;
    }

  private:
    HWND window_ = nullptr;
    inspect::Device device_ = inspect::Device::standin;
};

// The exit code of a replay that failed: interrupted, or the device's
// failure (`deviceExit`) with its reason.
int replayFailed(const std::string& error, int deviceExit) {
    if (interruptSignal() != 0) {
        return interrupted();
    }
    say(error);
    return deviceExit;
}

// Reads a whole trace and parses it; -1 when read, else the exit code. Reads
// a piece at a time, so that a line longer than any valid one is refused
// before it is whole in memory.
int loadTrace(const std::string& path, std::string* text, inspect::Trace* trace) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return usageError(quoted(path) + ": " + std::strerror(errno));
    }
    text->clear();
    std::vector<char> piece(1 << 20);
    size_t lineStart = 0, line = 1;
    std::string error;
    for (;;) {
        const size_t got = std::fread(piece.data(), 1, piece.size(), in);
        if (got == 0) {
            break;
        }
        if ((long long)(text->size() + got) > kMaxTraceBytes) {
            error = quoted(path) + ": larger than 1 GiB, the largest trace read";
            break;
        }
        const size_t from = text->size();
        text->append(piece.data(), got);
        for (size_t at = text->find('\n', from); at != std::string::npos;
             at = text->find('\n', at + 1)) {
            if (at - lineStart > inspect::kMaxLineBytes) {
                break;
            }
            lineStart = at + 1;
            line++;
        }
        if (text->size() - lineStart > inspect::kMaxLineBytes) {
            error = inspect::lineTooLong(path, line);
            break;
        }
        if (interruptSignal() != 0) {
            std::fclose(in);
            return interrupted();
        }
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (error.empty() && failed) {
        error = quoted(path) + ": could not be read";
    }
    if (!error.empty() ||
        !inspect::parseTrace(*text, path, trace, &error, [] { return interruptSignal() == 0; })) {
        text->clear();
        text->shrink_to_fit();
        return interruptSignal() != 0 ? interrupted() : usageError(error);
    }
    return -1;
}

using inspect::toImage;

void setPixel(Image* image, int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) {
        return;
    }
    uint8_t* p = &image->rgb[((size_t)y * image->width + x) * 3];
    p[0] = (uint8_t)(rgb >> 16);
    p[1] = (uint8_t)(rgb >> 8);
    p[2] = (uint8_t)rgb;
}

void fillRect(Image* image, int x, int y, int w, int h, uint32_t rgb) {
    for (int j = y; j < y + h; j++) {
        for (int i = x; i < x + w; i++) {
            setPixel(image, i, j, rgb);
        }
    }
}

// Digits 0-9 in a 3 x 5 font, a row of three bits per line, top first.
const uint16_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                 {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                 {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// The letters (and +) of the contact sheet's labels in the same font.
const char kLetterNames[] = "ACDEHILNOPSTUX+";
const uint16_t kLetters[][5] = {{2, 5, 7, 5, 5}, {7, 4, 4, 4, 7}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7},
                                {5, 5, 7, 5, 5}, {7, 2, 2, 2, 7}, {4, 4, 4, 4, 7}, {6, 5, 5, 5, 5},
                                {7, 5, 5, 5, 7}, {7, 5, 7, 4, 4}, {7, 4, 7, 1, 7}, {7, 2, 2, 2, 2},
                                {5, 5, 5, 5, 7}, {5, 5, 2, 5, 5}, {0, 2, 7, 2, 0}};

const uint16_t* glyphOf(char c) {
    static const uint16_t kSpace[5] = {0, 0, 0, 0, 0};
    if (c >= '0' && c <= '9') {
        return kDigits[c - '0'];
    }
    const char* at = std::strchr(kLetterNames, c);
    return at != nullptr && c != '\0' ? kLetters[at - kLetterNames] : kSpace;
}

// Writes text (digits, the letters above, spaces) at x, y with `scale`
// pixels a dot, on a dark box.
void drawText(Image* image, int x, int y, const std::string& digits, int scale, uint32_t rgb) {
    fillRect(image, x, y, (int)digits.size() * 4 * scale + scale, 7 * scale, 0x000000);
    for (size_t d = 0; d < digits.size(); d++) {
        const uint16_t* glyph = glyphOf(digits[d]);
        for (int row = 0; row < 5; row++) {
            for (int col = 0; col < 3; col++) {
                if ((glyph[row] >> (2 - col)) & 1) {
                    fillRect(image, x + scale + ((int)d * 4 + col) * scale, y + scale + row * scale,
                             scale, scale, rgb);
                }
            }
        }
    }
}

void drawNumber(Image* image, int x, int y, uint64_t number, int scale, uint32_t rgb) {
    drawText(image, x, y, std::to_string(number), scale, rgb);
}

// Writes a picture complete beside `path`, not yet in place; -1 when
// written, else the exit code after the message (nothing left behind).
int writePendingPng(const std::string& path, const Image& image, PendingFile* pending) {
    std::vector<uint8_t> png;
    std::string error;
    if (!encodePng(image, &png)) {
        return usageError(quoted(path) + ": the PNG encoder failed");
    }
    if (!writeTemporary(path, png, pending, &error)) {
        return usageError(error);
    }
    return -1;
}

// Writes one PNG in place, unless a signal came meanwhile; -1 when written,
// else the exit code after the message.
int writePng(const std::string& path, const Image& image) {
    PendingFile pending;
    const int written = writePendingPng(path, image, &pending);
    if (written >= 0) {
        return written;
    }
    if (interruptSignal() != 0) {
        discardFile(&pending);
        return interrupted();
    }
    std::string error;
    if (!commitFile(&pending, &error)) {
        return usageError(error);
    }
    return -1;
}

// Whole numbers in [0, limit) for X and Y.
bool parseCoordinate(const char* text, long* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < 0 || v > 1000000) {
        return false;
    }
    *out = v;
    return true;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

// ---- The commands ----

// What a command on one trace works with: the plan of its outputs, the
// trace, and the window of its replay.
struct Session {
    OutputPlan plan;
    std::string text;
    inspect::Trace trace;
    ReplayWindow window;

    // Checks the outputs first, then reads the trace: -1 when read and every
    // output can be written, else the exit code.
    int openTrace(const Invocation& run) {
        int status = plan.addInput(run.positional[0]);
        if (status < 0 && !run.out.empty() && run.command != "steps") {
            status = plan.addOutput(run.out, true);
        }
        if (status < 0 && !run.sheet.empty()) {
            status = plan.addOutput(run.sheet, true);
        }
        return status >= 0 ? status : loadTrace(run.positional[0], &text, &trace);
    }
};

int replayCommand(const Invocation& run) {
    Session session;
    int status = session.openTrace(run);
    if (status >= 0 || (status = session.window.open(run.device)) >= 0) {
        return status;
    }
    inspect::Picture picture;
    std::string error;
    if (!inspect::replayFrame(session.window.replayer(), session.trace, &picture, &error)) {
        return replayFailed(error, kExitDevice);
    }
    const int written = writePng(run.out, toImage(picture));
    return written >= 0 ? written : 0;
}

// The contact sheet: each step at a quarter of its size, eight a row,
// numbered by draw.
struct Sheet {
    static const int kScale = 4, kColumns = 8, kGap = 4;
    int cellW = 0, cellH = 0;
    Image image;

    // The sheet's size for `draws` steps of the trace's back buffer, within
    // the bounds; "" when it fits, else why not.
    std::string plan(const inspect::Trace& trace, size_t draws) {
        cellW = (int)trace.state.width / kScale;
        cellH = (int)trace.state.height / kScale;
        const uint64_t rows = (draws + kColumns - 1) / kColumns;
        const uint64_t width = kGap + kColumns * (uint64_t)(cellW + kGap);
        const uint64_t height = kGap + rows * (uint64_t)(cellH + kGap);
        if (width * height > kMaxSheetPixels || width > kMaxSheetSide || height > kMaxSheetSide) {
            const uint64_t fit = (std::min(kMaxSheetPixels / width, kMaxSheetSide) - kGap) /
                                 (uint64_t)(cellH + kGap);
            return "--sheet: " + std::to_string(draws) + " draws of " +
                   std::to_string(trace.state.width) + " x " + std::to_string(trace.state.height) +
                   " make a sheet of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels, more than the " + std::to_string(kMaxSheetPixels) + " (and " +
                   std::to_string(kMaxSheetSide) + " a side) allowed: at most " +
                   std::to_string(fit * kColumns) + " draws of this size";
        }
        image.width = (int)width;
        image.height = (int)height;
        image.rgb.assign((size_t)width * height * 3, 64);
        return "";
    }

    // Adds the step of `draw`, labelled with `why` when it left nothing.
    void add(const Image& step, size_t draw, const std::string& why) {
        const int x0 = kGap + (int)(draw % kColumns) * (cellW + kGap);
        const int y0 = kGap + (int)(draw / kColumns) * (cellH + kGap);
        for (int y = 0; y < cellH; y++) {
            for (int x = 0; x < cellW; x++) {
                // The brightest of the block, so thin lines stay visible.
                uint32_t best = 0;
                int bestSum = -1;
                for (int j = 0; j < kScale; j++) {
                    for (int i = 0; i < kScale; i++) {
                        const uint8_t* p =
                            &step.rgb[((size_t)(y * kScale + j) * step.width + x * kScale + i) * 3];
                        if (p[0] + p[1] + p[2] > bestSum) {
                            bestSum = p[0] + p[1] + p[2];
                            best = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
                        }
                    }
                }
                setPixel(&image, x0 + x, y0 + y, best);
            }
        }
        drawNumber(&image, x0, y0, draw, 2, 0xFFFFFF);
        if (!why.empty()) {
            drawText(&image, x0, y0 + cellH - 14, why, 2, 0xFF6060);
        }
    }
};

// The files of a steps run: none in place until all are written.
struct StepFiles {
    std::vector<PendingFile> pending;
    std::vector<std::string> createdFolders;

    // Removes every file and folder of the run; returns `status`.
    int discard(int status) {
        for (PendingFile& file : pending) {
            discardFile(&file);
        }
        removeFolders(createdFolders);
        return status;
    }
};

// How steps shows each draw: its picture, highlighted, or with its
// triangles outlined (triangle `selected` of draw `onlyDraw` marked).
struct StepsView {
    bool highlight = false;
    bool wire = false;
    const size_t* onlyDraw = nullptr;
    int64_t selected = -1;
    bool json = false;
};

// The draw a command names (N, or --draw N) must be one the trace has; a
// triangle (--triangle K), one of that draw. -1 when both are good, else
// the exit code after the message.
int selectDraw(const Invocation& run, const inspect::Trace& trace, size_t* draw,
               int64_t* triangle) {
    std::string error;
    if (!inspect::parseDraw(trace, run.draw, draw, &error)) {
        return usageError(error);
    }
    if (!run.triangle.empty()) {
        const inspect::Call& call = trace.calls[inspect::reportDraws(trace)[*draw].call];
        long k = 0;
        if (!parseCoordinate(run.triangle.c_str(), &k) || k >= (long)call.args[2]) {
            return usageError(trace.file + ": draw " + run.draw + " has no triangle " +
                              run.triangle + " (it has triangles 0 to " +
                              std::to_string((long)call.args[2] - 1) + ")");
        }
        *triangle = k;
    }
    return -1;
}

int stepsCommand(const Invocation& run) {
    NamePattern pattern;
    if (!parsePattern(run.out, &pattern)) {
        return usageError("steps needs --out " + quoted(run.out) +
                          " to hold one integer field: %d, %i or %u with flags 0 or - and "
                          "a width up to 20 (%% for a percent sign)");
    }
    Session session;
    int status = session.openTrace(run);
    if (status >= 0) {
        return status;
    }
    const inspect::Trace& trace = session.trace;
    size_t draws = 0;
    for (const inspect::Call& call : trace.calls) {
        draws += call.name == "DrawPrimitive" ? 1 : 0;
    }
    StepsView view;
    view.highlight = run.highlight;
    view.wire = run.wire;
    view.json = run.asJson;
    size_t onlyDraw = 0;
    if (!run.draw.empty()) {
        if ((status = selectDraw(run, trace, &onlyDraw, &view.selected)) >= 0) {
            return status;
        }
        view.onlyDraw = &onlyDraw;
    }
    Sheet sheet;
    if (!run.sheet.empty() && draws > 0) {
        const std::string tooLarge = sheet.plan(trace, draws);
        if (!tooLarge.empty()) {
            return usageError(tooLarge);
        }
    }
    StepFiles files;
    std::string error;
    if (!makeFolderOf(nameFor(pattern, 0), &files.createdFolders, &error)) {
        return usageError(error);
    }
    std::vector<std::string> names;
    for (size_t d = 0; d < draws && status < 0; d++) {
        names.push_back(nameFor(pattern, (int64_t)d));
        if (view.onlyDraw == nullptr || *view.onlyDraw == d) {
            status = session.plan.addOutput(names.back(), true);
        }
    }
    if (status >= 0 || (status = session.window.open(run.device)) >= 0) {
        return files.discard(status);
    }
    const inspect::Replayer replayer = session.window.replayer();
    // With --wire, every draw's triangles first (they are not the frame's
    // pixels: a device of their own works them out).
    std::vector<inspect::DrawFacts> shapes(draws);
    if (view.wire && !inspect::visitDrawShapes(
                         replayer, trace, view.onlyDraw,
                         [&](inspect::DrawFacts& facts) {
                             shapes[facts.state.draw] = std::move(facts);
                             return true;
                         },
                         &error)) {
        return files.discard(replayFailed(error, kExitDevice));
    }
    files.pending.resize(draws + 1);
    int failed = -1;
    const bool done = inspect::replaySteps(
        replayer, trace,
        [&](const inspect::Step& step) {
            inspect::Picture picture = step.picture;
            if (view.wire) {
                inspect::addStep(step, &shapes[step.draw]);
                picture = inspect::wirePicture(shapes[step.draw], view.selected);
                shapes[step.draw].picture = inspect::Picture();
            } else if (view.highlight) {
                picture = inspect::highlightedPicture(step);
            }
            const Image image = toImage(picture);
            failed = writePendingPng(names[step.draw], image, &files.pending[step.draw]);
            if (failed < 0 && !run.sheet.empty()) {
                const uint64_t written =
                    (uint64_t)std::count(step.written.begin(), step.written.end(), 1);
                sheet.add(image, step.draw,
                          inspect::nothingDrawnLabel(step.triangles, step.fragments, written));
            }
            return failed < 0 && interruptSignal() == 0;
        },
        &error, view.onlyDraw);
    if (failed >= 0) {
        return files.discard(failed);
    }
    if (!done) {
        return files.discard(replayFailed(error, kExitDevice));
    }
    if (!run.sheet.empty() && draws > 0) {
        failed = writePendingPng(run.sheet, sheet.image, &files.pending[draws]);
        if (failed >= 0) {
            return files.discard(failed);
        }
    }
    // The counts are the stand-in's own (its pipeline's decisions and its
    // fragments); a build on the real device lists the draws without them.
    std::vector<inspect::DrawCounts> counts;
    if (inspect::showsPipeline(run.device) &&
        !inspect::countDraws(replayer, trace, &counts, &error)) {
        return files.discard(replayFailed(error, kExitDevice));
    }
    if (interruptSignal() != 0) {
        return files.discard(interrupted());
    }
    // Every file is complete: the set goes into place. A signal from here on
    // finds the work done.
    for (PendingFile& file : files.pending) {
        if (!file.temporary.empty() && !commitFile(&file, &error)) {
            return files.discard(usageError(error));
        }
    }
    clearProgress();
    if (view.json) {
        std::fputs(inspect::drawCountsJson(trace, counts).c_str(), stdout);
        return 0;
    }
    if (view.onlyDraw != nullptr) {
        std::printf("draw %zu of %zu: %s\n", *view.onlyDraw, draws, names[*view.onlyDraw].c_str());
    } else {
        std::printf("%zu draws: %s%s%s\n", draws, draws ? names[0].c_str() : "(none)",
                    draws > 1 ? " to " : "", draws > 1 ? names[draws - 1].c_str() : "");
    }
    for (const inspect::DrawReport& report : inspect::reportDraws(trace)) {
        std::printf("  draw %zu, line %zu: %s%s%s%s%s\n", report.draw, report.line,
                    report.label.c_str(), report.label.empty() ? "" : ": ",
                    inspect::describeCall(trace.calls[report.call]).c_str(),
                    counts.empty() ? "" : "; ",
                    counts.empty() ? "" : inspect::drawCountsText(counts[report.draw]).c_str());
    }
    return 0;
}

// state, vertices and triangles: the facts of draw N.
int drawFactsCommand(const Invocation& run) {
    Session session;
    int status = session.openTrace(run);
    if (status >= 0) {
        return status;
    }
    size_t draw = 0;
    int64_t triangle = -1;
    if ((status = selectDraw(run, session.trace, &draw, &triangle)) >= 0 ||
        (status = session.window.open(run.device)) >= 0) {
        return status;
    }
    const inspect::FactsFormat format = run.asJson  ? inspect::FactsFormat::kJson
                                        : run.asCsv ? inspect::FactsFormat::kCsv
                                                    : inspect::FactsFormat::kText;
    std::string text, error;
    if (!inspect::drawFactsText(session.window.replayer(), session.trace, run.command, draw, format,
                                &text, &error)) {
        return replayFailed(error, kExitDevice);
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

int pixelCommand(const Invocation& run) {
    Session session;
    int status = session.openTrace(run);
    if (status >= 0) {
        return status;
    }
    const inspect::Trace& trace = session.trace;
    const std::string& xText = run.positional[1];
    const std::string& yText = run.positional[2];
    long x = 0, y = 0;
    if (!parseCoordinate(xText.c_str(), &x) || !parseCoordinate(yText.c_str(), &y) ||
        x >= (long)trace.state.width || y >= (long)trace.state.height) {
        return usageError(inspect::pixelOutside(trace, xText, yText));
    }
    if ((status = session.window.open(run.device)) >= 0) {
        return status;
    }
    if (!inspect::showsPipeline(run.device)) {
        std::string error;
        const int shown = inspect::realDevicePixel(session.window.replayer(), trace, (int)x, (int)y,
                                                   run.asJson, &error);
        return shown >= 0 ? shown : replayFailed(error, kExitDevice);
    }
    std::vector<inspect::PixelHistory> histories;
    std::string error;
    if (!inspect::pixelHistories(session.window.replayer(), trace, (int)x, (int)y, 1, 1, &histories,
                                 &error)) {
        return replayFailed(error, kExitDevice);
    }
    clearProgress();
    const inspect::PixelHistory& history = histories[0];
    if (run.asJson) {
        std::fputs(inspect::pixelHistoryJson(history).c_str(), stdout);
        return 0;
    }
    std::printf("pixel %ld, %ld of %s\n", x, y, trace.file.c_str());
    std::printf("  before the frame: %s\n", hex(history.initial).c_str());
    for (const inspect::PixelEvent& e : history.events) {
        if (e.clear) {
            std::printf("  line %zu, call %zu: Clear  %s -> %s\n", e.line, e.call,
                        hex(e.fragment.before).c_str(), hex(e.fragment.after).c_str());
            continue;
        }
        const standin::raster::Fragment& f = e.fragment;
        std::string test = "no depth test";
        if (f.depthTested) {
            test = "depth test " + std::to_string(f.depth) + " against " +
                   std::to_string(f.storedDepth) + ": " + (f.passed ? "passed" : "failed");
        }
        std::printf("  line %zu, call %zu: draw %zu, primitive %u, depth %u, %s, colour %s, "
                    "%s -> %s\n",
                    e.line, e.call, e.draw, e.primitive, f.depth, test.c_str(),
                    hex(f.color).c_str(), hex(f.before).c_str(), hex(f.after).c_str());
    }
    std::printf("  final: %s\n", hex(history.final).c_str());
    return 0;
}

// The heat map's colours: 0 fragments black, then 1, 2, ... up to the last,
// which stands for that many or more.
const uint32_t kHeat[] = {0x000000, 0x1E3CC8, 0x0096C8, 0x00B450, 0x96D200,
                          0xFFDC00, 0xFF8C00, 0xFF3200, 0xFFFFFF};
const int kHeatLevels = (int)(sizeof(kHeat) / sizeof(kHeat[0])) - 1;

int overdrawCommand(const Invocation& run) {
    Session session;
    int status = session.openTrace(run);
    if (status >= 0 || (status = session.window.open(run.device)) >= 0) {
        return status;
    }
    const inspect::Trace& trace = session.trace;
    std::vector<uint32_t> counts;
    inspect::Picture picture;
    std::string error;
    if (!inspect::fragmentCounts(session.window.replayer(), trace, &counts, &picture, &error)) {
        return replayFailed(error, kExitDevice);
    }
    // The map, and the key on its right: one box a level, 1 at the top.
    const int w = (int)trace.state.width, h = (int)trace.state.height;
    const int keyWidth = 64;
    Image image;
    image.width = w + keyWidth;
    image.height = h;
    image.rgb.assign((size_t)image.width * image.height * 3, 32);
    std::map<uint32_t, uint64_t> histogram;
    uint64_t fragments = 0;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const uint32_t n = counts[(size_t)y * w + x];
            histogram[n]++;
            fragments += n;
            setPixel(&image, x, y, kHeat[std::min<uint32_t>(n, kHeatLevels)]);
        }
    }
    const int box = std::min(40, h / (kHeatLevels + 1));
    for (int level = 1; level <= kHeatLevels; level++) {
        const int y = (level - 1) * (box + 4) + 4;
        fillRect(&image, w + 4, y, 20, box, kHeat[level]);
        drawNumber(&image, w + 28, y, (uint64_t)level, 2, 0xFFFFFF);
    }
    const int written = writePng(run.out, image);
    if (written >= 0) {
        return written;
    }
    std::printf("fragments per pixel of %s (%" PRIu64 " fragments):\n", trace.file.c_str(),
                fragments);
    for (const auto& [n, pixels] : histogram) {
        std::printf("  %u: %" PRIu64 " pixels\n", n, pixels);
    }
    std::printf("key: the column on the right, 1 (top) to %d or more (bottom)\n", kHeatLevels);
    return 0;
}

// diff's exit codes follow diff(1) and cmp(1): 0 the same, 1 different, 2
// trouble (a device that fails included).
int diffCommand(const Invocation& run) {
    const std::string& firstPath = run.positional[0];
    const std::string& secondPath = run.positional[1];
    OutputPlan plan;
    int status = plan.addInput(firstPath);
    if (status < 0) {
        status = plan.addInput(secondPath);
    }
    if (status < 0 && !run.out.empty()) {
        status = plan.addOutput(run.out, true);
    }
    std::string texts[2];
    inspect::Trace traces[2];
    for (int i = 0; i < 2 && status < 0; i++) {
        status = loadTrace(i == 0 ? firstPath : secondPath, &texts[i], &traces[i]);
    }
    if (status >= 0) {
        return status;
    }
    const inspect::TraceDifference difference = inspect::diffTraces(texts[0], texts[1]);
    if (!run.out.empty() && (traces[0].state.width != traces[1].state.width ||
                             traces[0].state.height != traces[1].state.height)) {
        return usageError("cannot write " + quoted(run.out) + ": the pictures are " +
                          std::to_string(traces[0].state.width) + " x " +
                          std::to_string(traces[0].state.height) + " and " +
                          std::to_string(traces[1].state.width) + " x " +
                          std::to_string(traces[1].state.height) + ", not compared pixel by pixel");
    }
    ReplayWindow window;
    if ((status = window.open(run.device)) >= 0) {
        return kExitUsage;
    }
    inspect::Picture pictures[2];
    for (int i = 0; i < 2; i++) {
        std::string error;
        if (!inspect::replayFrame(window.replayer(), traces[i], &pictures[i], &error)) {
            return replayFailed(error, kExitUsage);
        }
    }
    clearProgress();
    if (difference.same) {
        std::printf("the traces are the same call for call\n");
    } else {
        std::printf("first difference: line %zu, call %s, field %s: %s in %s, %s in %s\n",
                    difference.line, difference.call.c_str(), difference.field.c_str(),
                    difference.first.c_str(), firstPath.c_str(), difference.second.c_str(),
                    secondPath.c_str());
        std::printf("lines that differ: %zu\n", difference.differingCalls);
    }
    const int result = difference.same ? 0 : kExitDiffer;
    if (pictures[0].width != pictures[1].width || pictures[0].height != pictures[1].height) {
        std::printf("pictures: %d x %d and %d x %d, not compared\n", pictures[0].width,
                    pictures[0].height, pictures[1].width, pictures[1].height);
        return result;
    }
    // The first picture dimmed to a third, the differing pixels red.
    Image marked = toImage(pictures[0]);
    uint64_t differing = 0;
    for (size_t i = 0; i < pictures[0].argb.size(); i++) {
        uint8_t* p = &marked.rgb[i * 3];
        if ((pictures[0].argb[i] & 0xFFFFFFu) != (pictures[1].argb[i] & 0xFFFFFFu)) {
            differing++;
            p[0] = 255;
            p[1] = p[2] = 0;
        } else {
            p[0] /= 3;
            p[1] /= 3;
            p[2] /= 3;
        }
    }
    std::printf("pixels that differ: %" PRIu64 " of %zu\n", differing, pictures[0].argb.size());
    if (!run.out.empty()) {
        const int written = writePng(run.out, marked);
        if (written >= 0) {
            return written;
        }
    }
    return result;
}

// compare TRACE: the trace replayed on Direct3D 9 and on the stand-in's
// device side by side, in a build with both (Windows). Exit 0 when the
// pictures are the same after every draw, 1 when they differ, 2 for
// trouble (the devices' failures included, as for diff).
int compareTraceCommand(const Invocation& run) {
    const std::string& path = run.positional[0];
    if (!inspect::buildHasDevice(inspect::Device::direct3d9)) {
        return usageError("compare " + path +
                          ": replaying one trace on both devices needs Direct3D 9, which the "
                          "Windows build's inspector has; this one compares two folders of "
                          "steps pictures, one from each device");
    }
    if (run.out.empty() != run.draw.empty()) {
        return usageError("usage: see anemometer-inspect --help for compare");
    }
    size_t chosen = 0;
    std::string error;
    if (!run.draw.empty() && !inspect::parseCompareDraw(run.draw, &chosen, &error)) {
        return usageError(error);
    }
    Session session;
    int status = session.openTrace(run);
    if (status >= 0) {
        return status;
    }
    ReplayWindow standinWindow;
    if (session.window.open(inspect::Device::direct3d9) >= 0 ||
        standinWindow.open(inspect::Device::standin) >= 0) {
        return kExitUsage;
    }
    inspect::StepsDifference difference;
    Image picture;
    if (!inspect::compareReplays(session.window.replayer(), standinWindow.replayer(), session.trace,
                                 run.draw.empty() ? nullptr : &chosen, &difference, &picture,
                                 &error)) {
        return replayFailed(error, kExitUsage);
    }
    clearProgress();
    if (!run.out.empty()) {
        const int written = writePng(run.out, picture);
        if (written >= 0) {
            return written;
        }
    }
    const std::string report =
        run.asJson ? inspect::stepsDifferenceJson("direct3d9", "standin", difference)
                   : inspect::stepsDifferenceText(path + " on Direct3D 9",
                                                  "on the stand-in's device", difference);
    std::fputs(report.c_str(), stdout);
    return difference.firstDiffering < difference.differing.size() ? kExitDiffer : 0;
}

// compare: one trace on both devices, or two folders of steps pictures (no
// trace; its output is checked here as every picture's is).
int compareCommand(const Invocation& run) {
    if (run.positional.size() == 1) {
        return compareTraceCommand(run);
    }
    if (!run.out.empty()) {
        OutputPlan plan;
        const int status = plan.addOutput(run.out, true);
        if (status >= 0) {
            return status;
        }
    }
    return inspect::compareCommand(run.positional, run.draw, run.out, run.asJson);
}

// The commands, each with the arguments it takes. A command whose number of
// arguments is kCountedByCommand checks it itself (compare says what one
// argument, a trace, would need).
const size_t kCountedByCommand = (size_t)-1;
struct Command {
    const char* name;
    size_t positional;
    bool out;      // takes --out
    bool needsOut; // and needs it
    bool sheet, highlight, json, csv;
    bool wire;   // takes --wire and --triangle
    bool draw;   // takes --draw N
    bool onDraw; // its second argument is a draw's number
    int (*run)(const Invocation&);
};
const Command kCommands[] = {
    {"replay", 1, true, true, false, false, false, false, false, false, false, replayCommand},
    {"steps", 1, true, true, true, true, true, false, true, true, false, stepsCommand},
    {"pixel", 3, false, false, false, false, true, false, false, false, false, pixelCommand},
    {"overdraw", 1, true, true, false, false, false, false, false, false, false, overdrawCommand},
    {"diff", 2, true, false, false, false, false, false, false, false, false, diffCommand},
    {"state", 2, false, false, false, false, true, false, false, false, true, drawFactsCommand},
    {"vertices", 2, false, false, false, false, true, true, false, false, true, drawFactsCommand},
    {"triangles", 2, false, false, false, false, true, true, false, false, true, drawFactsCommand},
    {"compare", kCountedByCommand, true, false, false, false, true, false, false, true, false,
     compareCommand},
};

// Reads the command line into *run; -1 when good, else the exit code (compare
// runs here, and its exit code is the one given).
int parseArguments(std::vector<std::string> args, Invocation* run, const Command** command) {
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("anemometer-inspect %s\n", ANEMOMETER_VERSION);
        return 0;
    }
    run->command = args[0];
    const int deviceChosen = inspect::takeDeviceOption(&args, &run->device);
    if (deviceChosen >= 0) {
        return deviceChosen;
    }
    // The options that take a value: where it goes and what it is.
    const std::map<std::string, std::pair<std::string*, const char*>> valued = {
        {"--out", {&run->out, "a file name"}},
        {"--sheet", {&run->sheet, "a file name"}},
        {"--draw", {&run->draw, "a number"}},
        {"--triangle", {&run->triangle, "a number"}}};
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& arg = args[i];
        const auto option = valued.find(arg);
        if (option != valued.end()) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return usageError(arg + " needs " + option->second.second);
            }
            std::string& target = *option->second.first;
            if (!target.empty()) {
                return usageError(arg + " given twice");
            }
            target = args[++i];
        } else if (arg == "--highlight") {
            run->highlight = true;
        } else if (arg == "--wire") {
            run->wire = true;
        } else if (arg == "--csv") {
            run->asCsv = true;
        } else if (arg == "--json") {
            run->asJson = true;
        } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
            return usageError("unknown option " + quoted(arg) + " (--help lists them)");
        } else {
            run->positional.push_back(arg);
        }
    }
    *command = nullptr;
    for (const Command& c : kCommands) {
        *command = run->command == c.name ? &c : *command;
    }
    const Command* c = *command;
    if (c == nullptr) {
        return usageError("unknown command " + quoted(run->command) + " (--help lists them)");
    }
    if ((c->positional != kCountedByCommand && run->positional.size() != c->positional) ||
        (!c->out && !run->out.empty()) || (!c->sheet && !run->sheet.empty()) ||
        (!c->highlight && run->highlight) || (!c->json && run->asJson) || (!c->csv && run->asCsv) ||
        (run->asJson && run->asCsv) || (c->needsOut && run->out.empty()) ||
        (!c->wire && (run->wire || !run->triangle.empty())) || (!c->draw && !run->draw.empty()) ||
        (run->wire && run->highlight) || (!run->triangle.empty() && run->draw.empty())) {
        return usageError("usage: see anemometer-inspect --help for " + run->command);
    }
    if (c->onDraw) {
        run->draw = run->positional[1];
    }
    const int deviceCanDo = inspect::checkDeviceCanDo(run->command, run->device, run->highlight,
                                                      run->wire, run->asJson);
    if (deviceCanDo >= 0) {
        return deviceCanDo;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    setToolName("anemometer-inspect");
    catchInterrupts();
    Invocation run;
    const Command* command = nullptr;
    const int parsed =
        parseArguments(std::vector<std::string>(argv + 1, argv + argc), &run, &command);
    if (parsed >= 0) {
        return parsed;
    }
    const int status = command->run(run);
    clearProgress();
    // What went to standard output is part of the work: a pipe closed on it
    // (SIGPIPE) or a full disk is said, not taken for success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        return interruptSignal() != 0 ? interrupted() : usageError("standard output: write failed");
    }
    return status;
}
