// bench_frame: what one frame of the program costs, from the program's own
// code (drawScene, drawFrame, the mesh routines) on whichever Direct3D 9 it
// is built against.
//
//   bench_frame                 all figures on the stand-in (Linux), memory
//                               watched over 1,000,000 presented frames
//   bench_frame --quick         the same with memory watched over 100,000
//   bench_frame --frame-time [RUNS FRAMES]
//                               only the presented frame's time, one line:
//                               "frame_us MEDIAN MIN MAX RUNS FRAMES" (both builds;
//                               bench/bench_wine.sh compares the two)
//   bench_frame --frames N      N presented frames and exit (for callgrind)
//   bench_frame --bound-frames N
//                               the lower bound's writes (figure 4) N times
//                               and exit (for callgrind)
//   bench_frame --instructions PROGRAM
//                               figure 3 for another bench_frame PROGRAM
//                               (one line "instructions_per_frame IR"; the
//                               interleaved run against today's main)
//   bench_frame --startup       one start-up to the first presented frame,
//                               one line "startup_us FROM_MAIN FROM_EXEC"
//   bench_frame --capture-cost CAPTURE
//                               the capture tool CAPTURE per frame, run as
//                               users run it, against drawScene
//   bench_frame --window SECONDS
//                               the program's window on the display in
//                               DISPLAY for SECONDS, one line "window FRAMES
//                               SECONDS CPU_SECONDS" (bench/bench_window.sh)
//   bench_frame --window-unpresented SECONDS
//                               the same frames unpresented, 60 a second
//                               ("window_unpresented ...")
//
// Timed figures are medians of kRuns runs of kFramesPerRun frames each,
// with the fastest and slowest run.
#include "app/app.h"
#include "gfx/device.h"
#include "gfx/vertex.h"
#include "scene/scene.h"
#include "tools/harness/harness.h"

#ifndef _WIN32
#include "d3d9/recorder.h"
#include "d3d9/standin.h"
#include "bench/resident.h"
#include "win32/window_host.h"
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
// Counts the heap traffic of the process: every malloc, calloc and realloc
// (operator new comes through malloc), passed on to glibc's own allocator.
// The program's vertex arrays (new (std::nothrow) ColorVertex[n] in the mesh
// routines) are counted apart through the nothrow array operator new.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void __libc_free(void* block);

namespace {
uint64_t heapCalls = 0;
uint64_t heapBytes = 0;
uint64_t programArrayCalls = 0;
uint64_t programArrayBytes = 0;
} // namespace

extern "C" void* malloc(size_t size) {
    heapCalls++;
    heapBytes += size;
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    heapCalls++;
    heapBytes += count * size;
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) {
    heapCalls++;
    heapBytes += size;
    return __libc_realloc(block, size);
}
extern "C" void free(void* block) {
    __libc_free(block);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    programArrayCalls++;
    programArrayBytes += size;
    return std::malloc(size);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    std::free(block);
}
#endif

namespace {

const int kRuns = 21;
const int kFramesPerRun = 200;

using Clock = std::chrono::steady_clock;

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    Spread s;
    size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    return s;
}

// Microseconds per call of `work`, kRuns runs of kFramesPerRun calls; only
// `work` is timed, `before` runs untimed ahead of each call.
template <typename Before, typename Work> Spread timePerCallAfter(Before before, Work work) {
    std::vector<double> runs;
    for (int r = 0; r < kRuns; r++) {
        Clock::duration took{};
        for (int i = 0; i < kFramesPerRun; i++) {
            before();
            Clock::time_point start = Clock::now();
            work();
            took += Clock::now() - start;
        }
        runs.push_back(std::chrono::duration<double, std::micro>(took).count() / kFramesPerRun);
    }
    return spreadOf(runs);
}

// The same with nothing before.
template <typename Work> Spread timePerCall(Work work) {
    return timePerCallAfter([] {}, work);
}

