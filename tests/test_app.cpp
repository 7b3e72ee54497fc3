// The application shell and the frame cycle: the message path through the
// window procedure, the projection it sets, WinMain's loop and exit, and the
// calls of one frame.

#include "support.h"
#include "win32/host_sdl.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <thread>

using testsupport::callsNamed;
using testsupport::floatBits;

namespace {

D3DMATRIX projection() {
    D3DMATRIX m{};
    device->GetTransform(D3DTS_PROJECTION, &m);
    return m;
}

// A window with the program's class and procedure, and no device yet.
class ShellTest : public ::testing::Test {
  protected:
    HWND window = nullptr;
    void SetUp() override {
        standin::setHeadless(true);
        releaseDevice();
        standin::resetWindowing();
        cameraX = cameraY = cameraZ = angle = 0.0f;
        window = createMainWindow(nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        standin::setRefuseDeviceCreation(false);
        releaseDevice();
        standin::resetWindowing();
        cameraX = cameraY = cameraZ = angle = 0.0f;
    }
};

TEST_F(ShellTest, ResizeMessagesSetTheProjectionOnlyOnceTheDeviceExists) {
    // Sent while the window is shown, before set-up: nothing to change.
    EXPECT_EQ(mainWindowProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 100)), 0);
    ShowWindow(window, SW_HIDE);
    EXPECT_EQ(device, nullptr);

    setupDevice(window);
    ASSERT_NE(device, nullptr);
    setProjection(800, 600);
    // 2.41421342 / 1.3333334 on the diagonal; the near distance 0 puts 1 in
    // [2][2] and [2][3] and -0 in [3][2].
    D3DMATRIX m = projection();
    EXPECT_FLOAT_EQ(m._11, 1.81066012f);
    EXPECT_FLOAT_EQ(m._22, 2.41421342f);
    EXPECT_EQ(m._33, 1.0f);
    EXPECT_EQ(m._34, 1.0f);
    EXPECT_EQ(floatBits(m._43), floatBits(-0.0f));
    EXPECT_EQ(m._44, 0.0f);

    struct Step {
        WORD width, height;
        double expected11; // yScale / aspect; NaN when the aspect is NaN
    };
    const double yScale = 2.41421342;
    const Step steps[] = {
        {784, 561, yScale / (float)(784.0 / 561.0)},   // the first real size brings the client's
        {0, 0, NAN},                                   // minimised: 0 / 0
        {640, 0, 0.0},                                 // infinite aspect
        {0, 480, INFINITY},                            // zero aspect
        {1024, 768, yScale / (float)(1024.0 / 768.0)}, // a real size mends it
        {65535, 65535, yScale},
        {1, 65535, yScale * 65535.0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + " x " + std::to_string(step.height));
        EXPECT_EQ(
            mainWindowProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(step.width, step.height)), 0);
        m = projection();
        if (std::isnan(step.expected11)) {
            EXPECT_TRUE(std::isnan(m._11));
        } else if (std::isinf(step.expected11)) {
            EXPECT_TRUE(std::isinf(m._11));
        } else {
            EXPECT_NEAR(m._11, step.expected11, std::fabs(step.expected11) * 3e-7);
        }
        EXPECT_FLOAT_EQ(m._22, 2.41421342f);
    }
}

// Maximise, minimise and restore as a window manager does it (the window
// comes back maximised, which SDL reports as a restore): after each, the
// projection's aspect is the client area's.
TEST_F(ShellTest, TheProjectionFollowsTheClientAreaThroughMaximiseMinimiseAndRestore) {
    ShowWindow(window, SW_SHOWDEFAULT);
    setupDevice(window);
    ASSERT_NE(device, nullptr);
    setProjection(800, 600);
    SDL_Window* sdl = standin::sdlWindowOf(window);
    auto windowEvent = [&](Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(sdl);
        event.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    };
    const struct {
        const char* name;
        Uint8 event; // 0: the window's size changes to width x height
        int width, height;
    } steps[] = {
        {"resized", 0, 1200, 300},
        {"maximised", SDL_WINDOWEVENT_MAXIMIZED, 0, 0},
        {"maximised size", 0, 1280, 1000},
        {"minimised", SDL_WINDOWEVENT_MINIMIZED, 0, 0},
        {"restored (still maximised)", SDL_WINDOWEVENT_RESTORED, 0, 0},
        {"restored to its own size", 0, 1200, 300},
    };
    MSG msg;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.event == 0) {
            SDL_SetWindowSize(sdl, step.width, step.height);
        } else {
            windowEvent(step.event);
        }
        ASSERT_FALSE(drainMessages(&msg));
        if (step.event == SDL_WINDOWEVENT_MINIMIZED) {
            continue; // 0 x 0: no aspect to compare
        }
        RECT client;
        ASSERT_TRUE(GetClientRect(window, &client));
        int width = 0, height = 0;
        SDL_GetWindowSize(sdl, &width, &height);
        EXPECT_EQ(client.right, width);
        EXPECT_EQ(client.bottom, height);
        D3DMATRIX m = projection();
        const double aspect = (double)m._22 / m._11;
        EXPECT_NEAR(aspect, (double)width / height, 1e-5 * width / height);
    }
}

TEST_F(ShellTest, DestroyPostsQuitZeroAndCloseGoesThroughTheDefaultHandling) {
    MSG msg{};
    EXPECT_EQ(mainWindowProc(window, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(window)) << "WM_CLOSE's default handling destroys the window";
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(ShellTest, WinMainLeavesAtAWaitingQuitWithoutDrawing) {
    // The quit message is waiting before the first pass of the loop.
    // Half a degree on, so that the rotor never wraps back to where it began.
    PostQuitMessage(0);
    angle = 0.5f;
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_HIDE), 0);
    EXPECT_EQ(angle, 0.5f) << "no frame may be drawn after the quit message";
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(d3d, nullptr);
}

