// soak: runs the program's frame loop for a long time, headless on the
// stand-in (SDL's dummy video driver: presenting never waits for a
// display), and watches for slow faults: memory that grows, a rotor that
// drifts, vertex buffers that stop being recycled.
//
//   soak [FRAMES]     (default 1000000)
//
// Prints the resident memory (VmRSS of /proc/self/status) at the start,
// after 1,000 frames, every 100,000 frames and at the end, with the frame
// rate. Checks throughout that frame k starts with the rotor at k mod 360
// degrees and, every 1,000 frames, that the hub is drawn turned by exactly
// that angle (the recorded world transform against D3DX's). Exits 1 when a
// check fails or when, after the first 1,000 frames, resident memory grew by
// more than 4 MiB or vertex buffers took new memory from the heap.
#include "app/app.h"
#include "gfx/device.h"
#include "scene/scene.h"
#include "tools/harness/harness.h"

#include "d3d9/recorder.h"
#include "d3d9/standin.h"
#include "bench/resident.h"
#include "win32/window_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const long kDefaultFrames = 1000000;
const long kWarmUpFrames = 1000;
const long kReportEvery = 100000;
const long kCheckHubEvery = 1000;
const long kMaxRssGrowthKb = 4096;

int failure(const char* what, long frame) {
    std::fprintf(stderr, "soak: frame %ld: %s\n", frame, what);
    return 1;
}

// The hub's world transform for `degrees`.
D3DXMATRIX hubTransform(float degrees) {
    D3DXMATRIX base;
    D3DXMATRIX worlds[kAnemometerSolids];
    anemometerWorlds(degrees, &base, worlds);
    return worlds[1];
}

// Draws frame `frame` with the recorder on and checks the hub's transform:
// the second world transform of the frame (the mast's comes first).
bool hubTurnedBy(float degrees) {
    standin::setRecording(device, true);
    drawFrame();
    int worlds = 0;
    bool matches = false;
    for (const standin::RecordedCall& call : standin::recordedCalls(device)) {
        if (call.name == "SetTransform" && call.args.size() == 2 &&
            call.args[0] == (double)D3DTS_WORLD && call.hasMatrix && ++worlds == 2) {
            const D3DXMATRIX expected = hubTransform(degrees);
            matches = std::memcmp(&call.matrix, &expected, sizeof(expected)) == 0;
        }
    }
    standin::setRecording(device, false);
    return matches;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    long frames = kDefaultFrames;
    if (argc > 2 || (argc == 2 && (frames = std::strtol(argv[1], nullptr, 10)) <= kWarmUpFrames)) {
        std::fprintf(stderr, "usage: soak [FRAMES] (more than %ld)\n", kWarmUpFrames);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    harness::useHeadless(true);

    const long startKb = residentKb();
    const harness::Start started = harness::startProgram(SW_SHOWDEFAULT);
    if (started == harness::Start::NoWindow) {
        return failure("the window could not be created", 0);
    }
    if (started == harness::Start::NoDevice) {
        return failure("the device could not be created", 0);
    }
    std::printf("soak: %ld frames, headless (%s), VmRSS at start %ld kB (%ld kB with the device)\n",
                frames, std::getenv("SDL_VIDEODRIVER"), startKb, residentKb());
    std::fflush(stdout);

    MSG msg;
    std::memset(&msg, 0, sizeof(msg));
    const auto start = std::chrono::steady_clock::now();
    long warmKb = 0;
    uint64_t warmHeapAllocations = 0;
    for (long k = 0; k < frames; ++k) {
        if (drainMessages(&msg)) {
            return failure("the program was asked to quit", k);
        }
        const float expected = (float)(k % 360);
        if (angle != expected) {
            char what[96];
            std::snprintf(what, sizeof(what), "the rotor is at %.9g degrees, not %.0f", angle,
                          expected);
            return failure(what, k);
        }
        if (k % kCheckHubEvery == 0) {
            if (!hubTurnedBy(expected)) {
                return failure("the hub is not drawn turned by the frame's angle", k);
            }
        } else {
            drawFrame();
        }
        const long done = k + 1;
        if (done == kWarmUpFrames) {
            warmKb = residentKb();
            warmHeapAllocations = standin::vertexMemoryStats().heapAllocations;
            std::printf("soak: after %ld frames: VmRSS %ld kB, %.1f frames/s\n", done, warmKb,
                        done / secondsSince(start));
            std::fflush(stdout);
        } else if (done % kReportEvery == 0 && done != frames) {
            std::printf("soak: after %ld frames: VmRSS %ld kB, %.1f frames/s\n", done, residentKb(),
                        done / secondsSince(start));
            std::fflush(stdout);
        }
    }
    const double seconds = secondsSince(start);
    const long endKb = residentKb();
    const standin::VertexMemoryStats memory = standin::vertexMemoryStats();
    std::printf("soak: after %ld frames: VmRSS %ld kB (%+ld kB since frame %ld), %.1f s, "
                "%.1f frames/s, vertex-buffer heap blocks %llu (%llu new since frame %ld)\n",
                frames, endKb, endKb - warmKb, kWarmUpFrames, seconds, frames / seconds,
                (unsigned long long)memory.heapAllocations,
                (unsigned long long)(memory.heapAllocations - warmHeapAllocations), kWarmUpFrames);
    releaseDevice();
    if (endKb - warmKb > kMaxRssGrowthKb) {
        return failure("resident memory grew by more than 4 MiB after the warm-up", frames);
    }
    if (memory.heapAllocations != warmHeapAllocations) {
        return failure("vertex buffers took new heap memory after the warm-up", frames);
    }
    std::printf("soak: PASS\n");
    return 0;
}