// The program's own set-up (setupDevice), then Present made not to wait for
// the display's refresh (D3DPRESENT_INTERVAL_IMMEDIATE). A device changes its
// presentation interval only through Reset, which returns the render states
// to their defaults: the program's initial ones are set again (startProgram
// sets the projection afterwards). The saved parameters get the interval
// too, so that the program's own reset of a lost device keeps it. A failed
// Reset leaves no device, which startProgram reports.
void setupImmediateDevice(HWND window) {
    setupDevice(window);
    if (device == nullptr) {
        return;
    }
    savedPresentParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    D3DPRESENT_PARAMETERS d3dpp = savedPresentParameters;
    if (FAILED(device->Reset(&d3dpp))) {
        std::fprintf(stderr, "bench_frame: Reset to D3DPRESENT_INTERVAL_IMMEDIATE failed\n");
        releaseDevice();
        return;
    }
    setInitialRenderStates();
}

// True when the program started; else says what failed.
bool started(harness::Start start) {
    if (start == harness::Start::NoWindow) {
        std::fprintf(stderr, "bench_frame: the window could not be created\n");
    } else if (start == harness::Start::NoDevice) {
        std::fprintf(stderr, "bench_frame: Direct3D 9 could not create its device\n");
    }
    return start == harness::Start::Started;
}

// Starts the program as capture does: its window (hidden), its device.
bool startProgram(bool immediate) {
    harness::useHeadless(true);
    return started(
        harness::startProgram(SW_HIDE, nullptr, immediate ? setupImmediateDevice : setupDevice));
}

// RUNS runs of FRAMES presented frames after FRAMES warm-up frames (Wine's
// frames are a hundred times slower than the stand-in's: its runs are short).
// With `each`, every measured frame is also timed on its own and the times
// follow on a line `frame_times_us T1 T2 ...`, for the distribution's plot.
int frameTimeOnly(int runs, int framesPerRun, bool each) {
    if (!startProgram(true)) {
        return 1;
    }
    for (int i = 0; i < framesPerRun; i++) {
        drawFrame();
    }
    std::vector<double> perFrame;
    std::vector<double> frameTimes;
    for (int r = 0; r < runs; r++) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < framesPerRun; i++) {
            Clock::time_point frameStart = each ? Clock::now() : start;
            drawFrame();
            if (each) {
                std::chrono::duration<double, std::micro> frame = Clock::now() - frameStart;
                frameTimes.push_back(frame.count());
            }
        }
        std::chrono::duration<double, std::micro> took = Clock::now() - start;
        perFrame.push_back(took.count() / framesPerRun);
    }
    Spread s = spreadOf(perFrame);
    std::printf("frame_us %.2f %.2f %.2f %d %d\n", s.median, s.min, s.max, runs, framesPerRun);
    if (each) {
        std::printf("frame_times_us");
        for (double t : frameTimes) {
            std::printf(" %.2f", t);
        }
        std::printf("\n");
    }
    releaseDevice();
    return 0;
}

#ifndef _WIN32

// The rotor at the angle the program's loop gives its frame number `frame`
// (presentFrame turns it by one degree a frame, from 0 to 359), for frames
// drawn by drawScene without presentFrame.
void setAngleOfFrame(long frame) {
    angle = (float)(frame % 360);
}

void printFigure(const char* name, const Spread& s, const char* goal) {
    std::printf("  %-44s %9.1f us  (min %.1f, max %.1f; %d runs x %d frames)%s%s\n", name, s.median,
                s.min, s.max, kRuns, kFramesPerRun, goal[0] ? "  " : "", goal);
}

