#include "tools/replay/host.h"

#include "tools/harness/harness.h"

#include <cstring>

namespace inspect {

HWND createReplayWindow() {
    static const wchar_t kClass[] = L"AnemometerInspect";
    WNDCLASSEXW wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = harness::moduleInstance();
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc); // a second call finds the class there already
    return CreateWindowExW(0, kClass, L"anemometer-inspect", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                           nullptr, nullptr, harness::moduleInstance(), nullptr);
}

Replayer hostReplayer(HWND window) {
    Replayer replayer;
    replayer.window = window;
    replayer.readBack = [](IDirect3DDevice9* device, Picture* picture) {
        harness::Pixels pixels;
        if (!harness::readBackBuffer(device, &pixels)) {
            return false;
        }
        picture->width = (int)pixels.width;
        picture->height = (int)pixels.height;
        picture->argb = std::move(pixels.argb);
        return true;
    };
    return replayer;
}

} // namespace inspect
