// Recovery from a lost device, end to end through the program's own frames:
// while the device is lost no frame is drawn and the rotor waits; once it
// can be reset the program resets it with its creation parameters, sets
// again the render states and the projection in force, and draws on with the
// picture a fresh start with the same keys, size and angle gives.

#include "support.h"

#include "diagnostic_log.h"
#include "tools/capture/image.h"

#include <sys/stat.h>

#include <string>

using testsupport::callsNamed;

namespace {

const std::string kOutputDir = TEST_OUTPUT_DIR;

Image toImage(const std::vector<uint32_t>& pixels, int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); i++) {
        image.rgb[i * 3] = (uint8_t)(pixels[i] >> 16);
        image.rgb[i * 3 + 1] = (uint8_t)(pixels[i] >> 8);
        image.rgb[i * 3 + 2] = (uint8_t)pixels[i];
    }
    return image;
}

// Expects two 800 x 600 pictures equal pixel for pixel; on failure saves
// both and their difference under the tests' output folder.
void expectSamePicture(const std::string& name, const std::vector<uint32_t>& actual,
                       const std::vector<uint32_t>& expected) {
    ASSERT_EQ(actual.size(), 800u * 600u);
    ASSERT_EQ(expected.size(), 800u * 600u);
    if (actual == expected) {
        return;
    }
    mkdir(kOutputDir.c_str(), 0755);
    const Image a = toImage(actual, 800, 600);
    const Image e = toImage(expected, 800, 600);
    const ImageComparison result = compareImages(a, e, 0);
    std::string error;
    std::vector<uint8_t> png;
    const std::pair<const char*, const Image*> files[] = {
        {".actual.png", &a}, {".reference.png", &e}, {".diff.png", &result.diff}};
    for (const auto& file : files) {
        if (encodePng(*file.second, &png)) {
            writeFileAtomically(kOutputDir + "/" + name + file.first, png, &error);
        }
    }
    ADD_FAILURE() << name << ": " << result.pixels - result.identical << " pixels differ; see "
                  << kOutputDir;
}

void press(HWND window, WPARAM key) {
    EXPECT_EQ(mainWindowProc(window, WM_KEYDOWN, key, 1), 0);
}

void resize(HWND window, WORD width, WORD height) {
    EXPECT_EQ(mainWindowProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height)), 0);
}

DWORD renderState(D3DRENDERSTATETYPE state) {
    DWORD value = 0xDEADBEEF;
    EXPECT_EQ(device->GetRenderState(state, &value), D3D_OK);
    return value;
}

class LostDeviceRecovery : public testsupport::ProgramFixture {};