double monotonicSeconds(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// The process's start (field 22 of /proc/self/stat, clock ticks since boot)
// in seconds of CLOCK_BOOTTIME; -1 when it cannot be read.
double processStartSeconds() {
    FILE* stat = std::fopen("/proc/self/stat", "r");
    if (stat == nullptr) {
        return -1;
    }
    char text[1024];
    size_t n = std::fread(text, 1, sizeof(text) - 1, stat);
    std::fclose(stat);
    text[n] = 0;
    const char* p = std::strrchr(text, ')');
    if (p == nullptr) {
        return -1;
    }
    // Fields after the command name start at field 3.
    int field = 2;
    while (*p && field < 22) {
        if (*p == ' ') {
            field++;
        }
        p++;
    }
    return std::strtod(p, nullptr) / (double)sysconf(_SC_CLK_TCK);
}

// The program's start as WinMain makes it: the window shown (headless or on
// the display in DISPLAY), its own device set-up, the projection.
bool startShownProgram(bool headless) {
    harness::useHeadless(headless);
    return started(harness::startProgram(SW_SHOWDEFAULT));
}

// The real program path: the window shown (under Xvfb when DISPLAY is set,
// else headless), the program's own device set-up, the first frame.
int startupOnce(double mainEntry) {
    bool headless = std::getenv("DISPLAY") == nullptr || std::getenv("DISPLAY")[0] == 0;
    if (!startShownProgram(headless)) {
        return 1;
    }
    drawFrame();
    double end = monotonicSeconds(CLOCK_BOOTTIME);
    double started = processStartSeconds();
    std::printf("startup_us %.1f %.1f %s\n", (end - mainEntry) * 1e6,
                started < 0 ? -1.0 : (end - started) * 1e6, headless ? "headless" : "display");
    releaseDevice();
    return 0;
}

// The scene's geometry without its pixels: the program's drawScene under a
// projection moved 1,000,000 view widths to the side (a translation of clip
// space: x + 1,000,000 w), far past the rasterizer's guard band, so that
// every triangle is wholly outside its right plane. The mesh routines
// generate, the device copies, transforms and classifies every vertex as in
// a frame, and no triangle reaches the rasterizer. (The program's eye cannot
// do this: it always looks at the model.) The program's projection is set
// again after the frame.
void drawSceneOffView() {
    D3DMATRIX projection;
    device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMATRIX aside;
    D3DXMatrixTranslation(&aside, 1.0e6f, 0.0f, 0.0f);
    const D3DXMATRIX offView = D3DXMATRIX(projection) * aside;
    device->SetTransform(D3DTS_PROJECTION, &offView);
    drawScene();
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

// The lower bound of a frame: the writes its pixels need and nothing else.
// From one real frame of the program, taken through the device's fragment
// sink, it keeps each row's drawn extent (what the colour and depth clears
// of the next frame must rewrite) and the runs of covered pixels of one
// colour and depth, each pixel's final value once. writeBound then does
// those writes with plain fills, outside any device: the clears of the
// extents, then every run.
struct BoundRun {
    uint32_t offset = 0; // y * width + x of the run's first pixel
    uint32_t length = 0;
    uint32_t color = 0;
    uint16_t depth = 0;
};

struct BoundFrame {
    std::vector<BoundRun> clears; // one a drawn row: its extent
    std::vector<BoundRun> runs;
    size_t covered = 0; // pixels written at least once
};

// The bound's frames: those of kBoundAngles rotor angles, every
// 360 / kBoundAngles degrees, written in turn into one pair of buffers.
const int kBoundAngles = 36;
struct Bound {
    int width = 0;
    int height = 0;
    std::vector<BoundFrame> frames;
    size_t next = 0;
    std::vector<uint32_t> color;
    std::vector<uint16_t> depth;
};

// The final colour and depth of every pixel the frame wrote.
class FinalPixels : public standin::raster::FragmentSink {
  public:
    FinalPixels(int width, int height)
        : width(width), height(height), written((size_t)width * height, 0),
          color((size_t)width * height, 0), depth((size_t)width * height, 0) {}
    void fragment(const standin::raster::Fragment& f) override {
        if (!f.passed || f.x < 0 || f.y < 0 || f.x >= width || f.y >= height) {
            return;
        }
        size_t i = (size_t)f.y * width + f.x;
        written[i] = 1;
        color[i] = f.after;
        depth[i] = f.depth;
    }
    const int width;
    const int height;
    std::vector<uint8_t> written;
    std::vector<uint32_t> color;
    std::vector<uint16_t> depth;
};

// The frame drawScene draws now as a BoundFrame.
BoundFrame boundOfFrame(int width, int height) {
    FinalPixels pixels(width, height);
    standin::setFragmentSink(device, &pixels);
    drawScene();
    standin::setFragmentSink(device, nullptr);
    BoundFrame bound;
    for (int y = 0; y < height; y++) {
        const size_t row = (size_t)y * width;
        int first = -1;
        int last = -1;
        for (int x = 0; x < width; x++) {
            size_t i = row + x;
            if (!pixels.written[i]) {
                continue;
            }
            bound.covered++;
            first = first < 0 ? x : first;
            last = x;
            BoundRun* run = bound.runs.empty() ? nullptr : &bound.runs.back();
            if (run != nullptr && run->offset + run->length == i && run->color == pixels.color[i] &&
                run->depth == pixels.depth[i]) {
                run->length++;
            } else {
                bound.runs.push_back({(uint32_t)i, 1, pixels.color[i], pixels.depth[i]});
            }
        }
        if (first >= 0) {
            bound.clears.push_back(
                {(uint32_t)(row + first), (uint32_t)(last - first + 1), 0xFF000000u, 0xFFFF});
        }
    }
    return bound;
}

// The bound's frames from the program's device (the rotor angle is left as
// it was); false (and why) when the back buffer's size cannot be read.
bool makeBound(Bound* bound, std::string* error) {
    IDirect3DSurface9* back = nullptr;
    D3DSURFACE_DESC desc;
    bool sized = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK &&
                 back->GetDesc(&desc) == D3D_OK;
    if (back != nullptr) {
        back->Release();
    }
    if (!sized) {
        *error = "the back buffer's size could not be read";
        return false;
    }
    bound->width = (int)desc.Width;
    bound->height = (int)desc.Height;
    float savedAngle = angle;
    for (int i = 0; i < kBoundAngles; i++) {
        angle = (float)(i * (360 / kBoundAngles));
        bound->frames.push_back(boundOfFrame(bound->width, bound->height));
    }
    angle = savedAngle;
    bound->color.assign((size_t)bound->width * bound->height, 0xFF000000u);
    bound->depth.assign((size_t)bound->width * bound->height, 0xFFFF);
    return true;
}

// One frame of the bound: the clears of its drawn extents, then its runs.
void writeBound(Bound& bound) {
    const BoundFrame& frame = bound.frames[bound.next];
    bound.next = (bound.next + 1) % bound.frames.size();
    uint32_t* color = bound.color.data();
    uint16_t* depth = bound.depth.data();
    for (const BoundRun& r : frame.clears) {
        std::fill(color + r.offset, color + r.offset + r.length, r.color);
        std::fill(depth + r.offset, depth + r.offset + r.length, r.depth);
    }
    for (const BoundRun& r : frame.runs) {
        std::fill(color + r.offset, color + r.offset + r.length, r.color);
        std::fill(depth + r.offset, depth + r.offset + r.length, r.depth);
    }
    asm volatile("" : : "r"(color), "r"(depth) : "memory");
}

// Triangles the recorder saw reach the rasterizer in one frame of `draw`.
uint64_t trianglesDrawn(void (*draw)()) {
    standin::setRecording(device, true);
    draw();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    uint64_t drawn = 0;
    uint64_t total = 0;
    for (const standin::RecordedCall& call : standin::recordedCalls(device)) {
        if (call.isDraw) {
            drawn += call.draw.trianglesDrawn;
            total += call.draw.primitiveCount;
        }
    }
    standin::setRecording(device, false);
    return total == 0 ? UINT64_MAX : drawn;
}

// This program's own path; empty when /proc/self/exe cannot be read.
std::string selfPath() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        return "";
    }
    self[n] = 0;
    return self;
}

