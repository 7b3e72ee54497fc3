// anemometer-inspect: reads a frame's trace (written by anemometer-capture
// --trace) and replays it through the stand-in device (on Windows, through
// Direct3D 9 itself: tools/replay/device_choice.h): the picture, the
// picture after each draw, a pixel's history, fragments per pixel, and the
// difference of two traces. The replay itself is tools/replay/replay.h;
// this file reads the files, checks the outputs and writes them.
#include "tools/capture/image.h"
#include "tools/capture/name_pattern.h"
#include "tools/cli/output_file.h"
#include "tools/harness/harness.h"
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
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kExitDevice = 1;
const int kExitUsage = 2;
// A trace file larger than this is refused before it is read.
const std::streamoff kMaxTraceBytes = 1 << 30;

const char kUsage[] =
    "usage: anemometer-inspect replay TRACE --out F.png\n"
    "       anemometer-inspect steps TRACE --out 'draw%03d.png' [--highlight] [--sheet F.png]\n"
    "       anemometer-inspect pixel TRACE X Y [--json]\n"
    "       anemometer-inspect overdraw TRACE --out F.png\n"
    "       anemometer-inspect diff A.jsonl B.jsonl [--out D.png]\n"
    "       anemometer-inspect compare STEPS_A STEPS_B [--draw N --out D.png] [--json]\n"
    "\n"
    "Replays a frame's trace (anemometer-capture --trace) through the stand-in device\n"
    "(this build's on Linux) or Direct3D 9 itself (the Windows build's).\n"
    "  replay    the frame's picture\n"
    "  steps     the picture after each draw, numbered by draw from 0; --highlight\n"
    "            shows the pixels the draw wrote in yellow over the picture dimmed;\n"
    "            --sheet also puts them all on one contact sheet; lists the draws\n"
    "            with the names the program gave its parts\n"
    "  pixel     the history of pixel X, Y: the value before the frame, each clear\n"
    "            and fragment that reached it, and the final value (--json for scripts)\n"
    "  overdraw  fragments per pixel as a heat map with its scale (the key on the\n"
    "            right, from 1 at the top), and how many pixels had each count\n"
    "  diff      the first call that differs, how many differ, and the pixels that\n"
    "            differ between the two replayed frames (--out: marked in red)\n"
    "  compare   two folders of steps pictures of one frame, from two replays of it:\n"
    "            the pixels that differ after each draw and the first draw that makes\n"
    "            a difference; --out: draw N's difference in red (--json for scripts)\n"
    "  --device standin|direct3d9  the device to replay on: the stand-in (this build's\n"
    "            only device on Linux) or Direct3D 9 itself (the Windows build's); on\n"
    "            Direct3D 9 a pixel's history is told draw by draw, without fragments\n"
    "Exit codes: 0 done, 1 no Direct3D 9 device, 2 bad arguments, a bad trace or an\n"
    "output that cannot be written (one line on stderr, no output file).\n";

int usageError(const std::string& message) {
    std::fprintf(stderr, "anemometer-inspect: %s\n", message.c_str());
    return kExitUsage;
}

// Reads a whole trace and parses it; -1 when read, else the exit code.
int loadTrace(const std::string& path, std::string* text, inspect::Trace* trace) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return usageError(path + ": " + std::strerror(errno));
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxTraceBytes) {
        return usageError(path + ": not a readable trace of at most 1 GiB");
    }
    in.seekg(0);
    text->assign((size_t)size, '\0');
    in.read(&(*text)[0], size);
    std::string error;
    if (!in || !inspect::parseTrace(*text, path, trace, &error)) {
        return usageError(in ? error : path + ": could not be read");
    }
    return -1;
}

Image toImage(const inspect::Picture& picture) {
    Image image;
    image.width = picture.width;
    image.height = picture.height;
    image.rgb.resize(picture.argb.size() * 3);
    for (size_t i = 0; i < picture.argb.size(); i++) {
        image.rgb[i * 3] = (uint8_t)(picture.argb[i] >> 16);
        image.rgb[i * 3 + 1] = (uint8_t)(picture.argb[i] >> 8);
        image.rgb[i * 3 + 2] = (uint8_t)picture.argb[i];
    }
    return image;
}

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

