// The program's frames as an X server shows them (run by with_display.sh on
// an Xvfb of its own): after every drawFrame, the window's pixels, read from
// the server, are the back buffer's, pixel for pixel or scaled to the nearest
// pixel. The window host copies only the rows' parts that changed since the
// last frame where the window still shows that frame, so these cases change
// little between frames and then disturb the window in the ways that must
// make it copy everything: covered and uncovered (an expose), resized, a
// clear to another colour.
#include "app/app.h"
#include "gfx/device.h"
#include "scene/scene.h"
#include "tools/harness/harness.h"
#include "win32/host_sdl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class PresentX11 : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under with_display.sh";
        harness::useHeadless(false);
        ASSERT_EQ(harness::startProgram(SW_SHOWDEFAULT, &window), harness::Start::Started);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(standin::sdlWindowOf(window), &info)) << SDL_GetError();
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        xWindow = info.info.x11.window;
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    static void TearDownTestSuite() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        releaseDevice();
        if (window != nullptr) {
            DestroyWindow(window);
        }
    }

    // Lets the program take its messages (and SDL the X events behind them)
    // for a while.
    static void pump(int milliseconds) {
        MSG msg;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            drainMessages(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
    }

    static void key(WPARAM vk) {
        PostMessageW(window, WM_KEYDOWN, vk, 1);
        pump(0);
    }

    // The frame drawn and presented, then the window's pixels on the server
    // against the back buffer scaled to the client size as the host scales
    // it; a failure names the first pixel that differs and how many do.
    static void frameShowsExactly(const std::string& what) {
        pump(0); // as the program's loop does before each frame
        drawFrame();
        harness::Pixels image;
        ASSERT_TRUE(harness::readBackBuffer(device, &image)) << what;
        XSync(display, False);
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display, xWindow, &attributes)) << what;
        const int w = attributes.width, h = attributes.height;
        XImage* shown = XGetImage(display, xWindow, 0, 0, w, h, AllPlanes, ZPixmap);
        ASSERT_NE(shown, nullptr) << what;
        long differing = 0;
        std::string first;
        for (int y = 0; y < h; ++y) {
            const int64_t row = ((2 * (int64_t)y + 1) * image.height) / (2 * (int64_t)h);
            for (int x = 0; x < w; ++x) {
                const int64_t column = ((2 * (int64_t)x + 1) * image.width) / (2 * (int64_t)w);
                const uint32_t expected = image.argb[row * image.width + column] & 0xFFFFFF;
                const uint32_t actual = (uint32_t)XGetPixel(shown, x, y) & 0xFFFFFF;
                if (actual != expected && differing++ == 0) {
                    char text[120];
                    std::snprintf(text, sizeof(text), "(%d, %d) shows %06x, the frame %06x", x, y,
                                  actual, expected);
                    first = text;
                }
            }
        }
        XDestroyImage(shown);
        EXPECT_EQ(differing, 0) << what << ": " << differing << " of " << w << " x " << h
                                << " pixels differ, first " << first;
    }

    static HWND window;
    static Window xWindow;
    static Display* display;
};

HWND PresentX11::window = nullptr;
Window PresentX11::xWindow = 0;
Display* PresentX11::display = nullptr;

TEST_F(PresentX11, EveryFrameOfATurningRotorInEachFillMode) {
    // Solid, wireframe (lines), Gouraud wireframe and Gouraud solid: one
    // degree a frame.
    const struct {
        const char* name;
        WPARAM key;
    } modes[] = {
        {"solid", 0}, {"wireframe", VK_F2}, {"gouraud wireframe", VK_F5}, {"gouraud solid", VK_F1}};
    for (const auto& mode : modes) {
        if (mode.key != 0) {
            key(mode.key);
        }
        for (int frame = 0; frame < 12; ++frame) {
            frameShowsExactly(std::string(mode.name) + " frame " + std::to_string(frame));
        }
    }
    key(VK_F4);
    frameShowsExactly("flat solid again");
}

TEST_F(PresentX11, CameraMovesThatShiftTheWholeModel) {
    for (WPARAM vk : {VK_LEFT, VK_PRIOR, VK_DOWN, VK_NEXT, VK_RIGHT, VK_UP}) {
        key(vk);
        frameShowsExactly("after key " + std::to_string(vk));
    }
}

TEST_F(PresentX11, AWindowCoveringItThenGone) {
    frameShowsExactly("before");
    // Another client's window over the middle, filled white, then unmapped:
    // the server exposes what it covered (Xvfb keeps no backing store).
    const int screen = DefaultScreen(display);
    Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1280, 1024, 0,
                                       WhitePixel(display, screen), WhitePixel(display, screen));
    XSetWindowAttributes override;
    override.override_redirect = True;
    XChangeWindowAttributes(display, cover, CWOverrideRedirect, &override);
    XMapRaised(display, cover);
    XSync(display, False);
    pump(100);
    XDestroyWindow(display, cover);
    XSync(display, False);
    pump(100);
    frameShowsExactly("after the cover went");
}

TEST_F(PresentX11, ResizedWiderAndSmallerThenBack) {
    for (auto size : {std::pair<int, int>{1000, 700}, {640, 300}, {799, 599}, {800, 600}}) {
        SDL_SetWindowSize(standin::sdlWindowOf(window), size.first, size.second);
        XSync(display, False);
        pump(150);
        for (int frame = 0; frame < 3; ++frame) {
            frameShowsExactly(std::to_string(size.first) + " x " + std::to_string(size.second) +
                              " frame " + std::to_string(frame));
        }
    }
}

TEST_F(PresentX11, AClearToAnotherColourThenBack) {
    frameShowsExactly("before");
    // A frame cleared to blue over the whole buffer, then the program's own
    // frames (black) again.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0),
              D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    frameShowsExactly("after a blue frame");
    frameShowsExactly("and the next");
}

} // namespace