// Instructions per frame under callgrind: PROGRAM run with `MODE frames`
// and with `MODE 0`, the difference of their totals over `frames`; -1 when
// valgrind is missing or a run failed.
double callgrindPerFrame(const std::string& program, const char* mode, int frames) {
    if (std::system("command -v valgrind >/dev/null 2>&1") != 0) {
        return -1;
    }
    double totals[2] = {-1, -1};
    const int counts[2] = {frames, 0};
    for (int i = 0; i < 2; i++) {
        std::string out =
            "/tmp/bench_frame.callgrind." + std::to_string(getpid()) + "." + std::to_string(i);
        std::string command = "SDL_VIDEODRIVER=dummy valgrind --tool=callgrind -q "
                              "--callgrind-out-file=" +
                              out + " '" + program + "' " + mode + " " + std::to_string(counts[i]) +
                              " >/dev/null 2>&1";
        int status = std::system(command.c_str());
        FILE* file = status == 0 ? std::fopen(out.c_str(), "r") : nullptr;
        char line[512];
        while (file != nullptr && std::fgets(line, sizeof(line), file) != nullptr) {
            if (std::strncmp(line, "totals:", 7) == 0 || std::strncmp(line, "summary:", 8) == 0) {
                totals[i] = std::strtod(std::strchr(line, ':') + 1, nullptr);
            }
        }
        if (file != nullptr) {
            std::fclose(file);
        }
        std::remove(out.c_str());
        if (totals[i] < 0) {
            return -1;
        }
    }
    return (totals[0] - totals[1]) / frames;
}