TEST_F(LostDeviceRecovery, FramesWaitWhileLostThenResetKeepsKeysSizeAndAngle) {
    // Wireframe and a new size before the loss; five frames drawn.
    press(window, VK_F2);
    resize(window, 640, 400);
    for (int k = 0; k < 5; k++) {
        drawFrame();
    }
    ASSERT_EQ(angle, 5.0f);

    testsupport::DiagnosticLog log;
    standin::loseDevice(device);
    // The frame drawn as the loss happens is not shown: the rotor waits.
    drawFrame();
    EXPECT_EQ(callsNamed("Present").at(0).result, D3DERR_DEVICELOST);
    EXPECT_EQ(angle, 5.0f);
    EXPECT_TRUE(deviceLost);

    // Gouraud shading and another size while lost.
    press(window, VK_F5);
    resize(window, 1000, 700);
    standin::clearRecording(device);
    for (int k = 0; k < 3; k++) {
        drawFrame();
    }
    // Each frame only asked whether the device can be reset.
    std::vector<std::string> names;
    for (const standin::RecordedCall& call : standin::recordedCalls(device)) {
        names.push_back(call.name);
        EXPECT_EQ(call.result, D3DERR_DEVICELOST);
    }
    EXPECT_EQ(names, std::vector<std::string>(3, "TestCooperativeLevel"));
    EXPECT_EQ(angle, 5.0f);

    // Resettable: the next frame resets the device and draws.
    standin::allowDeviceReset(device);
    standin::clearRecording(device);
    drawFrame();
    const auto& calls = standin::recordedCalls(device);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "TestCooperativeLevel");
    EXPECT_EQ(calls[0].result, D3DERR_DEVICENOTRESET);
    EXPECT_EQ(calls[1].name, "Reset");
    EXPECT_EQ(calls[1].result, D3D_OK);
    EXPECT_EQ(calls.back().name, "Present");
    EXPECT_EQ(calls.back().result, D3D_OK);
    EXPECT_FALSE(deviceLost);
    EXPECT_EQ(angle, 6.0f) << "the frame shown after the loss is the one that was not";

    // The parameters of set-up, as CreateDevice wrote them back.
    D3DPRESENT_PARAMETERS expected;
    fillPresentParameters(&expected, window);
    expected.BackBufferCount = 1;
    ASSERT_TRUE(calls[1].hasPresentParameters);
    const D3DPRESENT_PARAMETERS& given = calls[1].presentParameters;
    EXPECT_EQ(given.BackBufferWidth, expected.BackBufferWidth);
    EXPECT_EQ(given.BackBufferHeight, expected.BackBufferHeight);
    EXPECT_EQ(given.BackBufferFormat, expected.BackBufferFormat);
    EXPECT_EQ(given.BackBufferCount, expected.BackBufferCount);
    EXPECT_EQ(given.MultiSampleType, expected.MultiSampleType);
    EXPECT_EQ(given.MultiSampleQuality, expected.MultiSampleQuality);
    EXPECT_EQ(given.SwapEffect, expected.SwapEffect);
    EXPECT_EQ(given.hDeviceWindow, expected.hDeviceWindow);
    EXPECT_EQ(given.Windowed, expected.Windowed);
    EXPECT_EQ(given.EnableAutoDepthStencil, expected.EnableAutoDepthStencil);
    EXPECT_EQ(given.AutoDepthStencilFormat, expected.AutoDepthStencilFormat);
    EXPECT_EQ(given.Flags, expected.Flags);
    EXPECT_EQ(given.FullScreen_RefreshRateInHz, expected.FullScreen_RefreshRateInHz);
    EXPECT_EQ(given.PresentationInterval, expected.PresentationInterval);

    // The keys' states are kept, and nothing was reported but the loss.
    EXPECT_EQ(renderState(D3DRS_FILLMODE), (DWORD)D3DFILL_WIREFRAME);
    EXPECT_EQ(renderState(D3DRS_SHADEMODE), (DWORD)D3DSHADE_GOURAUD);
    EXPECT_EQ(renderState(D3DRS_LIGHTING), (DWORD)FALSE);
    EXPECT_EQ(log.codes(), std::vector<standin::Diagnostic>{standin::Diagnostic::D3D9_DEVICE_LOST});
    D3DMATRIX recovered;
    ASSERT_EQ(device->GetTransform(D3DTS_PROJECTION, &recovered), D3D_OK);
    const std::vector<uint32_t> afterRecovery = testsupport::backBufferPixels();

    // A fresh start with the same keys, size and angle.
    releaseDevice();
    setupDevice(window);
    ASSERT_NE(device, nullptr);
    setProjection(800, 600);
    press(window, VK_F2);
    press(window, VK_F5);
    resize(window, 1000, 700);
    D3DMATRIX fresh;
    ASSERT_EQ(device->GetTransform(D3DTS_PROJECTION, &fresh), D3D_OK);
    EXPECT_EQ(std::memcmp(&recovered, &fresh, sizeof(fresh)), 0) << "the projection for 1000 x 700";
    angle = 5.0f;
    const std::vector<uint32_t> freshStart = testsupport::renderFramePixels();
    size_t lit = 0;
    for (uint32_t p : freshStart) {
        lit += (p & 0xFFFFFF) != 0;
    }
    EXPECT_GT(lit, 5000u) << "the wireframe model shows";
    expectSamePicture("lost_device_recovery", afterRecovery, freshStart);
}

TEST_F(LostDeviceRecovery, AFrameThatCannotResetYetWaitsAndTriesAgain) {
    // A default-pool buffer the program does not know of makes Reset fail:
    // the frame is skipped without drawing and the next one tries again.
    IDirect3DVertexBuffer9* held = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &held, nullptr), D3D_OK);
    standin::loseDevice(device);
    testsupport::DiagnosticLog log;
    drawFrame();
    standin::allowDeviceReset(device);
    standin::clearRecording(device);
    drawFrame();
    std::vector<std::string> names;
    for (const standin::RecordedCall& call : standin::recordedCalls(device)) {
        names.push_back(call.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"TestCooperativeLevel", "Reset"}));
    EXPECT_TRUE(deviceLost);
    EXPECT_EQ(angle, 0.0f);
    held->Release();
    drawFrame();
    EXPECT_FALSE(deviceLost);
    EXPECT_EQ(angle, 1.0f);
    EXPECT_EQ(callsNamed("Present").at(0).result, D3D_OK);
    EXPECT_EQ(renderState(D3DRS_LIGHTING), (DWORD)FALSE);
    EXPECT_EQ(renderState(D3DRS_SHADEMODE), (DWORD)D3DSHADE_FLAT);
}

} // namespace
