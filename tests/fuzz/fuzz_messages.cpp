// fuzz_messages: libFuzzer target for the program's message path. Each input
// is a sequence of steps run against the real window procedure and frame on
// the stand-in (headless, SDL's dummy video driver): key presses with any key
// and lParam, WM_SIZE with any size (0 x 0 and 65535 x 65535 included),
// WM_SYSKEYDOWN (Alt+F4 among them), WM_CLOSE, messages the program does not
// know, ShowWindow, SDL key and window events for the stand-in to translate,
// bursts of auto-repeated keys, and frames. A frame is one pass of WinMain's
// loop: drain the messages, and leave when WM_QUIT came (after Alt+F4 or
// WM_CLOSE the window is gone and the program ends, so the input ends
// there), else draw. What is left at the end runs as the program would:
// one more pass, then the device is released.
//
// After every frame the rotor angle must be a whole number of degrees in
// [0, 360), one more than before (mod 360).
#include "app/app.h"
#include "gfx/device.h"
#include "scene/scene.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/harness/harness.h"

#include "win32/host_sdl.h"
#include "win32/window_host.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Frames are the slow step: a few per input keep the runs many.
const int kMaxFramesPerInput = 6;

const WPARAM kProgramKeys[] = {VK_PRIOR, VK_NEXT, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_F1,
                               VK_F2,    VK_F3,   VK_F4,   VK_F5,    VK_F6, VK_F7};
const int kShowCommands[] = {SW_HIDE, SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED,
                             SW_SHOW, SW_MINIMIZE,   SW_RESTORE,       SW_SHOWDEFAULT};
const Uint8 kWindowEvents[] = {SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_RESIZED,
                               SDL_WINDOWEVENT_MINIMIZED,    SDL_WINDOWEVENT_MAXIMIZED,
                               SDL_WINDOWEVENT_RESTORED,     SDL_WINDOWEVENT_CLOSE,
                               SDL_WINDOWEVENT_SHOWN,        SDL_WINDOWEVENT_HIDDEN};

// lParam bits of a key message.
const uint32_t kAltDown = 1u << 29;
const uint32_t kWasDown = 1u << 30;

[[noreturn]] void fail(const char* what) {
    fuzzFail("fuzz_messages", what);
}

void resetProgram() {
    releaseDevice();
    standin::resetWindowing();
    cameraX = cameraY = cameraZ = 0.0f;
    angle = 0.0f;
}

Uint32 windowIdFor(FuzzInput& in, HWND window) {
    SDL_Window* sdl = standin::sdlWindowOf(window);
    // Mostly our window; sometimes an id no window of ours has.
    if ((in.u8() & 7) != 0 && sdl != nullptr) {
        return SDL_GetWindowID(sdl);
    }
    return in.u32();
}

void pushKeyEvent(FuzzInput& in, HWND window) {
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    const uint8_t flags = in.u8();
    event.type = (flags & 1) != 0 ? SDL_KEYUP : SDL_KEYDOWN;
    event.key.state = (flags & 1) != 0 ? SDL_RELEASED : SDL_PRESSED;
    event.key.repeat = (flags >> 1) & 1;
    event.key.windowID = windowIdFor(in, window);
    // SDL hands out scan codes below SDL_NUM_SCANCODES only.
    event.key.keysym.scancode = (SDL_Scancode)in.below(SDL_NUM_SCANCODES);
    event.key.keysym.sym = (SDL_Keycode)in.u32();
    event.key.keysym.mod = in.u16();
    SDL_PushEvent(&event);
}

void pushWindowEvent(FuzzInput& in, HWND window) {
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowIdFor(in, window);
    event.window.event = kWindowEvents[in.below(sizeof(kWindowEvents))];
    event.window.data1 = (Sint32)in.u32();
    event.window.data2 = (Sint32)in.u32();
    SDL_PushEvent(&event);
}