TEST_F(ShellTest, WinMainDrawsUntilTheWindowIsClosedAndReturnsZero) {
    // Ctrl+C in a terminal reaches SDL as its quit event; the stand-in turns it
    // into a close of every window, as the close box does.
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    });
    // The rotor starts half a degree on: it then never meets 360 exactly and
    // never wraps, so any frame drawn leaves it past where it started (from
    // 0, a whole number of turns in the 300 ms would bring it back to 0).
    angle = 0.5f;
    int result = WinMain(nullptr, nullptr, nullptr, SW_HIDE);
    closer.join();
    EXPECT_EQ(result, 0);
    EXPECT_GT(angle, 0.5f) << "frames were drawn while the window lived";
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(d3d, nullptr);
}

TEST_F(ShellTest, WinMainReportsAMissingDeviceAndFails) {
    standin::setRefuseDeviceCreation(true);
    testing::internal::CaptureStderr();
    int result = WinMain(nullptr, nullptr, nullptr, SW_HIDE);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(result, 0);
    EXPECT_NE(errors.find("Direct3D 9"), std::string::npos) << errors;
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(d3d, nullptr);
    // With no device, the render-state keys do nothing and the camera keys still act.
    window = createMainWindow(nullptr);
    EXPECT_EQ(mainWindowProc(window, WM_KEYDOWN, VK_F2, 1), 0);
    EXPECT_EQ(mainWindowProc(window, WM_KEYDOWN, VK_PRIOR, 1), 0);
    EXPECT_EQ(cameraZ, 1.0f);
}

class FrameTest : public testsupport::ProgramFixture {};

TEST_F(FrameTest, AFrameClearsTwiceBeginsSetsTheFormatAndViewAndPresents) {
    drawFrame();
    const auto& calls = standin::recordedCalls(device);
    ASSERT_GE(calls.size(), 8u);
    const std::vector<double> clearTarget = {0, 0, D3DCLEAR_TARGET, 0xFF000000u, 1.0, 0};
    const std::vector<double> clearDepth = {0, 0, D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0, 0};
    EXPECT_EQ(calls[0].name, "Clear");
    EXPECT_EQ(calls[0].args, clearTarget);
    EXPECT_EQ(calls[1].name, "Clear");
    EXPECT_EQ(calls[1].args, clearDepth);
    EXPECT_EQ(calls[2].name, "BeginScene");
    EXPECT_EQ(calls[3].name, "SetFVF");
    EXPECT_EQ(calls[3].args, std::vector<double>{0x42});
    EXPECT_EQ(calls[4].name, "SetTransform");
    EXPECT_EQ(calls[4].args.at(0), (double)D3DTS_VIEW);
    EXPECT_EQ(calls[calls.size() - 2].name, "EndScene");
    EXPECT_EQ(calls.back().name, "Present");
    EXPECT_EQ(callsNamed("SetFVF").size(), 1u) << "the format is set once a frame";
    EXPECT_EQ(angle, 1.0f);
}

// The view a left-handed look-at from `eye` to the origin with +y up should
// give, worked out in double precision.
void expectViewFrom(const D3DMATRIX& view, double ex, double ey, double ez) {
    double zx = -ex, zy = -ey, zz = -ez;
    double zl = std::sqrt(zx * zx + zy * zy + zz * zz);
    zx /= zl, zy /= zl, zz /= zl;
    double xx = zz, xy = 0, xz = -zx; // up x z for up = (0, 1, 0)
    double xl = std::sqrt(xx * xx + xz * xz);
    xx /= xl, xz /= xl;
    double yx = zy * xz - zz * xy, yy = zz * xx - zx * xz, yz = zx * xy - zy * xx;
    const double expected[4][4] = {
        {xx, yx, zx, 0},
        {xy, yy, zy, 0},
        {xz, yz, zz, 0},
        {-(xx * ex + xy * ey + xz * ez), -(yx * ex + yy * ey + yz * ez),
         -(zx * ex + zy * ey + zz * ez), 1},
    };
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(view.m[r][c], expected[r][c], 2e-5) << "[" << r << "][" << c << "]";
        }
    }
}

TEST_F(FrameTest, TheViewFollowsTheCameraOffsets) {
    struct Offsets {
        float x, y, z;
    };
    const Offsets table[] = {{0, 0, 0}, {0, 0, 10}, {-15, 5, 0}, {3, -7, -12}, {0, 0, 29}};
    for (const Offsets& o : table) {
        SCOPED_TRACE(std::to_string(o.x) + ", " + std::to_string(o.y) + ", " + std::to_string(o.z));
        cameraX = o.x;
        cameraY = o.y;
        cameraZ = o.z;
        drawFrame();
        auto views = callsNamed("SetTransform");
        ASSERT_FALSE(views.empty());
        ASSERT_EQ(views[0].args.at(0), (double)D3DTS_VIEW);
        expectViewFrom(views[0].matrix, o.x, 20.0 + o.y, o.z - 30.0);
    }
}

TEST_F(FrameTest, TheRotorTurnsOneDegreeAFrameAndWrapsAfter360) {
    standin::setRecording(device, false);
    for (int k = 0; k < 360; k++) {
        ASSERT_EQ(angle, (float)k) << "frame " << k;
        drawFrame();
    }
    EXPECT_EQ(angle, 0.0f);
    drawFrame();
    EXPECT_EQ(angle, 1.0f);
}

} // namespace