const int kCallgrindFrames = 50;

// Figure 3: this program's presented frames and the lower bound's writes
// (figure 4) under callgrind.
void callgrindFigure() {
    if (std::system("command -v valgrind >/dev/null 2>&1") != 0) {
        std::printf("3. instructions per frame: SKIPPED (valgrind not installed; Debian package "
                    "valgrind)\n");
        return;
    }
    std::string self = selfPath();
    double frame = self.empty() ? -1 : callgrindPerFrame(self, "--frames", kCallgrindFrames);
    double bound = self.empty() ? -1 : callgrindPerFrame(self, "--bound-frames", kCallgrindFrames);
    if (frame < 0 || bound < 0) {
        std::printf("3. instructions per frame: FAILED (valgrind run or its output unusable)\n");
        return;
    }
    std::printf("3. instructions per frame (callgrind Ir, (run of %d frames - run of 0) / %d; "
                "one measurement, callgrind counts exactly):\n",
                kCallgrindFrames, kCallgrindFrames);
    std::printf("  %.0f Ir per presented frame  goal <= 1000000: %s\n", frame,
                frame <= 1000000 ? "met" : "MISSED");
    std::printf("  %.0f Ir per frame of the lower bound's writes (figure 4); frame / bound = "
                "%.1f\n",
                bound, frame / bound);
}

// Start-up: this program re-run with --startup, kStartups times.
void startupFigure() {
    const int runs = 7;
    std::string self = selfPath();
    if (self.empty()) {
        std::printf("6. start-up: SKIPPED (/proc/self/exe unreadable)\n");
        return;
    }
    std::vector<double> fromMain;
    std::vector<double> fromExec;
    std::string how;
    for (int i = 0; i < runs; i++) {
        std::string command = "'" + self + "' --startup 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            break;
        }
        char line[256];
        while (std::fgets(line, sizeof(line), pipe) != nullptr) {
            double a = 0;
            double b = 0;
            char mode[32] = {0};
            if (std::sscanf(line, "startup_us %lf %lf %31s", &a, &b, mode) == 3) {
                fromMain.push_back(a);
                fromExec.push_back(b);
                how = mode;
            }
        }
        pclose(pipe);
    }
    if (fromMain.empty()) {
        std::printf("6. start-up: FAILED (no run of --startup reported)\n");
        return;
    }
    Spread m = spreadOf(fromMain);
    Spread e = spreadOf(fromExec);
    std::printf("6. start-up to the return of the first Present (%s; %zu processes; window "
                "shown, setupDevice, setProjection, drawFrame):\n",
                how == "headless" ? "headless: DISPLAY not set" : "on the X display in DISPLAY",
                fromMain.size());
    std::printf("  from main's entry (steady clock)            %9.0f us  (min %.0f, max %.0f)  "
                "goal < 100000 us: %s\n",
                m.median, m.min, m.max, m.median < 100000 ? "met" : "MISSED");
    std::printf("  from process start (/proc/self/stat, 10 ms ticks) %6.0f us  (min %.0f, max "
                "%.0f)  goal < 100000 us: %s\n",
                e.median, e.min, e.max, e.median < 100000 ? "met" : "MISSED");
}

// Seconds of wall time the capture tool takes for `--frame FRAME`, run as
// users run it: no SDL_VIDEODRIVER, whatever this process was given.
double captureSeconds(const char* capture, long frame, const std::string& out) {
    std::string command = std::string("env -u SDL_VIDEODRIVER '") + capture + "' --frame " +
                          std::to_string(frame) + " --out '" + out + "'";
    Clock::time_point start = Clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return status == 0 ? seconds : -1;
}

