// Windows: the window host of the stand-in's device when it is built for
// Windows (next to the real Direct3D 9, in the inspector). The windows are
// the system's own; an image reaches a window's client area through GDI
// (StretchDIBits), scaled to fit.
//
// Implements: presentToWindow (the whole image each time: the changed rows
// are a hint a host may ignore; GDI has no wait for the display's refresh,
// so waitForRefresh shows at once) and isLiveWindow (IsWindow, on this
// thread), what the device asks of its host.
// Refuses: an image whose rows are not packed (pitch other than width * 4),
// which a device-independent bitmap cannot describe. setHeadless and
// resetWindowing are not built here: they serve the Win32 stand-in's own
// windows, and these are the system's.
#include "win32/window_host.h"

#include <cstring>

namespace standin {

bool presentToWindow(HWND window, const uint32_t* pixels, int width, int height, int pitchBytes,
                     bool /*waitForRefresh*/, const RowExtent* /*changedRows*/) {
    if (!isLiveWindow(window) || pixels == nullptr || width <= 0 || height <= 0 ||
        pitchBytes != width * 4) {
        return false;
    }
    RECT client{};
    if (!GetClientRect(window, &client)) {
        return false;
    }
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // rows from the top, as the back buffer holds them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(window);
    if (dc == nullptr) {
        return false;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    const int copied =
        StretchDIBits(dc, 0, 0, client.right - client.left, client.bottom - client.top, 0, 0, width,
                      height, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window, dc);
    return copied != 0;
}

bool isLiveWindow(HWND window) {
    return window != nullptr && IsWindow(window) &&
           GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

} // namespace standin