// One pass of WinMain's loop. Returns false when the program leaves it.
bool loopPass(MSG* msg) {
    if (drainMessages(msg)) {
        return false;
    }
    const float before = angle;
    drawFrame();
    if (!(angle >= 0.0f && angle < 360.0f) || angle != std::floor(angle) ||
        angle != std::fmod(before + 1.0f, 360.0f)) {
        fail("the rotor angle left its whole degrees in [0, 360)");
    }
    return true;
}

void runSteps(FuzzInput& in, HWND window, MSG* msg) {
    int frames = 0;
    while (!in.empty()) {
        switch (in.u8() % 12) {
        case 0: // any key, any lParam
        {
            const WPARAM key = in.u32();
            PostMessageW(window, WM_KEYDOWN, key, (LPARAM)(int32_t)in.u32());
            break;
        }
        case 1: // one of the program's keys, as a key press makes it
            PostMessageW(window, WM_KEYDOWN, kProgramKeys[in.below(13)], 1);
            break;
        case 2: // WM_SIZE is sent, not posted
        {
            const WPARAM type = in.below(5);
            const WORD width = in.u16();
            const WORD height = in.u16();
            SendMessageW(window, WM_SIZE, type, MAKELPARAM(width, height));
            break;
        }
        case 3: // the extremes of WM_SIZE
        {
            const WORD extremes[] = {0, 1, 65535};
            const WORD width = extremes[in.below(3)];
            const WORD height = extremes[in.below(3)];
            SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
            break;
        }
        case 4: // WM_SYSKEYDOWN; Alt+F4 when asked
        {
            const uint8_t flags = in.u8();
            WPARAM key = in.u32();
            uint32_t lParam = in.u32();
            if ((flags & 1) != 0) {
                key = VK_F4;
                lParam |= kAltDown;
            }
            PostMessageW(window, WM_SYSKEYDOWN, key, (LPARAM)(int32_t)lParam);
            break;
        }
        case 5:
            PostMessageW(window, WM_CLOSE, 0, 0);
            break;
        case 6: // any message at all, to the window or to the thread
        {
            const UINT message = in.u32();
            const WPARAM wParam = in.u32();
            const LPARAM lParam = (LPARAM)(int32_t)in.u32();
            PostMessageW((in.u8() & 3) != 0 ? window : nullptr, message, wParam, lParam);
            break;
        }
        case 7:
            if (frames >= kMaxFramesPerInput) {
                return;
            }
            ++frames;
            if (!loopPass(msg)) {
                return;
            }
            break;
        case 8:
            if (IsWindow(window)) {
                ShowWindow(window, kShowCommands[in.below(8)]);
            }
            break;
        case 9:
            pushKeyEvent(in, window);
            break;
        case 10:
            pushWindowEvent(in, window);
            break;
        default: // a held key: the first press, then its auto-repeats
        {
            const WPARAM key = kProgramKeys[in.below(13)];
            const int repeats = in.u8();
            PostMessageW(window, WM_KEYDOWN, key, 1);
            for (int i = 0; i < repeats; ++i) {
                PostMessageW(window, WM_KEYDOWN, key, (LPARAM)(kWasDown | 1));
            }
            break;
        }
        }
    }
    // The input is over; the program goes on as it would: one more pass.
    loopPass(msg);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    dropStandinDiagnostics();
    harness::useHeadless(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetProgram();
    // WinMain's start.
    HWND window = nullptr;
    const harness::Start start = harness::startProgram(SW_SHOWDEFAULT, &window);
    if (start == harness::Start::NoWindow) {
        fail("the window could not be created");
    }
    if (start == harness::Start::NoDevice) {
        fail("the device could not be created");
    }

    MSG msg;
    std::memset(&msg, 0, sizeof(msg));
    FuzzInput in(data, size);
    runSteps(in, window, &msg);

    // WinMain's end.
    releaseDevice();
    if (device != nullptr || d3d != nullptr) {
        fail("releaseDevice left an object behind");
    }
    resetProgram();
    return 0;
}