// 7. The capture tool's cost per frame: (run to frame N - run to frame 0) / N,
// medians of several runs, against drawScene's median measured here.
int captureCostFigure(const char* capture) {
    if (!startProgram(false)) {
        return 1;
    }
    for (int i = 0; i < 1000; i++) {
        drawFrame();
    }
    long sceneFrame = 1000;
    Spread scene = timePerCallAfter([&] { setAngleOfFrame(sceneFrame++); }, drawScene);
    releaseDevice();
    char folder[] = "/tmp/bench_frame_capture_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::printf("7. capture tool: FAILED (no temporary folder)\n");
        return 1;
    }
    const std::string out = std::string(folder) + "/frame.png";
    const long frames = 4000;
    const int runs = 5;
    std::vector<double> perFrame;
    for (int r = 0; r < runs; r++) {
        double none = captureSeconds(capture, 0, out);
        double many = captureSeconds(capture, frames, out);
        if (none < 0 || many < 0) {
            break;
        }
        perFrame.push_back((many - none) / frames * 1e6);
    }
    std::remove(out.c_str());
    rmdir(folder);
    if ((int)perFrame.size() != runs) {
        std::printf("7. capture tool: FAILED (%s did not run)\n", capture);
        return 1;
    }
    Spread cost = spreadOf(perFrame);
    double ratio = cost.median / scene.median;
    std::printf("7. the capture tool per frame, as users run it (no SDL_VIDEODRIVER; (--frame "
                "%ld - --frame 0) / %ld, %d runs):\n",
                frames, frames, runs);
    std::printf("  anemometer-capture per frame                 %9.1f us  (min %.1f, max %.1f)\n",
                cost.median, cost.min, cost.max);
    std::printf("  drawScene (this run)                         %9.1f us  (min %.1f, max %.1f)\n",
                scene.median, scene.min, scene.max);
    std::printf("  capture / drawScene = %.2f  goal <= 1.3: %s\n", ratio,
                ratio <= 1.3 ? "met" : "MISSED");
    return 0;
}

// The program's window on the display in DISPLAY, as WinMain runs it (its
// device presents at the display's refresh), for `seconds` after one second
// of warm-up: frames presented, wall and CPU seconds of the whole process.
// With `present` false, the same loop draws the frames without presenting
// them and sleeps to 60 frames a second itself: what the frames cost at that
// pace before any presentation.
int windowRun(double seconds, bool present) {
    if (!startShownProgram(false)) {
        return 1;
    }
    const Clock::duration period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    Clock::time_point next = Clock::now();
    long unpresented = 0;
    auto frame = [&] {
        if (present) {
            drawFrame();
            return;
        }
        setAngleOfFrame(unpresented++);
        drawScene();
        next += period;
        std::this_thread::sleep_until(next);
    };
    auto cpuSeconds = [] {
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    MSG msg;
    std::memset(&msg, 0, sizeof(msg));
    Clock::time_point warm = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < warm) {
        if (drainMessages(&msg)) {
            return 1;
        }
        frame();
    }
    long frames = 0;
    double cpu0 = cpuSeconds();
    Clock::time_point start = Clock::now();
    Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        if (drainMessages(&msg)) {
            return 1;
        }
        frame();
        frames++;
    }
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%s %ld %.3f %.4f\n", present ? "window" : "window_unpresented", frames, wall,
                cpuSeconds() - cpu0);
    releaseDevice();
    return 0;
}

