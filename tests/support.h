// Shared fixtures for the program's tests: a headless window with the
// program's device on the stand-in, and readers for what the device recorded.
#pragma once

#include "app/app.h"
#include "gfx/device.h"
#include "gfx/vertex.h"
#include "scene/scene.h"
#include "tools/harness/harness.h"

#include "d3d9/recorder.h"
#include "d3d9/standin.h"
#include "win32/window_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace testsupport {

inline uint32_t floatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The vertices a recorded draw read.
inline std::vector<ColorVertex> drawnVertices(const standin::RecordedCall& call) {
    std::vector<ColorVertex> vertices(call.draw.vertexBytes.size() / sizeof(ColorVertex));
    if (!vertices.empty()) {
        std::memcpy(vertices.data(), call.draw.vertexBytes.data(),
                    vertices.size() * sizeof(ColorVertex));
    }
    return vertices;
}

inline std::vector<standin::RecordedCall> callsNamed(const char* name) {
    std::vector<standin::RecordedCall> found;
    for (const standin::RecordedCall& call : standin::recordedCalls(device)) {
        if (call.name == name) {
            found.push_back(call);
        }
    }
    return found;
}

inline std::vector<standin::RecordedCall> draws() {
    return callsNamed("DrawPrimitive");
}

// The program's state at start-up, with its window (not shown) and device.
class ProgramFixture : public ::testing::Test {
  protected:
    HWND window = nullptr;

    static void resetProgramState() {
        releaseDevice();
        cameraX = 0.0f;
        cameraY = 0.0f;
        cameraZ = 0.0f;
        angle = 0.0f;
    }

    void SetUp() override {
        harness::useHeadless(true);
        resetProgramState();
        standin::resetWindowing();
        harness::startProgram(SW_HIDE, &window);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(device, nullptr);
        standin::setRecording(device, true);
        standin::clearRecording(device);
    }

    void TearDown() override {
        resetProgramState();
        standin::resetWindowing();
    }

    // Runs `draw` inside a scene with the vertex format set, as a frame does,
    // and leaves the recorded calls of just that stretch.
    template <typename Draw> void drawInScene(Draw draw) {
        device->BeginScene();
        device->SetFVF(COLOR_VERTEX_FVF);
        standin::clearRecording(device);
        draw();
        device->EndScene();
    }
};

} // namespace testsupport

namespace testsupport {

// The device's back buffer as it is now, one X8R8G8B8 value a pixel (empty
// when it cannot be read back, as on a lost device).
inline std::vector<uint32_t> backBufferPixels() {
    harness::Pixels pixels;
    if (!harness::readBackBuffer(device, &pixels)) {
        return {};
    }
    return pixels.argb;
}

// Draws the frame for the current state and reads its back buffer before it
// is presented, as the capture tool does; the frame is then presented.
inline std::vector<uint32_t> renderFramePixels() {
    drawScene();
    std::vector<uint32_t> pixels = backBufferPixels();
    presentFrame();
    return pixels;
}

} // namespace testsupport