// Writes a number at x, y with digits `scale` pixels a dot, on a dark box.
void drawNumber(Image* image, int x, int y, uint64_t number, int scale, uint32_t rgb) {
    const std::string digits = std::to_string(number);
    fillRect(image, x, y, (int)digits.size() * 4 * scale + scale, 7 * scale, 0x000000);
    for (size_t d = 0; d < digits.size(); d++) {
        const uint16_t* glyph = kDigits[digits[d] - '0'];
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

// Checks every output before any work; -1 when all can be written, else
// the exit code. Two names of the same file are refused.
int checkOutputs(const std::vector<std::string>& paths) {
    std::map<std::string, std::string> seen;
    for (const std::string& path : paths) {
        OutputTarget target;
        std::string error;
        if (!checkOutput(path, &target, &error)) {
            return usageError(error);
        }
        auto [it, fresh] = seen.emplace(target.identity, path);
        if (!fresh) {
            return usageError(path + " and " + it->second + " are the same file");
        }
    }
    return -1;
}

// Writes one PNG in place; -1 when written, else the exit code.
int writePng(const std::string& path, const Image& image) {
    std::vector<uint8_t> png;
    std::string error;
    if (!encodePng(image, &png)) {
        return usageError(path + ": the PNG encoder failed");
    }
    if (!writeFileAtomically(path, png, &error)) {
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

int replayCommand(HWND window, const inspect::Trace& trace, const std::string& out) {
    inspect::Picture picture;
    std::string error;
    if (!inspect::replayFrame(inspect::hostReplayer(window), trace, &picture, &error)) {
        std::fprintf(stderr, "anemometer-inspect: %s\n", error.c_str());
        return kExitDevice;
    }
    const int written = writePng(out, toImage(picture));
    return written >= 0 ? written : 0;
}

int stepsCommand(HWND window, const inspect::Trace& trace, const std::string& out, bool highlight,
                 const std::string& sheet) {
    NamePattern pattern;
    if (!parsePattern(out, &pattern)) {
        return usageError("steps needs --out '" + out +
                          "' to hold one integer field: %d, %i or %u with flags 0 or - and "
                          "a width up to 20 (%% for a percent sign)");
    }
    size_t draws = 0;
    for (const inspect::Call& call : trace.calls) {
        draws += call.name == "DrawPrimitive" ? 1 : 0;
    }
    std::vector<std::string> names;
    for (size_t d = 0; d < draws; d++) {
        names.push_back(nameFor(pattern, (int64_t)d));
    }
    if (!sheet.empty()) {
        names.push_back(sheet);
    }
    const int checked = checkOutputs(names);
    if (checked >= 0) {
        return checked;
    }
    // The contact sheet: each step at a quarter of its size, eight a row,
    // numbered by draw.
    const int kScale = 4, kColumns = 8, kGap = 4;
    const int cellW = (int)trace.state.width / kScale, cellH = (int)trace.state.height / kScale;
    const int rows = (int)((draws + kColumns - 1) / kColumns);
    Image contact;
    if (!sheet.empty() && draws > 0) {
        contact.width = kGap + kColumns * (cellW + kGap);
        contact.height = kGap + rows * (cellH + kGap);
        contact.rgb.assign((size_t)contact.width * contact.height * 3, 64);
    }
    int failed = -1;
    std::string error;
    const bool done = inspect::replaySteps(
        inspect::hostReplayer(window), trace,
        [&](const inspect::Step& step) {
            const Image image =
                toImage(highlight ? inspect::highlightedPicture(step) : step.picture);
            failed = writePng(names[step.draw], image);
            if (failed >= 0 || sheet.empty()) {
                return failed < 0;
            }
            const int x0 = kGap + (int)(step.draw % kColumns) * (cellW + kGap);
            const int y0 = kGap + (int)(step.draw / kColumns) * (cellH + kGap);
            for (int y = 0; y < cellH; y++) {
                for (int x = 0; x < cellW; x++) {
                    // The brightest of the block, so thin lines stay visible.
                    uint32_t best = 0;
                    int bestSum = -1;
                    for (int j = 0; j < kScale; j++) {
                        for (int i = 0; i < kScale; i++) {
                            const uint8_t* p = &image.rgb[((size_t)(y * kScale + j) * image.width +
                                                           x * kScale + i) *
                                                          3];
                            if (p[0] + p[1] + p[2] > bestSum) {
                                bestSum = p[0] + p[1] + p[2];
                                best = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
                            }
                        }
                    }
                    setPixel(&contact, x0 + x, y0 + y, best);
                }
            }
            drawNumber(&contact, x0, y0, step.draw, 2, 0xFFFFFF);
            return true;
        },
        &error);
    if (failed >= 0) {
        return failed;
    }
    if (!done) {
        std::fprintf(stderr, "anemometer-inspect: %s\n", error.c_str());
        return kExitDevice;
    }
    if (!sheet.empty() && draws > 0) {
        const int written = writePng(sheet, contact);
        if (written >= 0) {
            return written;
        }
    }
    std::printf("%zu draws: %s%s%s\n", draws, draws ? names[0].c_str() : "(none)",
                draws > 1 ? " to " : "", draws > 1 ? names[draws - 1].c_str() : "");
    for (const inspect::DrawReport& report : inspect::reportDraws(trace)) {
        std::printf("  draw %zu, line %zu: %s%s%s\n", report.draw, report.line,
                    report.label.c_str(), report.label.empty() ? "" : ": ",
                    inspect::describeCall(trace.calls[report.call]).c_str());
    }
    return 0;
}

int pixelCommand(HWND window, const inspect::Trace& trace, const char* xText, const char* yText,
                 bool asJson) {
    long x = 0, y = 0;
    if (!parseCoordinate(xText, &x) || !parseCoordinate(yText, &y) ||
        x >= (long)trace.state.width || y >= (long)trace.state.height) {
        return usageError(inspect::pixelOutside(trace, xText, yText));
    }
    if (!standin::raster::kFragmentPaths) {
        return inspect::realDevicePixel(window, trace, (int)x, (int)y, asJson);
    }
    std::vector<inspect::PixelHistory> histories;
    std::string error;
    if (!inspect::pixelHistories(inspect::hostReplayer(window), trace, (int)x, (int)y, 1, 1,
                                 &histories, &error)) {
        std::fprintf(stderr, "anemometer-inspect: %s\n", error.c_str());
        return kExitDevice;
    }
    const inspect::PixelHistory& history = histories[0];
    if (asJson) {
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

int overdrawCommand(HWND window, const inspect::Trace& trace, const std::string& out) {
    const int checked = checkOutputs({out});
    if (checked >= 0) {
        return checked;
    }
    std::vector<uint32_t> counts;
    inspect::Picture picture;
    std::string error;
    if (!inspect::fragmentCounts(inspect::hostReplayer(window), trace, &counts, &picture, &error)) {
        std::fprintf(stderr, "anemometer-inspect: %s\n", error.c_str());
        return kExitDevice;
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
    const int written = writePng(out, image);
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

int diffCommand(HWND window, const std::string& firstPath, const std::string& secondPath,
                const std::string& out) {
    std::string texts[2];
    inspect::Trace traces[2];
    for (int i = 0; i < 2; i++) {
        const int loaded = loadTrace(i == 0 ? firstPath : secondPath, &texts[i], &traces[i]);
        if (loaded >= 0) {
            return loaded;
        }
    }
    if (!out.empty()) {
        const int checked = checkOutputs({out});
        if (checked >= 0) {
            return checked;
        }
    }
    const inspect::TraceDifference difference = inspect::diffTraces(texts[0], texts[1]);
    if (difference.same) {
        std::printf("the traces are the same call for call\n");
    } else {
        std::printf("first difference: line %zu, call %s, field %s: %s in %s, %s in %s\n",
                    difference.line, difference.call.c_str(), difference.field.c_str(),
                    difference.first.c_str(), firstPath.c_str(), difference.second.c_str(),
                    secondPath.c_str());
        std::printf("lines that differ: %zu\n", difference.differingCalls);
    }
    inspect::Picture pictures[2];
    for (int i = 0; i < 2; i++) {
        std::string error;
        if (!inspect::replayFrame(inspect::hostReplayer(window), traces[i], &pictures[i], &error)) {
            std::fprintf(stderr, "anemometer-inspect: %s\n", error.c_str());
            return kExitDevice;
        }
    }
    if (pictures[0].width != pictures[1].width || pictures[0].height != pictures[1].height) {
        std::printf("pictures: %d x %d and %d x %d, not compared\n", pictures[0].width,
                    pictures[0].height, pictures[1].width, pictures[1].height);
        return 0;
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
    if (!out.empty()) {
        const int written = writePng(out, marked);
        if (written >= 0) {
            return written;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::string command = args[0];
    if (command == "compare") {
        return inspect::compareCommand(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    const int deviceChosen = inspect::takeDeviceOption(&args);
    if (deviceChosen >= 0) {
        return deviceChosen;
    }
    std::vector<std::string> positional;
    std::string out, sheet;
    bool highlight = false, asJson = false;
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& arg = args[i];
        if (arg == "--out" || arg == "--sheet") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return usageError(arg + " needs a file name");
            }
            std::string& target = arg == "--out" ? out : sheet;
            if (!target.empty()) {
                return usageError(arg + " given twice");
            }
            target = args[++i];
        } else if (arg == "--highlight") {
            highlight = true;
        } else if (arg == "--json") {
            asJson = true;
        } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
            return usageError("unknown option " + arg + " (--help lists them)");
        } else {
            positional.push_back(arg);
        }
    }
    struct Shape {
        const char* name;
        size_t positional;
        bool out, sheet, highlight, json;
    };
    static const Shape kShapes[] = {{"replay", 1, true, false, false, false},
                                    {"steps", 1, true, true, true, false},
                                    {"pixel", 3, false, false, false, true},
                                    {"overdraw", 1, true, false, false, false},
                                    {"diff", 2, true, false, false, false}};
    const Shape* shape = nullptr;
    for (const Shape& s : kShapes) {
        shape = command == s.name ? &s : shape;
    }
    if (shape == nullptr) {
        return usageError("unknown command " + command + " (--help lists them)");
    }
    if (positional.size() != shape->positional || (!shape->out && !out.empty()) ||
        (!shape->sheet && !sheet.empty()) || (!shape->highlight && highlight) ||
        (!shape->json && asJson) || (out.empty() && command != "diff" && command != "pixel")) {
        return usageError("usage: see anemometer-inspect --help for " + command);
    }
    const int deviceCanDo = inspect::checkDeviceCanDo(command, highlight);
    if (deviceCanDo >= 0) {
        return deviceCanDo;
    }
    if (command == "replay" || command == "overdraw") {
        const int checked = checkOutputs({out});
        if (checked >= 0) {
            return checked;
        }
    }
    std::string text;
    inspect::Trace trace;
    if (command != "diff") {
        const int loaded = loadTrace(positional[0], &text, &trace);
        if (loaded >= 0) {
            return loaded;
        }
    }
    harness::useHeadless(true);
    HWND window = inspect::createReplayWindow();
    if (window == nullptr) {
        std::fprintf(stderr, "anemometer-inspect: no window for the replay's device\n");
        return kExitDevice;
    }
    int status = 0;
    if (command == "replay") {
        status = replayCommand(window, trace, out);
    } else if (command == "steps") {
        status = stepsCommand(window, trace, out, highlight, sheet);
    } else if (command == "pixel") {
        status = pixelCommand(window, trace, positional[1].c_str(), positional[2].c_str(), asJson);
    } else if (command == "overdraw") {
        status = overdrawCommand(window, trace, out);
    } else {
        status = diffCommand(window, positional[0], positional[1], out);
    }
    DestroyWindow(window);
    return status;
}