int allFigures(bool quick) {
    if (!startProgram(false)) {
        return 1;
    }
    // The first 1,000 presented frames warm up; resident memory is taken
    // after them.
    const long firstFrames = 1000;
    for (long i = 0; i < firstFrames; i++) {
        drawFrame();
    }
    long rss1000 = residentKb();
    float savedAngle = angle;
    uint64_t offViewDrawn = trianglesDrawn(drawSceneOffView);
    uint64_t sceneDrawn = trianglesDrawn(drawScene);
    angle = savedAngle;

    // 1. drawScene and its parts, each frame at the angle of the next frame
    // of the program's loop (set untimed before it).
    long sceneFrame = firstFrames;
    auto nextAngle = [&] { setAngleOfFrame(sceneFrame++); };
    Spread scene = timePerCallAfter(nextAngle, drawScene);
    // The geometry: the frame off view after a frame off view, whose clears
    // have nothing to rewrite (the colour clear rewrites only what was drawn
    // since the last one, the depth clear nothing when the buffer holds the
    // value cleared to).
    drawSceneOffView();
    Spread geometry = timePerCallAfter(nextAngle, drawSceneOffView);
    // The same after a frame drawn in view: its clears are then those a frame
    // meets, and the clears are what that adds to the geometry.
    Spread offViewAfterDrawn = timePerCallAfter(
        [&] {
            nextAngle();
            drawScene();
            nextAngle();
        },
        drawSceneOffView);
    const double clears = offViewAfterDrawn.median - geometry.median;
    Spread frame = timePerCall(drawFrame);
    const double raster = scene.median - offViewAfterDrawn.median;

    std::printf("1. one frame on the stand-in without Present (drawScene), medians:\n");
    printFigure("drawScene (clears, geometry, rasterizing)", scene,
                scene.median <= 500 ? "goal <= 500 us: met" : "goal <= 500 us: MISSED");
    printFigure("  geometry: mesh routines + device copy/transform/clip", geometry, "");
    std::printf("    (measured: drawScene under a projection 1,000,000 view widths aside, after "
                "a frame so drawn; triangles reaching the rasterizer: %llu of the frame's %llu)\n",
                (unsigned long long)offViewDrawn, (unsigned long long)sceneDrawn);
    std::printf("  %-44s %9.1f us  (the same after a drawn frame, %.1f us, - geometry, of the "
                "medians)\n",
                "  clears: colour + depth, after a drawn frame", clears, offViewAfterDrawn.median);
    std::printf("  %-44s %9.1f us  (drawScene - geometry - clears, of the medians)\n",
                "  rasterizing (the remainder)", raster);
    printFigure("drawFrame (drawScene + headless Present)", frame, "");

    // 4. The lower bound: the frames' own writes by plain fills, and the
    // old floor (the whole buffers) beside it. Their buffers are freed before
    // the resident memory is read again below.
    Spread boundTime;
    Spread floorTime;
    double covered = 0;
    double runs = 0;
    double extents = 0;
    {
        Bound bound;
        std::string error;
        if (!makeBound(&bound, &error)) {
            std::printf("4. the lower bound: FAILED (%s)\n", error.c_str());
            return 1;
        }
        for (const BoundFrame& f : bound.frames) {
            covered += (double)f.covered / bound.frames.size();
            runs += (double)f.runs.size() / bound.frames.size();
            for (const BoundRun& r : f.clears) {
                extents += (double)r.length / bound.frames.size();
            }
        }
        boundTime = timePerCall([&] { writeBound(bound); });
        std::vector<uint32_t> colour(800 * 600);
        std::vector<uint16_t> depth(800 * 600);
        std::vector<uint32_t> shown(800 * 600);
        uint32_t fill = 0;
        floorTime = timePerCall([&] {
            std::fill(colour.begin(), colour.end(), 0xFF000000u | (fill++ & 1));
            std::fill(depth.begin(), depth.end(), (uint16_t)0xFFFF);
            std::memcpy(shown.data(), colour.data(), colour.size() * 4);
            asm volatile("" : : "r"(shown.data()) : "memory");
        });
    }
    std::printf("4. the lower bound: the frame's writes alone by plain fills (the clears of the "
                "drawn rows' extents, then each covered pixel's final colour and depth once, in "
                "runs), from %d frames of the program every %d degrees taken through the "
                "fragment sink; a mean frame: %.0f covered pixels in %.0f runs, %.0f pixels "
                "of extents:\n",
                kBoundAngles, 360 / kBoundAngles, covered, runs, extents);
    printFigure("lower bound", boundTime, "");
    std::printf("  drawScene / lower bound = %.1f\n", scene.median / boundTime.median);
    std::printf("  drawFrame (with the headless Present) / lower bound = %.1f\n",
                frame.median / boundTime.median);
    printFigure("the old floor: fill both whole buffers, copy colour", floorTime, "");
    std::printf("  drawScene / floor = %.2f\n", scene.median / floorTime.median);

    // 5. Heap per frame and resident memory.
    const int countedFrames = 1000;
    const long frames0 = firstFrames + 2 + kRuns * kFramesPerRun;
    uint64_t calls0 = heapCalls;
    uint64_t bytes0 = heapBytes;
    uint64_t programCalls0 = programArrayCalls;
    uint64_t programBytes0 = programArrayBytes;
    for (int i = 0; i < countedFrames; i++) {
        drawFrame();
    }
    double callsPerFrame = (double)(heapCalls - calls0) / countedFrames;
    double bytesPerFrame = (double)(heapBytes - bytes0) / countedFrames;
    double programCallsPerFrame = (double)(programArrayCalls - programCalls0) / countedFrames;
    double programBytesPerFrame = (double)(programArrayBytes - programBytes0) / countedFrames;
    double standinCalls = callsPerFrame - programCallsPerFrame;
    double standinBytes = bytesPerFrame - programBytesPerFrame;
    std::printf("5. heap per presented frame (malloc/calloc/realloc interposed; mean of %d "
                "frames after %ld warm-up frames):\n",
                countedFrames, frames0);
    std::printf("  all:                   %.1f allocations, %.0f bytes\n", callsPerFrame,
                bytesPerFrame);
    std::printf("  the program's vertex arrays (mesh routines, new[]): %.1f allocations, %.0f "
                "bytes (the program's own; they stay)\n",
                programCallsPerFrame, programBytesPerFrame);
    std::printf("  the rest (stand-in, D3DX, runtime): %.1f allocations, %.0f bytes  goal 0: %s\n",
                standinCalls, standinBytes, standinCalls == 0 ? "met" : "MISSED");

    // Presented frames so far (drawScene-only frames not counted).
    long frames = firstFrames + 2 + kRuns * kFramesPerRun + countedFrames;
    const long target = quick ? 100000 : 1000000;
    Clock::time_point start = Clock::now();
    long rss100000 = -1;
    for (; frames < target; frames++) {
        if (frames == 100000) {
            rss100000 = residentKb();
        }
        drawFrame();
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    long rssEnd = residentKb();
    long growth = rssEnd - rss1000;
    std::printf("  VmRSS after %ld presented frames: %ld KiB; ", firstFrames, rss1000);
    if (rss100000 >= 0) {
        std::printf("after 100000: %ld KiB; ", rss100000);
    }
    std::printf("after %ld: %ld KiB; growth %ld KiB (%.0f s)  goal <= 1024 KiB: %s\n", target,
                rssEnd, growth, seconds, growth <= 1024 ? "met" : "MISSED");
    releaseDevice();
    callgrindFigure();
    startupFigure();
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    double mainEntry = monotonicSeconds(CLOCK_BOOTTIME);
#endif
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--frame-time") {
        int runs = argc > 2 ? std::atoi(argv[2]) : kRuns;
        int frames = argc > 3 ? std::atoi(argv[3]) : kFramesPerRun;
        bool each = argc > 4 && std::string(argv[4]) == "--each";
        if (runs < 1 || frames < 1 || (argc > 4 && !each) || argc > 5) {
            std::fprintf(stderr,
                         "bench_frame: --frame-time RUNS FRAMES [--each]: both at least 1\n");
            return 2;
        }
        return frameTimeOnly(runs, frames, each);
    }
#ifndef _WIN32
    if (mode == "--startup") {
        return startupOnce(mainEntry);
    }
    if (mode == "--frames" && argc > 2) {
        long frames = std::strtol(argv[2], nullptr, 10);
        if (!startProgram(false)) {
            return 1;
        }
        for (long i = 0; i < frames; i++) {
            drawFrame();
        }
        releaseDevice();
        return 0;
    }
    if (mode == "--bound-frames" && argc > 2) {
        long frames = std::strtol(argv[2], nullptr, 10);
        Bound bound;
        std::string error;
        if (!startProgram(false)) {
            return 1;
        }
        if (!makeBound(&bound, &error)) {
            std::fprintf(stderr, "bench_frame: %s\n", error.c_str());
            return 1;
        }
        releaseDevice();
        for (long i = 0; i < frames; i++) {
            writeBound(bound);
        }
        return 0;
    }
    if (mode == "--instructions" && argc > 2) {
        double perFrame = callgrindPerFrame(argv[2], "--frames", kCallgrindFrames);
        if (perFrame < 0) {
            std::fprintf(stderr, "bench_frame: callgrind on %s failed (or valgrind is missing)\n",
                         argv[2]);
            return 1;
        }
        std::printf("instructions_per_frame %.0f\n", perFrame);
        return 0;
    }
    if (mode == "--capture-cost" && argc > 2) {
        return captureCostFigure(argv[2]);
    }
    if ((mode == "--window" || mode == "--window-unpresented") && argc > 2) {
        return windowRun(std::atof(argv[2]), mode == "--window");
    }
    if (mode.empty() || mode == "--quick") {
        return allFigures(mode == "--quick");
    }
#endif
    std::fprintf(
        stderr,
        "bench_frame: unknown mode '%s' (usage: bench_frame [--quick | "
        "--frame-time | --frames N | --bound-frames N | --instructions PROGRAM | --startup | "
        "--capture-cost CAPTURE | --window "
        "SECONDS | --window-unpresented SECONDS])\n",
        mode.c_str());
    return 2;
}
