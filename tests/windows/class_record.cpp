// The window class record as the program hands it to RegisterClassExW, checked
// when compiled (tests/windows.cmake compiles it with each mingw-w64
// compiler, nothing is run): 48 bytes with 4-byte pointers (32-bit Windows),
// 80 with 8-byte pointers, its fields where Windows reads them.
#include <platform/platform.h>

#include <cstddef>

constexpr bool kPointers4 = sizeof(void*) == 4;

static_assert(sizeof(WNDCLASSEXW) == (kPointers4 ? 48 : 80), "WNDCLASSEXW's size");
static_assert(offsetof(WNDCLASSEXW, style) == 4, "style");
static_assert(offsetof(WNDCLASSEXW, lpfnWndProc) == 8, "lpfnWndProc");
static_assert(offsetof(WNDCLASSEXW, cbClsExtra) == (kPointers4 ? 12 : 16), "cbClsExtra");
static_assert(offsetof(WNDCLASSEXW, hInstance) == (kPointers4 ? 20 : 24), "hInstance");
static_assert(offsetof(WNDCLASSEXW, lpszClassName) == (kPointers4 ? 40 : 64), "lpszClassName");
static_assert(offsetof(WNDCLASSEXW, hIconSm) == (kPointers4 ? 44 : 72), "hIconSm");
