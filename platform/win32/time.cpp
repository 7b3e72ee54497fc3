// Sleep: the thread waits at least the time asked, as kernel32's does.
#include "win32/win32.h"

#include <chrono>
#include <thread>

void WINAPI Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
