// The window-class registry and LoadCursorW, independent of the window host.
//
// Implements: RegisterClassExW for classes with a name, a window procedure,
// CS_HREDRAW / CS_VREDRAW and the arrow cursor; lookup by name (without case)
// or by atom; LoadCursorW(NULL, IDC_ARROW). Refuses, with a diagnostic and a
// failed call: extra bytes, menus, icons, background brushes, other cursors
// and class styles, atoms as names, a name registered twice.
#include "win32/internal.h"

#include <cstdio>
#include <cwctype>
#include <mutex>
#include <vector>

namespace standin::win32 {

namespace {

constexpr UINT supportedClassStyles = CS_HREDRAW | CS_VREDRAW;

// The shared arrow cursor: the hosts show the arrow already.
HCURSOR const arrowCursor = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x10011));

struct WindowClass {
    std::wstring name;
    ATOM atom = 0;
    WNDPROC proc = nullptr;
};

// Window classes belong to the process, as in Win32.
std::mutex classMutex;
std::vector<WindowClass> classes;
ATOM nextAtom = 0xC000; // registered class atoms start here in Win32

bool isAtom(LPCWSTR name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

bool sameClassName(const std::wstring& a, LPCWSTR b) {
    size_t length = 0;
    while (b[length] != 0) {
        ++length;
    }
    if (a.size() != length) {
        return false;
    }
    // Class names compare without case.
    for (size_t i = 0; i < length; ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) {
            return false;
        }
    }
    return true;
}

const WindowClass* findClassLocked(LPCWSTR name) {
    for (const WindowClass& wc : classes) {
        if (isAtom(name) ? wc.atom == reinterpret_cast<uintptr_t>(name)
                         : sameClassName(wc.name, name)) {
            return &wc;
        }
    }
    return nullptr;
}

} // namespace

bool findClassProcedure(LPCWSTR name, WNDPROC* proc) {
    std::lock_guard<std::mutex> lock(classMutex);
    const WindowClass* wc = findClassLocked(name);
    if (wc == nullptr) {
        return false;
    }
    *proc = wc->proc;
    return true;
}

std::string classNameForMessage(LPCWSTR name) {
    if (isAtom(name)) {
        char text[32];
        std::snprintf(text, sizeof(text), "#%u", (unsigned)reinterpret_cast<uintptr_t>(name));
        return text;
    }
    return "\"" + toUtf8(name) + "\"";
}

void forgetClasses() {
    std::lock_guard<std::mutex> lock(classMutex);
    classes.clear();
}

} // namespace standin::win32

using namespace standin::win32;
using standin::Diagnostic;
using standin::reportDiagnostic;

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
    const char* f = "RegisterClassExW";
    if (wc == nullptr) {
        reportDiagnostic(Diagnostic::WIN32_NULL_POINTER, f, "no class given");
        return 0;
    }
    if (wc->cbSize != sizeof(WNDCLASSEXW)) {
        reportDiagnostic(Diagnostic::WIN32_CLASS_SIZE, f, "%u, not %u", wc->cbSize,
                         (unsigned)sizeof(WNDCLASSEXW));
        return 0;
    }
    if (wc->cbClsExtra != 0 || wc->cbWndExtra != 0) {
        reportDiagnostic(Diagnostic::WIN32_CLASS_EXTRA_BYTES, f, "cbClsExtra %d, cbWndExtra %d",
                         wc->cbClsExtra, wc->cbWndExtra);
        return 0;
    }
    if (wc->lpszMenuName != nullptr) {
        reportDiagnostic(Diagnostic::WIN32_MENU, f);
        return 0;
    }
    if (wc->hIcon != nullptr || wc->hIconSm != nullptr) {
        reportDiagnostic(Diagnostic::WIN32_ICON, f);
        return 0;
    }
    if (wc->hbrBackground != nullptr) {
        reportDiagnostic(Diagnostic::WIN32_BACKGROUND_BRUSH, f);
        return 0;
    }
    if (wc->hCursor != nullptr && wc->hCursor != arrowCursor) {
        reportDiagnostic(Diagnostic::WIN32_CURSOR, f);
        return 0;
    }
    if ((wc->style & ~supportedClassStyles) != 0) {
        reportDiagnostic(Diagnostic::WIN32_CLASS_STYLE, f, "0x%x",
                         wc->style & ~supportedClassStyles);
        return 0;
    }
    if (wc->lpfnWndProc == nullptr) {
        reportDiagnostic(Diagnostic::WIN32_NO_WINDOW_PROCEDURE, f);
        return 0;
    }
    if (wc->lpszClassName == nullptr || isAtom(wc->lpszClassName)) {
        reportDiagnostic(Diagnostic::WIN32_CLASS_NAME, f);
        return 0;
    }
    std::lock_guard<std::mutex> lock(classMutex);
    if (findClassLocked(wc->lpszClassName) != nullptr) {
        reportDiagnostic(Diagnostic::WIN32_CLASS_EXISTS, f, "%s",
                         classNameForMessage(wc->lpszClassName).c_str());
        return 0;
    }
    if (nextAtom == 0) {
        reportDiagnostic(Diagnostic::WIN32_NO_ATOMS_LEFT, f);
        return 0;
    }
    WindowClass entry;
    entry.name = wc->lpszClassName;
    entry.atom = nextAtom++;
    entry.proc = wc->lpfnWndProc;
    classes.push_back(entry);
    return entry.atom;
}

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    const char* f = "LoadCursorW";
    if (instance != nullptr) {
        reportDiagnostic(Diagnostic::WIN32_CURSOR_RESOURCE, f);
        return nullptr;
    }
    if (name != IDC_ARROW) {
        reportDiagnostic(Diagnostic::WIN32_CURSOR, f);
        return nullptr;
    }
    return arrowCursor;
}
