// The Win32 stand-in on SDL's headless driver: class registry, window
// creation and show, the message queue, DefWindowProcW's closing path and SDL
// events turned into messages. A small recording window procedure stands in
// for the program's.
#include "platform/platform.h"
#include "platform/win32/host_sdl.h"
#include "platform/win32/window_host.h"
#include "tests/diagnostic_log.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using standin::Diagnostic;
using testsupport::DiagnosticLog;

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

bool operator==(const Received& a, const Received& b) {
    return a.window == b.window && a.message == b.message && a.wParam == b.wParam &&
           a.lParam == b.lParam;
}

void PrintTo(const Received& r, std::ostream* out) {
    *out << "{" << (void*)r.window << ", 0x" << std::hex << r.message << ", 0x" << r.wParam
         << ", 0x" << r.lParam << std::dec << "}";
}

std::vector<Received> received;
LRESULT createResult = 0;
CREATESTRUCTW createSeen;
std::string createName;

constexpr LRESULT userReply = 42;

// Records every message, answers WM_CREATE with createResult and WM_USER
// with userReply, and leaves the rest to DefWindowProcW.
LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({window, message, wParam, lParam});
    switch (message) {
    case WM_CREATE:
        createSeen = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
        return createResult;
    case WM_USER:
        return userReply;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

std::vector<UINT> messagesOf(const std::vector<Received>& list) {
    std::vector<UINT> ids;
    for (const Received& r : list) {
        ids.push_back(r.message);
    }
    return ids;
}

WNDCLASSEXW testClass(const wchar_t* name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(WNDCLASSEXW);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = recordingProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    return wc;
}

class Win32Test : public ::testing::Test {
  protected:
    void SetUp() override {
        standin::setHeadless(true);
        received.clear();
        createResult = 0;
    }

    void TearDown() override { standin::resetWindowing(); }

    HWND makeWindow(const wchar_t* title = L"Test window", int width = 800, int height = 600) {
        if (!registered) {
            WNDCLASSEXW wc = testClass(L"TestClass");
            registered = RegisterClassExW(&wc) != 0;
        }
        return CreateWindowExW(0, L"TestClass", title, WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                               nullptr, nullptr, nullptr, nullptr);
    }

    // A shown window with every message so far taken and forgotten.
    HWND makeShownWindow() {
        HWND window = makeWindow();
        ShowWindow(window, SW_SHOWDEFAULT);
        drain();
        received.clear();
        return window;
    }

    // Takes and dispatches every posted message; returns them (WM_QUIT last).
    std::vector<Received> drain() {
        std::vector<Received> taken;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            taken.push_back({msg.hwnd, msg.message, msg.wParam, msg.lParam});
            if (msg.message == WM_QUIT) {
                break;
            }
            DispatchMessageW(&msg);
        }
        return taken;
    }

    bool registered = false;
};

Uint32 sdlIdOf(HWND window) {
    return SDL_GetWindowID(standin::sdlWindowOf(window));
}

void pushKey(HWND window, Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod,
             Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.windowID = sdlIdOf(window);
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void pushWindowEvent(HWND window, Uint8 what, int data1 = 0, int data2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = sdlIdOf(window);
    event.window.event = what;
    event.window.data1 = data1;
    event.window.data2 = data2;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Sets environment variables for the life of the object.
class ScopedEnvironment {
  public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->wasSet) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }

  private:
    struct Saved {
        std::string name;
        bool wasSet;
        std::string value;
    };
    std::vector<Saved> saved;
};

// lParam of a key message: repeat count 1, scan code, and the flag bits.
constexpr LPARAM extendedBit = 1 << 24;
constexpr LPARAM altBit = 1 << 29;
constexpr LPARAM previousBit = 1 << 30;
constexpr LPARAM releasedBit = (LPARAM)(DWORD)(1u << 31);
constexpr LPARAM keyBits(int scanCode, LPARAM flags) {
    return 1 | scanCode << 16 | flags;
}

// ---------------------------------------------------------------------------
// The class registry

struct ClassCase {
    const char* name;
    void (*change)(WNDCLASSEXW&);
    bool registers;
    Diagnostic refusal; // when it does not register
};

TEST_F(Win32Test, RegisterClassExWAcceptsOneClassPerNameAndRefusesWhatItDoesNotImplement) {
    const ClassCase cases[] = {
        {"a new name", [](WNDCLASSEXW& wc) { wc.lpszClassName = L"Other"; }, true,
         Diagnostic::WIN32_CLASS_EXISTS},
        {"the same name", [](WNDCLASSEXW&) {}, false, Diagnostic::WIN32_CLASS_EXISTS},
        {"the same name in other case", [](WNDCLASSEXW& wc) { wc.lpszClassName = L"sAMPLE"; },
         false, Diagnostic::WIN32_CLASS_EXISTS},
        {"cbSize too small", [](WNDCLASSEXW& wc) { wc.cbSize -= 4; }, false,
         Diagnostic::WIN32_CLASS_SIZE},
        {"cbSize zero", [](WNDCLASSEXW& wc) { wc.cbSize = 0; }, false,
         Diagnostic::WIN32_CLASS_SIZE},
        {"class extra bytes", [](WNDCLASSEXW& wc) { wc.cbClsExtra = 8; }, false,
         Diagnostic::WIN32_CLASS_EXTRA_BYTES},
        {"window extra bytes", [](WNDCLASSEXW& wc) { wc.cbWndExtra = 8; }, false,
         Diagnostic::WIN32_CLASS_EXTRA_BYTES},
        {"a menu", [](WNDCLASSEXW& wc) { wc.lpszMenuName = L"Menu"; }, false,
         Diagnostic::WIN32_MENU},
        {"an icon", [](WNDCLASSEXW& wc) { wc.hIcon = reinterpret_cast<HICON>(0x1234); }, false,
         Diagnostic::WIN32_ICON},
        {"a background brush",
         [](WNDCLASSEXW& wc) { wc.hbrBackground = reinterpret_cast<HBRUSH>(0x1234); }, false,
         Diagnostic::WIN32_BACKGROUND_BRUSH},
        {"another cursor", [](WNDCLASSEXW& wc) { wc.hCursor = reinterpret_cast<HCURSOR>(0x1234); },
         false, Diagnostic::WIN32_CURSOR},
        {"no window procedure", [](WNDCLASSEXW& wc) { wc.lpfnWndProc = nullptr; }, false,
         Diagnostic::WIN32_NO_WINDOW_PROCEDURE},
        {"no name", [](WNDCLASSEXW& wc) { wc.lpszClassName = nullptr; }, false,
         Diagnostic::WIN32_CLASS_NAME},
        {"an atom as name", [](WNDCLASSEXW& wc) { wc.lpszClassName = MAKEINTRESOURCEW(0xC000); },
         false, Diagnostic::WIN32_CLASS_NAME},
        {"an unknown class style", [](WNDCLASSEXW& wc) { wc.style |= 0x0020; }, false,
         Diagnostic::WIN32_CLASS_STYLE},
    };
    WNDCLASSEXW first = testClass(L"Sample");
    ATOM firstAtom = RegisterClassExW(&first);
    ASSERT_NE(firstAtom, 0);
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        WNDCLASSEXW wc = testClass(L"Sample");
        c.change(wc);
        DiagnosticLog log;
        ATOM atom = RegisterClassExW(&wc);
        if (c.registers) {
            EXPECT_NE(atom, 0);
            EXPECT_NE(atom, firstAtom);
            EXPECT_TRUE(log.entries().empty());
        } else {
            EXPECT_EQ(atom, 0);
            EXPECT_EQ(log.codes(), std::vector<Diagnostic>{c.refusal});
            EXPECT_EQ(log.entries()[0].where, "RegisterClassExW");
        }
    }
}

TEST_F(Win32Test, CreateWindowExWFindsTheClassByNameWithoutCaseOrByAtom) {
    WNDCLASSEXW wc = testClass(L"Sample");
    ATOM atom = RegisterClassExW(&wc);
    ASSERT_NE(atom, 0);
    const LPCWSTR names[] = {L"Sample", L"SAMPLE", MAKEINTRESOURCEW(atom)};
    for (LPCWSTR name : names) {
        HWND window = CreateWindowExW(0, name, L"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
    }
    DiagnosticLog log;
    HWND missing = CreateWindowExW(0, L"Missing", L"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                   nullptr, nullptr, nullptr);
    EXPECT_EQ(missing, nullptr);
    ASSERT_EQ(log.codes(), std::vector<Diagnostic>{Diagnostic::WIN32_CLASS_NOT_REGISTERED});
    EXPECT_EQ(log.entries()[0].where, "CreateWindowExW");
    EXPECT_EQ(log.entries()[0].detail, "\"Missing\"");
}

// ---------------------------------------------------------------------------
// Windows

struct SizeCase {
    int outerWidth, outerHeight;
    int clientWidth, clientHeight; // 0 x 0: refused
};

TEST_F(Win32Test, ClientAreaIsTheOuterSizeLessTheOverlappedFrame) {
    const SizeCase cases[] = {
        {800, 600, 784, 561}, {1016, 839, 1000, 800}, {17, 40, 1, 1},
        {16, 600, 0, 0},      {800, 39, 0, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.outerWidth) + " x " + std::to_string(c.outerHeight));
        DiagnosticLog log;
        HWND window = makeWindow(L"", c.outerWidth, c.outerHeight);
        if (c.clientWidth == 0) {
            EXPECT_EQ(window, nullptr);
            EXPECT_EQ(log.codes(), std::vector<Diagnostic>{Diagnostic::WIN32_NO_CLIENT_AREA});
            continue;
        }
        EXPECT_TRUE(log.entries().empty());
        ASSERT_NE(window, nullptr);
        RECT rect{-1, -1, -1, -1};
        ASSERT_TRUE(GetClientRect(window, &rect));
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, c.clientWidth);
        EXPECT_EQ(rect.bottom, c.clientHeight);
        int width = 0, height = 0;
        SDL_GetWindowSize(standin::sdlWindowOf(window), &width, &height);
        EXPECT_EQ(width, c.clientWidth);
        EXPECT_EQ(height, c.clientHeight);
    }
}

TEST_F(Win32Test, CreateWindowExWSendsWmCreateAndMakesAHiddenResizableWindow) {
    int param = 0;
    WNDCLASSEXW wc = testClass(L"Sample");
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(0x400000);
    HWND window = CreateWindowExW(0, L"Sample", L"Caf\u00e9 \u2713 \U0001D11E", WS_OVERLAPPEDWINDOW,
                                  30, 40, 800, 600, nullptr, nullptr, instance, &param);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(standin::isLiveWindow(window));

    // WM_CREATE is the only message, sent before CreateWindowExW returned.
    ASSERT_EQ(messagesOf(received), std::vector<UINT>{WM_CREATE});
    EXPECT_EQ(received[0].window, window);
    EXPECT_EQ(createSeen.lpCreateParams, &param);
    EXPECT_EQ(createSeen.hInstance, instance);
    EXPECT_EQ(createSeen.cx, 800);
    EXPECT_EQ(createSeen.cy, 600);
    EXPECT_EQ(createSeen.x, 30);
    EXPECT_EQ(createSeen.y, 40);
    EXPECT_EQ(createSeen.style, (LONG)WS_OVERLAPPEDWINDOW);

    SDL_Window* sdl = standin::sdlWindowOf(window);
    ASSERT_NE(sdl, nullptr);
    Uint32 flags = SDL_GetWindowFlags(sdl);
    EXPECT_NE(flags & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_NE(flags & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9D\x84\x9E");
    int x = -1, y = -1;
    SDL_GetWindowPosition(sdl, &x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
}

TEST_F(Win32Test, WmCreateReturningMinusOneDestroysTheWindowAndFailsCreation) {
    createResult = -1;
    HWND window = makeWindow();
    EXPECT_EQ(window, nullptr);
    ASSERT_EQ(messagesOf(received), (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(received[0].window));
    EXPECT_EQ(standin::sdlWindowOf(received[0].window), nullptr);
}

TEST_F(Win32Test, CreateWindowExWRefusesWhatItDoesNotImplement) {
    WNDCLASSEXW wc = testClass(L"Sample");
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND parent = makeWindow();
    ASSERT_NE(parent, nullptr);
    struct Case {
        DWORD exStyle, style;
        HWND parent;
        HMENU menu;
        Diagnostic refusal;
    } const cases[] = {
        {0x00000100L, WS_OVERLAPPEDWINDOW, nullptr, nullptr, Diagnostic::WIN32_EXTENDED_STYLE},
        {0, WS_OVERLAPPED | WS_CAPTION, nullptr, nullptr, Diagnostic::WIN32_WINDOW_STYLE},
        {0, WS_OVERLAPPEDWINDOW, parent, nullptr, Diagnostic::WIN32_CHILD_WINDOW},
        {0, WS_OVERLAPPEDWINDOW, nullptr, reinterpret_cast<HMENU>(0x10), Diagnostic::WIN32_MENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(standin::diagnosticName(c.refusal));
        DiagnosticLog log;
        HWND window = CreateWindowExW(c.exStyle, L"Sample", L"", c.style, 0, 0, 800, 600, c.parent,
                                      c.menu, nullptr, nullptr);
        EXPECT_EQ(window, nullptr);
        EXPECT_EQ(log.codes(), std::vector<Diagnostic>{c.refusal});
    }
}

// The reason SDL video could not start is held for the program's own report
// of the failure: a sink sees it at once, marked held; on stderr MessageBoxW's
// line carries it, and without one it comes before the next report, or at
// exit.
TEST_F(Win32Test, CreateWindowExWHoldsWhySdlVideoCannotStartForTheProgramsOneLine) {
    ScopedEnvironment environment;
    environment.set("SDL_VIDEODRIVER", "no-such-driver"); // the driver asked for wins
    {
        DiagnosticLog log;
        EXPECT_EQ(makeWindow(), nullptr);
        EXPECT_TRUE(received.empty());
        ASSERT_EQ(log.codes(), std::vector<Diagnostic>{Diagnostic::WIN32_SDL_VIDEO_START});
        EXPECT_TRUE(log.entries()[0].held);
        EXPECT_EQ(log.entries()[0].where, "CreateWindowExW");
        EXPECT_NE(log.entries()[0].detail.find("no-such-driver"), std::string::npos)
            << log.entries()[0].detail; // SDL's own words
    }
    // What MessageBoxW prints is its line on stderr, joined to the held one.
    standin::resetWindowing();
    registered = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(makeWindow(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(nullptr, L"No window.", L"Program", MB_OK | MB_ICONERROR), IDOK);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("Program: No window. (CreateWindowExW: cannot start SDL video: ", 0), 0u)
        << errors;
    EXPECT_NE(errors.find("no-such-driver"), std::string::npos) << errors;
    EXPECT_EQ(errors.substr(errors.size() - 2), ")\n") << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    // Taken once: the next message box has its own text only.
    testing::internal::CaptureStderr();
    MessageBoxW(nullptr, L"Again.", L"Program", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Program: Again.\n");

    // Followed by another report: its own line first.
    standin::resetWindowing();
    registered = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(makeWindow(), nullptr);
    EXPECT_FALSE(GetClientRect(nullptr, nullptr));
    errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("CreateWindowExW: cannot start SDL video: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("\nGetClientRect: "), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
}

TEST_F(Win32Test, AHeldReasonNoOneReportedIsPrintedAtExit) {
    ScopedEnvironment environment;
    environment.set("SDL_VIDEODRIVER", "no-such-driver");
    EXPECT_EXIT(
        {
            makeWindow();
            std::exit(3);
        },
        testing::ExitedWithCode(3), "CreateWindowExW: cannot start SDL video: .*no-such-driver");
}

TEST_F(Win32Test, WithoutADisplayNoWindowRunsUnseenOnAHeadlessDriver) {
    char runtime[] = "/tmp/test_win32_runtime_XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    {
        ScopedEnvironment environment;
        environment.set("SDL_VIDEODRIVER", nullptr);
        environment.set("DISPLAY", nullptr);
        environment.set("WAYLAND_DISPLAY", nullptr);
        environment.set("XDG_RUNTIME_DIR", runtime); // no Wayland socket to find
        standin::setHeadless(false);
        testing::internal::CaptureStderr();
        HWND window = makeWindow();
        if (window == nullptr) {
            MessageBoxW(nullptr, L"No window.", L"Program", MB_OK);
        }
        std::string errors = testing::internal::GetCapturedStderr();
        if (window == nullptr) {
            EXPECT_EQ(errors.rfind("Program: No window. (CreateWindowExW: cannot start SDL video: "
                                   "no display (",
                                   0),
                      0u)
                << errors;
            EXPECT_NE(errors.find("x11: "), std::string::npos) << errors; // each driver's reason
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        } else {
            // A machine whose console has a display driver of its own (KMSDRM).
            const char* driver = SDL_GetCurrentVideoDriver();
            EXPECT_STRNE(driver, "offscreen");
            EXPECT_STRNE(driver, "dummy");
        }
    }
    rmdir(runtime);
}

TEST_F(Win32Test, WindowsLiveOnTheThreadThatMadeTheFirstOne) {
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    HWND fromOtherThread = nullptr;
    BOOL posted = TRUE;
    DiagnosticLog log;
    std::thread other([&] {
        fromOtherThread = makeWindow();
        posted = PostMessageW(window, WM_USER, 0, 0);
    });
    other.join();
    EXPECT_EQ(fromOtherThread, nullptr);
    EXPECT_FALSE(posted);
    EXPECT_EQ(log.codes(), (std::vector<Diagnostic>{Diagnostic::WIN32_THREAD,
                                                    Diagnostic::WIN32_CROSS_THREAD_MESSAGE}));
    EXPECT_TRUE(drain().empty());
}

struct ShowCase {
    const char* name;
    int command;
    bool shown;
    std::vector<UINT> messages;
    WPARAM sizeType;
    bool maximisedSize; // else the restored size, or 0 x 0 when minimised
};

TEST_F(Win32Test, FirstShowWindowSendsWmSizeBeforeReturning) {
    const ShowCase cases[] = {
        {"SW_SHOWDEFAULT", SW_SHOWDEFAULT, true, {WM_SHOWWINDOW, WM_SIZE}, SIZE_RESTORED, false},
        {"SW_SHOWNORMAL", SW_SHOWNORMAL, true, {WM_SHOWWINDOW, WM_SIZE}, SIZE_RESTORED, false},
        {"SW_SHOW", SW_SHOW, true, {WM_SHOWWINDOW, WM_SIZE}, SIZE_RESTORED, false},
        {"SW_HIDE", SW_HIDE, false, {WM_SIZE}, SIZE_RESTORED, false},
        {"SW_SHOWMINIMIZED",
         SW_SHOWMINIMIZED,
         true,
         {WM_SHOWWINDOW, WM_SIZE},
         SIZE_MINIMIZED,
         false},
        {"SW_MINIMIZE", SW_MINIMIZE, true, {WM_SHOWWINDOW, WM_SIZE}, SIZE_MINIMIZED, false},
        {"SW_SHOWMAXIMIZED",
         SW_SHOWMAXIMIZED,
         true,
         {WM_SHOWWINDOW, WM_SIZE},
         SIZE_MAXIMIZED,
         true},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        HWND window = makeWindow();
        ASSERT_NE(window, nullptr);
        received.clear();
        EXPECT_FALSE(ShowWindow(window, c.command)); // was hidden

        ASSERT_EQ(messagesOf(received), c.messages);
        const Received& size = received.back();
        EXPECT_EQ(size.wParam, c.sizeType);
        int width = 784, height = 561;
        if (c.sizeType == SIZE_MINIMIZED) {
            width = height = 0;
        } else if (c.maximisedSize) {
            SDL_Rect usable;
            ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
            width = usable.w;
            height = usable.h;
        }
        EXPECT_EQ(LOWORD(size.lParam), width);
        EXPECT_EQ(HIWORD(size.lParam), height);
        if (c.shown) {
            EXPECT_EQ(received[0].wParam, (WPARAM)TRUE);
        }
        RECT rect;
        ASSERT_TRUE(GetClientRect(window, &rect));
        EXPECT_EQ(rect.right, width);
        EXPECT_EQ(rect.bottom, height);
        bool hidden = (SDL_GetWindowFlags(standin::sdlWindowOf(window)) & SDL_WINDOW_HIDDEN) != 0;
        EXPECT_EQ(hidden, !c.shown);
        DestroyWindow(window);
    }
}

TEST_F(Win32Test, LaterShowWindowSendsWmSizeOnlyWhenTheStateChanges) {
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    received.clear();

    EXPECT_TRUE(ShowWindow(window, SW_SHOW)); // was visible
    EXPECT_TRUE(received.empty());

    EXPECT_TRUE(ShowWindow(window, SW_MINIMIZE));
    EXPECT_EQ(received, (std::vector<Received>{{window, WM_SIZE, SIZE_MINIMIZED, 0}}));
    received.clear();

    EXPECT_TRUE(ShowWindow(window, SW_RESTORE));
    EXPECT_EQ(received,
              (std::vector<Received>{{window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(784, 561)}}));
    received.clear();

    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    EXPECT_EQ(received, (std::vector<Received>{{window, WM_SHOWWINDOW, FALSE, 0}}));

    received.clear();
    DiagnosticLog log;
    EXPECT_FALSE(ShowWindow(window, 4 /* SW_SHOWNOACTIVATE */));
    EXPECT_EQ(log.codes(), std::vector<Diagnostic>{Diagnostic::WIN32_SHOW_COMMAND});
    EXPECT_TRUE(received.empty());
}

TEST_F(Win32Test, DestroyWindowSendsDestroyThenNcDestroyAndDropsTheWindowsMessages) {
    HWND window = makeShownWindow();
    HWND other = makeWindow();
    received.clear();
    ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 2, 2, 0));
    ASSERT_TRUE(PostMessageW(other, WM_USER + 3, 3, 0));

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(received,
              (std::vector<Received>{{window, WM_DESTROY, 0, 0}, {window, WM_NCDESTROY, 0, 0}}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(standin::isLiveWindow(window));
    EXPECT_EQ(standin::sdlWindowOf(window), nullptr);
    EXPECT_TRUE(IsWindow(other));

    EXPECT_EQ(messagesOf(drain()), (std::vector<UINT>{WM_USER + 2, WM_USER + 3}));

    DiagnosticLog log;
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(GetClientRect(window, nullptr));
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_EQ(log.codes(), std::vector<Diagnostic>(3, Diagnostic::WIN32_NOT_A_WINDOW));
    ASSERT_EQ(log.entries().size(), 3u);
    EXPECT_EQ(log.entries()[0].where, "DestroyWindow");
    EXPECT_EQ(log.entries()[1].where, "GetClientRect");
    EXPECT_EQ(log.entries()[2].where, "ShowWindow");
}

TEST_F(Win32Test, LoadCursorWGivesTheArrowAndRefusesOthers) {
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    EXPECT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
    DiagnosticLog log;
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)), nullptr);
    EXPECT_EQ(LoadCursorW(reinterpret_cast<HINSTANCE>(0x400000), IDC_ARROW), nullptr);
    EXPECT_EQ(log.codes(), (std::vector<Diagnostic>{Diagnostic::WIN32_CURSOR,
                                                    Diagnostic::WIN32_CURSOR_RESOURCE}));
}

// ---------------------------------------------------------------------------
// The message queue

TEST_F(Win32Test, PostedMessagesComeInOrderAndWmQuitComesLastWithItsCode) {
    HWND window = makeShownWindow();
    PostQuitMessage(7);
    ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 11, 12));
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 2, 21, 22));
    ASSERT_TRUE(PostMessageW(window, WM_USER + 3, 31, 32));

    std::vector<Received> taken = drain();
    EXPECT_EQ(taken, (std::vector<Received>{{window, WM_USER + 1, 11, 12},
                                            {nullptr, WM_USER + 2, 21, 22},
                                            {window, WM_USER + 3, 31, 32},
                                            {nullptr, WM_QUIT, 7, 0}}));
    // Only the window's messages reached the window procedure.
    EXPECT_EQ(received, (std::vector<Received>{{window, WM_USER + 1, 11, 12},
                                               {window, WM_USER + 3, 31, 32}}));
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)); // WM_QUIT is taken once
}

TEST_F(Win32Test, PmNoRemoveLeavesTheMessageQueued) {
    HWND window = makeShownWindow();
    ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageW(window, WM_USER + 2, 2, 0));
    PostQuitMessage(3);

    const std::pair<UINT, UINT> steps[] = {
        {PM_NOREMOVE, WM_USER + 1}, {PM_NOREMOVE, WM_USER + 1}, {PM_REMOVE, WM_USER + 1},
        {PM_NOREMOVE, WM_USER + 2}, {PM_REMOVE, WM_USER + 2},   {PM_NOREMOVE, WM_QUIT},
        {PM_REMOVE, WM_QUIT},
    };
    MSG msg;
    for (const auto& step : steps) {
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, step.first));
        EXPECT_EQ(msg.message, step.second);
    }
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(Win32Test, PeekMessageWRefusesFiltersAndLeavesTheQueueAlone) {
    HWND window = makeShownWindow();
    ASSERT_TRUE(PostMessageW(window, WM_USER, 0, 0));
    MSG msg;
    struct Case {
        HWND window;
        UINT first, last, flags;
        Diagnostic refusal;
    } const cases[] = {
        {window, 0, 0, PM_REMOVE, Diagnostic::WIN32_MESSAGE_FILTER},
        {nullptr, WM_USER, WM_USER, PM_REMOVE, Diagnostic::WIN32_MESSAGE_FILTER},
        {nullptr, 0, WM_USER, PM_REMOVE, Diagnostic::WIN32_MESSAGE_FILTER},
        {nullptr, 0, 0, PM_REMOVE | 0x0002 /* PM_NOYIELD */, Diagnostic::WIN32_PEEK_FLAGS},
    };
    for (const Case& c : cases) {
        DiagnosticLog log;
        EXPECT_FALSE(PeekMessageW(&msg, c.window, c.first, c.last, c.flags));
        EXPECT_EQ(log.codes(), std::vector<Diagnostic>{c.refusal});
    }
    {
        DiagnosticLog log;
        EXPECT_FALSE(PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(log.codes(), std::vector<Diagnostic>{Diagnostic::WIN32_NULL_POINTER});
    }
    EXPECT_EQ(messagesOf(drain()), std::vector<UINT>{WM_USER});
}

TEST_F(Win32Test, EachThreadHasItsOwnQueue) {
    HWND window = makeShownWindow();
    ASSERT_TRUE(PostMessageW(window, WM_USER, 0, 0));
    BOOL otherSawMessage = TRUE;
    UINT otherQuit = 0;
    std::thread other([&] {
        MSG msg;
        otherSawMessage = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        PostQuitMessage(5);
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            otherQuit = msg.message;
        }
    });
    other.join();
    EXPECT_FALSE(otherSawMessage);
    EXPECT_EQ(otherQuit, (UINT)WM_QUIT);
    EXPECT_EQ(messagesOf(drain()), std::vector<UINT>{WM_USER}); // and no WM_QUIT here
}

TEST_F(Win32Test, SendMessageWCallsTheWindowProcedureAtOnce) {
    HWND window = makeShownWindow();
    EXPECT_EQ(SendMessageW(window, WM_USER, 1, 2), userReply);
    EXPECT_EQ(received, (std::vector<Received>{{window, WM_USER, 1, 2}}));
    EXPECT_TRUE(drain().empty());
}

TEST_F(Win32Test, TranslateMessageAnswersWhetherItIsAKeyMessage) {
    const std::pair<UINT, BOOL> cases[] = {
        {WM_KEYDOWN, TRUE}, {WM_KEYUP, TRUE}, {WM_SYSKEYDOWN, TRUE}, {WM_SYSKEYUP, TRUE},
        {WM_CLOSE, FALSE},  {WM_SIZE, FALSE}, {WM_USER, FALSE},
    };
    for (const auto& c : cases) {
        MSG msg{};
        msg.message = c.first;
        EXPECT_EQ(TranslateMessage(&msg), c.second) << std::hex << c.first;
    }
}

// ---------------------------------------------------------------------------
// DefWindowProcW

struct CloseCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<UINT> messages; // what the window procedure saw
    bool destroyed;
};

TEST_F(Win32Test, DefWindowProcWClosesOnWmCloseAndAltF4Only) {
    const CloseCase cases[] = {
        {"WM_CLOSE", WM_CLOSE, 0, 0, {WM_CLOSE, WM_DESTROY, WM_NCDESTROY}, true},
        {"WM_SYSCOMMAND SC_CLOSE",
         WM_SYSCOMMAND,
         SC_CLOSE,
         0,
         {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY},
         true},
        {"WM_SYSKEYDOWN F4 with Alt",
         WM_SYSKEYDOWN,
         VK_F4,
         keyBits(0x3E, altBit),
         {WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY},
         true},
        {"WM_SYSKEYDOWN F4 without Alt",
         WM_SYSKEYDOWN,
         VK_F4,
         keyBits(0x3E, 0),
         {WM_SYSKEYDOWN},
         false},
        {"WM_SYSKEYDOWN F5 with Alt",
         WM_SYSKEYDOWN,
         VK_F5,
         keyBits(0x3F, altBit),
         {WM_SYSKEYDOWN},
         false},
        {"WM_KEYDOWN F4 with Alt bit",
         WM_KEYDOWN,
         VK_F4,
         keyBits(0x3E, altBit),
         {WM_KEYDOWN},
         false},
        {"WM_KEYDOWN Escape", WM_KEYDOWN, VK_ESCAPE, keyBits(0x01, 0), {WM_KEYDOWN}, false},
        {"WM_PAINT", WM_PAINT, 0, 0, {WM_PAINT}, false},
        {"WM_SIZE", WM_SIZE, SIZE_RESTORED, MAKELPARAM(10, 10), {WM_SIZE}, false},
        {"an unknown message", WM_USER + 9, 1, 2, {WM_USER + 9}, false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        HWND window = makeShownWindow();
        EXPECT_EQ(SendMessageW(window, c.message, c.wParam, c.lParam), 0);
        EXPECT_EQ(messagesOf(received), c.messages);
        EXPECT_EQ(!IsWindow(window), c.destroyed);
        EXPECT_TRUE(drain().empty()); // nothing posted, no WM_QUIT of its own
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
        received.clear();
    }
}

// ---------------------------------------------------------------------------
// SDL events as messages

struct KeyCase {
    const char* name;
    Uint32 type;
    SDL_Scancode scancode;
    Uint16 mod;
    Uint8 repeat;
    UINT message;
    WPARAM virtualKey;
    LPARAM lParam;
};

TEST_F(Win32Test, SdlKeysBecomeKeyMessagesWithWin32Codes) {
    const Uint32 down = SDL_KEYDOWN, up = SDL_KEYUP;
    const Uint16 alt = KMOD_LALT;
    const KeyCase cases[] = {
        {"Left", down, SDL_SCANCODE_LEFT, 0, 0, WM_KEYDOWN, VK_LEFT, keyBits(0x4B, extendedBit)},
        {"Up", down, SDL_SCANCODE_UP, 0, 0, WM_KEYDOWN, VK_UP, keyBits(0x48, extendedBit)},
        {"Right", down, SDL_SCANCODE_RIGHT, 0, 0, WM_KEYDOWN, VK_RIGHT, keyBits(0x4D, extendedBit)},
        {"Down repeat", down, SDL_SCANCODE_DOWN, 0, 1, WM_KEYDOWN, VK_DOWN,
         keyBits(0x50, extendedBit | previousBit)},
        {"Page Up", down, SDL_SCANCODE_PAGEUP, 0, 0, WM_KEYDOWN, VK_PRIOR,
         keyBits(0x49, extendedBit)},
        {"Page Down up", up, SDL_SCANCODE_PAGEDOWN, 0, 0, WM_KEYUP, VK_NEXT,
         keyBits(0x51, extendedBit | previousBit | releasedBit)},
        {"Home", down, SDL_SCANCODE_HOME, 0, 0, WM_KEYDOWN, VK_HOME, keyBits(0x47, extendedBit)},
        {"End", down, SDL_SCANCODE_END, 0, 0, WM_KEYDOWN, VK_END, keyBits(0x4F, extendedBit)},
        {"Insert", down, SDL_SCANCODE_INSERT, 0, 0, WM_KEYDOWN, VK_INSERT,
         keyBits(0x52, extendedBit)},
        {"Delete", down, SDL_SCANCODE_DELETE, 0, 0, WM_KEYDOWN, VK_DELETE,
         keyBits(0x53, extendedBit)},
        {"F1", down, SDL_SCANCODE_F1, 0, 0, WM_KEYDOWN, VK_F1, keyBits(0x3B, 0)},
        {"F7", down, SDL_SCANCODE_F7, 0, 0, WM_KEYDOWN, VK_F7, keyBits(0x41, 0)},
        {"F10", down, SDL_SCANCODE_F10, 0, 0, WM_SYSKEYDOWN, VK_F10, keyBits(0x44, 0)},
        {"F11", down, SDL_SCANCODE_F11, 0, 0, WM_KEYDOWN, VK_F11, keyBits(0x57, 0)},
        {"F12", down, SDL_SCANCODE_F12, 0, 0, WM_KEYDOWN, VK_F12, keyBits(0x58, 0)},
        {"A", down, SDL_SCANCODE_A, 0, 0, WM_KEYDOWN, 'A', keyBits(0x1E, 0)},
        {"P", down, SDL_SCANCODE_P, 0, 0, WM_KEYDOWN, 'P', keyBits(0x19, 0)},
        {"Z", down, SDL_SCANCODE_Z, 0, 0, WM_KEYDOWN, 'Z', keyBits(0x2C, 0)},
        {"0", down, SDL_SCANCODE_0, 0, 0, WM_KEYDOWN, '0', keyBits(0x0B, 0)},
        {"5", down, SDL_SCANCODE_5, 0, 0, WM_KEYDOWN, '5', keyBits(0x06, 0)},
        {"Escape", down, SDL_SCANCODE_ESCAPE, 0, 0, WM_KEYDOWN, VK_ESCAPE, keyBits(0x01, 0)},
        {"Return", down, SDL_SCANCODE_RETURN, 0, 0, WM_KEYDOWN, VK_RETURN, keyBits(0x1C, 0)},
        {"keypad Enter", down, SDL_SCANCODE_KP_ENTER, 0, 0, WM_KEYDOWN, VK_RETURN,
         keyBits(0x1C, extendedBit)},
        {"Space", down, SDL_SCANCODE_SPACE, 0, 0, WM_KEYDOWN, VK_SPACE, keyBits(0x39, 0)},
        {"Tab", down, SDL_SCANCODE_TAB, 0, 0, WM_KEYDOWN, VK_TAB, keyBits(0x0F, 0)},
        {"Backspace", down, SDL_SCANCODE_BACKSPACE, 0, 0, WM_KEYDOWN, VK_BACK, keyBits(0x0E, 0)},
        {"left Shift", down, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 0, WM_KEYDOWN, VK_SHIFT,
         keyBits(0x2A, 0)},
        {"right Shift", down, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, 0, WM_KEYDOWN, VK_SHIFT,
         keyBits(0x36, 0)},
        {"left Ctrl", down, SDL_SCANCODE_LCTRL, KMOD_LCTRL, 0, WM_KEYDOWN, VK_CONTROL,
         keyBits(0x1D, 0)},
        {"right Ctrl", down, SDL_SCANCODE_RCTRL, KMOD_RCTRL, 0, WM_KEYDOWN, VK_CONTROL,
         keyBits(0x1D, extendedBit)},
        {"left Alt", down, SDL_SCANCODE_LALT, alt, 0, WM_SYSKEYDOWN, VK_MENU,
         keyBits(0x38, altBit)},
        {"right Alt", down, SDL_SCANCODE_RALT, KMOD_RALT, 0, WM_SYSKEYDOWN, VK_MENU,
         keyBits(0x38, extendedBit | altBit)},
        {"left Alt up", up, SDL_SCANCODE_LALT, 0, 0, WM_SYSKEYUP, VK_MENU,
         keyBits(0x38, previousBit | releasedBit)},
        {"Alt+F4", down, SDL_SCANCODE_F4, alt, 0, WM_SYSKEYDOWN, VK_F4, keyBits(0x3E, altBit)},
        {"Alt+F4 up", up, SDL_SCANCODE_F4, alt, 0, WM_SYSKEYUP, VK_F4,
         keyBits(0x3E, altBit | previousBit | releasedBit)},
        {"Alt+Left repeat", down, SDL_SCANCODE_LEFT, KMOD_RALT, 1, WM_SYSKEYDOWN, VK_LEFT,
         keyBits(0x4B, extendedBit | altBit | previousBit)},
        {"Ctrl+F4", down, SDL_SCANCODE_F4, KMOD_LCTRL, 0, WM_KEYDOWN, VK_F4, keyBits(0x3E, 0)},
    };
    HWND window = makeShownWindow();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        pushKey(window, c.type, c.scancode, SDL_GetKeyFromScancode(c.scancode), c.mod, c.repeat);
        MSG msg;
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, window);
        EXPECT_EQ(msg.message, c.message);
        EXPECT_EQ(msg.wParam, c.virtualKey);
        EXPECT_EQ(msg.lParam, c.lParam) << std::hex << msg.lParam << " != " << c.lParam;
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)); // one message per event
    }
    EXPECT_TRUE(received.empty()); // posted, never sent
}

TEST_F(Win32Test, KeypadKeysAreNavigationKeysWithNumLockOffAndDigitsWithItOn) {
    // Win32 tells the keypad's keys from the navigation block's by the
    // extended bit alone: the keypad's are not extended (but / and NumLock).
    const struct {
        SDL_Scancode scancode;
        UINT numLockOff, numLockOn;
        int scanCode;
        LPARAM flags;
    } cases[] = {
        {SDL_SCANCODE_KP_0, VK_INSERT, VK_NUMPAD0, 0x52, 0},
        {SDL_SCANCODE_KP_1, VK_END, VK_NUMPAD1, 0x4F, 0},
        {SDL_SCANCODE_KP_2, VK_DOWN, VK_NUMPAD2, 0x50, 0},
        {SDL_SCANCODE_KP_3, VK_NEXT, VK_NUMPAD3, 0x51, 0},
        {SDL_SCANCODE_KP_4, VK_LEFT, VK_NUMPAD4, 0x4B, 0},
        {SDL_SCANCODE_KP_5, VK_CLEAR, VK_NUMPAD5, 0x4C, 0},
        {SDL_SCANCODE_KP_6, VK_RIGHT, VK_NUMPAD6, 0x4D, 0},
        {SDL_SCANCODE_KP_7, VK_HOME, VK_NUMPAD7, 0x47, 0},
        {SDL_SCANCODE_KP_8, VK_UP, VK_NUMPAD8, 0x48, 0},
        {SDL_SCANCODE_KP_9, VK_PRIOR, VK_NUMPAD9, 0x49, 0},
        {SDL_SCANCODE_KP_PERIOD, VK_DELETE, VK_DECIMAL, 0x53, 0},
        {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, VK_MULTIPLY, 0x37, 0},
        {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, VK_SUBTRACT, 0x4A, 0},
        {SDL_SCANCODE_KP_PLUS, VK_ADD, VK_ADD, 0x4E, 0},
        {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, VK_DIVIDE, 0x35, extendedBit},
        {SDL_SCANCODE_KP_ENTER, VK_RETURN, VK_RETURN, 0x1C, extendedBit},
        {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, VK_NUMLOCK, 0x45, extendedBit},
    };
    HWND window = makeShownWindow();
    for (const auto& c : cases) {
        for (bool numLock : {false, true}) {
            SCOPED_TRACE(std::string(SDL_GetScancodeName(c.scancode)) +
                         (numLock ? ", NumLock on" : ", NumLock off"));
            pushKey(window, SDL_KEYDOWN, c.scancode, SDL_GetKeyFromScancode(c.scancode),
                    numLock ? KMOD_NUM : 0);
            MSG msg;
            ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
            EXPECT_EQ(msg.message, (UINT)WM_KEYDOWN);
            EXPECT_EQ(msg.wParam, numLock ? c.numLockOn : c.numLockOff);
            EXPECT_EQ(msg.lParam, keyBits(c.scanCode, c.flags));
        }
    }
    // The navigation block's own keys stay what they are with NumLock on.
    pushKey(window, SDL_KEYDOWN, SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NUM);
    EXPECT_EQ(drain(),
              (std::vector<Received>{{window, WM_KEYDOWN, VK_HOME, keyBits(0x47, extendedBit)}}));
}

TEST_F(Win32Test, LettersFollowTheKeyboardLayoutAndScanCodesThePhysicalKey) {
    HWND window = makeShownWindow();
    // On a French layout the key where US has Q gives A.
    pushKey(window, SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_a, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, (WPARAM)'A');
    EXPECT_EQ(msg.lParam, keyBits(0x10, 0));
}

TEST_F(Win32Test, EveryAutoRepeatIsAKeyDownOfItsOwn) {
    HWND window = makeShownWindow();
    pushKey(window, SDL_KEYDOWN, SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, 0);
    for (int i = 0; i < 3; ++i) {
        pushKey(window, SDL_KEYDOWN, SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, 1);
    }
    pushKey(window, SDL_KEYUP, SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, 0);
    const LPARAM first = keyBits(0x49, extendedBit);
    const LPARAM again = first | previousBit;
    EXPECT_EQ(drain(), (std::vector<Received>{{window, WM_KEYDOWN, VK_PRIOR, first},
                                              {window, WM_KEYDOWN, VK_PRIOR, again},
                                              {window, WM_KEYDOWN, VK_PRIOR, again},
                                              {window, WM_KEYDOWN, VK_PRIOR, again},
                                              {window, WM_KEYUP, VK_PRIOR, again | releasedBit}}));
    EXPECT_EQ(messagesOf(received),
              (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP}));
}

TEST_F(Win32Test, KeysWithoutAVirtualKeyAreDroppedWithOneLine) {
    HWND window = makeShownWindow();
    DiagnosticLog log;
    pushKey(window, SDL_KEYDOWN, SDL_SCANCODE_KP_EQUALS, SDLK_KP_EQUALS, 0);
    pushKey(window, SDL_KEYDOWN, SDL_SCANCODE_KP_EQUALS, SDLK_KP_EQUALS, 0, 1);
    pushKey(window, SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE, 0);
    std::vector<Received> taken = drain();
    EXPECT_EQ(messagesOf(taken), std::vector<UINT>{WM_KEYDOWN});
    ASSERT_EQ(log.codes(), std::vector<Diagnostic>{Diagnostic::WIN32_KEY_UNMAPPED}); // once
    EXPECT_EQ(log.entries()[0].where, "PeekMessageW");
    EXPECT_EQ(log.entries()[0].detail, "HID usage 0x67"); // the physical key
}

TEST_F(Win32Test, AltF4FromSdlClosesTheWindowThroughDefWindowProcW) {
    HWND window = makeShownWindow();
    pushKey(window, SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
    pushKey(window, SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
    drain();
    EXPECT_EQ(messagesOf(received), (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND,
                                                       WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Win32Test, SdlWindowEventsSendWmSizeWithTheClientSizeInsidePeekMessageW) {
    HWND window = makeShownWindow();
    // Each step is an SDL window event, or a change of the SDL window's own
    // size (SDL_SetWindowSize: the dummy driver reports it as a window
    // manager would, with SDL_WINDOWEVENT_SIZE_CHANGED).
    const Uint8 resize = 0;
    struct Step {
        const char* name;
        Uint8 event;
        int width, height; // of a resize
        std::vector<Received> sent;
    } const steps[] = {
        {"minimise", SDL_WINDOWEVENT_MINIMIZED, 0, 0, {{window, WM_SIZE, SIZE_MINIMIZED, 0}}},
        {"restore",
         SDL_WINDOWEVENT_RESTORED,
         0,
         0,
         {{window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(784, 561)}}},
        {"restore again: every restore sends it",
         SDL_WINDOWEVENT_RESTORED,
         0,
         0,
         {{window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(784, 561)}}},
        {"resize", resize, 1200, 300, {{window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1200, 300)}}},
        {"maximise",
         SDL_WINDOWEVENT_MAXIMIZED,
         0,
         0,
         {{window, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1200, 300)}}},
        {"maximised size arrives",
         resize,
         1280,
         1000,
         {{window, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1280, 1000)}}},
        {"maximise again",
         SDL_WINDOWEVENT_MAXIMIZED,
         0,
         0,
         {{window, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1280, 1000)}}},
        {"minimise from maximised",
         SDL_WINDOWEVENT_MINIMIZED,
         0,
         0,
         {{window, WM_SIZE, SIZE_MINIMIZED, 0}}},
        {"a size while minimised is not the client's", resize, 1280, 999, {}},
        // The window manager brings it back maximised; SDL calls that a
        // restore. The client size is the window's, not the one before.
        {"restore, still maximised",
         SDL_WINDOWEVENT_RESTORED,
         0,
         0,
         {{window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1280, 999)}}},
        {"back to its own size",
         resize,
         1200,
         300,
         {{window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1200, 300)}}},
        {"shown", SDL_WINDOWEVENT_SHOWN, 0, 0, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        received.clear();
        if (step.event == resize) {
            SDL_SetWindowSize(standin::sdlWindowOf(window), step.width, step.height);
        } else {
            pushWindowEvent(window, step.event);
        }
        MSG msg;
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)); // sent, not posted
        EXPECT_EQ(received, step.sent);
        // GetClientRect agrees with the last WM_SIZE.
        RECT client;
        ASSERT_TRUE(GetClientRect(window, &client));
        if (!step.sent.empty()) {
            EXPECT_EQ(MAKELPARAM(client.right, client.bottom), step.sent.back().lParam);
        }
    }
}

TEST_F(Win32Test, CloseBoxPostsWmCloseInArrivalOrderWithKeys) {
    HWND window = makeShownWindow();
    pushKey(window, SDL_KEYDOWN, SDL_SCANCODE_F1, SDLK_F1, 0);
    pushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    pushKey(window, SDL_KEYUP, SDL_SCANCODE_F1, SDLK_F1, 0);
    MSG msg;
    std::vector<UINT> posted;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_EQ(msg.hwnd, window);
        posted.push_back(msg.message);
    }
    EXPECT_EQ(posted, (std::vector<UINT>{WM_KEYDOWN, WM_CLOSE, WM_KEYUP}));
    EXPECT_TRUE(received.empty());
}

TEST_F(Win32Test, CloseBoxClosesOnlyItsWindowAndSdlQuitClosesEveryWindow) {
    HWND first = makeShownWindow();
    HWND second = makeShownWindow();
    HWND third = makeShownWindow();
    pushWindowEvent(second, SDL_WINDOWEVENT_CLOSE);
    drain();
    EXPECT_TRUE(IsWindow(first));
    EXPECT_FALSE(IsWindow(second));
    EXPECT_TRUE(IsWindow(third));

    received.clear();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    std::vector<Received> taken = drain();
    EXPECT_EQ(taken, (std::vector<Received>{{first, WM_CLOSE, 0, 0}, {third, WM_CLOSE, 0, 0}}));
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(third));
}

TEST_F(Win32Test, EventsForNoWindowOfOursAreIgnored) {
    HWND window = makeShownWindow();
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = sdlIdOf(window) + 100;
    event.key.keysym.scancode = SDL_SCANCODE_A;
    event.key.keysym.sym = SDLK_a;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    event = SDL_Event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = sdlIdOf(window) + 100;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    EXPECT_TRUE(drain().empty());
    EXPECT_TRUE(received.empty());
}

// ---------------------------------------------------------------------------
// The window host and MessageBoxW

TEST(NearestScalerTest, FillsTheSurfaceWithTheNearestPixelByCentres) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 784, 561, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    auto at = [&](int x, int y) {
        const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        return reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFF;
    };
    standin::NearestScaler scaler;
    // 2 x 2 quadrants, one colour each, with a pitch wider than the row.
    const uint32_t pixels[] = {0x00FF0000, 0x0000FF00, 0xDEADBEEF, //
                               0x000000FF, 0x00FFFFFF, 0xDEADBEEF};
    ASSERT_TRUE(scaler.scale(surface, pixels, 2, 2, 3 * 4));
    // Column x shows image column floor((x + 1/2) * 2 / 784), so columns
    // 0..391 the left one; rows 0..279 the top one (row 280's centre is at
    // 280.5 of 561, past half).
    const struct {
        int x, y;
        uint32_t rgb;
    } expected[] = {{196, 140, 0xFF0000}, {588, 140, 0x00FF00}, {196, 420, 0x0000FF},
                    {588, 420, 0xFFFFFF}, {0, 0, 0xFF0000},     {783, 560, 0xFFFFFF},
                    {391, 279, 0xFF0000}, {392, 279, 0x00FF00}, {391, 280, 0x0000FF},
                    {392, 280, 0xFFFFFF}};
    for (const auto& e : expected) {
        EXPECT_EQ(at(e.x, e.y), e.rgb) << e.x << ", " << e.y;
    }
    // A new image size (new column runs) fills the whole surface again.
    const uint32_t one = 0x00123456;
    EXPECT_TRUE(scaler.scale(surface, &one, 1, 1, 4));
    for (const auto& e : expected) {
        EXPECT_EQ(at(e.x, e.y), 0x123456u) << e.x << ", " << e.y;
    }
    // Shrinking: 800 columns onto 784 drops every 50th column or so; every
    // surface pixel is the image pixel under its centre.
    std::vector<uint32_t> ramp(800 * 600);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            ramp[y * 800 + x] = (uint32_t)(y << 12 | x);
        }
    }
    ASSERT_TRUE(scaler.scale(surface, ramp.data(), 800, 600, 800 * 4));
    int wrong = 0;
    for (int y = 0; y < 561; ++y) {
        for (int x = 0; x < 784; ++x) {
            const int fromX = (2 * x + 1) * 800 / (2 * 784), fromY = (2 * y + 1) * 600 / (2 * 561);
            wrong += at(x, y) != (uint32_t)(fromY << 12 | fromX);
        }
    }
    EXPECT_EQ(wrong, 0);
    SDL_FreeSurface(surface);

    // Only 32-bit RGB surfaces; another is left alone.
    SDL_Surface* narrow = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 16, SDL_PIXELFORMAT_RGB565);
    ASSERT_NE(narrow, nullptr);
    SDL_FillRect(narrow, nullptr, 0x1234);
    EXPECT_FALSE(scaler.scale(narrow, &one, 1, 1, 4));
    EXPECT_EQ(static_cast<const uint16_t*>(narrow->pixels)[5], 0x1234);
    SDL_FreeSurface(narrow);
    EXPECT_FALSE(scaler.scale(nullptr, &one, 1, 1, 4));
}

TEST(NearestScalerTest, ChangedRowsCopyWhatAWholeScaleWouldChangeAndBoundIt) {
    // An image scaled whole onto one surface, then changed within random
    // extents of some rows: scaled onto that surface with the changed rows,
    // it must equal the new image scaled whole onto a fresh surface, and the
    // rectangle given must hold every surface pixel that changed. Same size,
    // larger, smaller, and a pitch wider than the row.
    const struct {
        int width, height, pitch, surfaceWidth, surfaceHeight;
    } cases[] = {{800, 600, 800, 800, 600},
                 {800, 600, 800, 784, 561},
                 {64, 48, 70, 1000, 700},
                 {331, 97, 331, 17, 300},
                 {1, 1, 1, 5, 3}};
    std::mt19937 random(1213);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " onto " +
                     std::to_string(c.surfaceWidth) + " x " + std::to_string(c.surfaceHeight));
        SDL_Surface* kept = SDL_CreateRGBSurfaceWithFormat(0, c.surfaceWidth, c.surfaceHeight, 32,
                                                           SDL_PIXELFORMAT_RGB888);
        SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, c.surfaceWidth, c.surfaceHeight, 32,
                                                            SDL_PIXELFORMAT_RGB888);
        ASSERT_TRUE(kept != nullptr && whole != nullptr) << SDL_GetError();
        std::vector<uint32_t> image((size_t)c.pitch * c.height);
        for (uint32_t& p : image) {
            p = random() & 0xFFFFFF;
        }
        standin::NearestScaler scaler;
        SDL_Rect copied;
        ASSERT_TRUE(
            scaler.scale(kept, image.data(), c.width, c.height, c.pitch * 4, nullptr, &copied));
        EXPECT_EQ(copied.w * copied.h, c.surfaceWidth * c.surfaceHeight); // all of it
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            // Round 0 changes nothing; later ones a few rows each.
            std::vector<standin::RowExtent> changed((size_t)c.height);
            for (int y = 0; y < c.height && round > 0; ++y) {
                if (random() % 4 != 0) {
                    continue;
                }
                const int first = (int)(random() % (uint32_t)c.width);
                const int end = first + 1 + (int)(random() % (uint32_t)(c.width - first));
                changed[y] = standin::RowExtent{first, end};
                for (int x = first; x < end; ++x) {
                    image[(size_t)y * c.pitch + x] = random() & 0xFFFFFF;
                }
            }
            std::vector<uint8_t> before((const uint8_t*)kept->pixels,
                                        (const uint8_t*)kept->pixels + kept->pitch * kept->h);
            ASSERT_TRUE(scaler.scale(kept, image.data(), c.width, c.height, c.pitch * 4,
                                     changed.data(), &copied));
            ASSERT_TRUE(scaler.scale(whole, image.data(), c.width, c.height, c.pitch * 4));
            int wrong = 0, outside = 0, changedPixels = 0;
            for (int y = 0; y < c.surfaceHeight; ++y) {
                for (int x = 0; x < c.surfaceWidth; ++x) {
                    const size_t at = (size_t)y * kept->pitch + (size_t)x * 4;
                    const uint32_t now = *(const uint32_t*)((const uint8_t*)kept->pixels + at);
                    wrong += now != *(const uint32_t*)((const uint8_t*)whole->pixels + at);
                    if (now != *(const uint32_t*)(before.data() + at)) {
                        changedPixels++;
                        outside += x < copied.x || x >= copied.x + copied.w || y < copied.y ||
                                   y >= copied.y + copied.h;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(outside, 0) << "changed pixels outside " << copied.x << ", " << copied.y
                                  << ", " << copied.w << " x " << copied.h;
            if (round == 0) {
                EXPECT_EQ(copied.w * copied.h, 0) << "nothing changed, nothing to send";
            } else if (c.width * c.height > 100) {
                EXPECT_GT(changedPixels, 0);
            }
        }
        SDL_FreeSurface(kept);
        SDL_FreeSurface(whole);
    }
}

TEST_F(Win32Test, SetHeadlessTakesTheDummyDriverAndPresentsNothing) {
    ScopedEnvironment environment;
    environment.set("SDL_VIDEODRIVER", nullptr);
    environment.set("DISPLAY", nullptr);
    DiagnosticLog log;
    HWND window = makeShownWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
    // Nothing is shown: Present leaves the window surface as it is, and
    // answers as it would on a display.
    SDL_Surface* surface = SDL_GetWindowSurface(standin::sdlWindowOf(window));
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    SDL_FillRect(surface, nullptr, 0x00ABCDEF);
    std::vector<uint32_t> image(800 * 600, 0x00336699);
    for (bool waitForRefresh : {true, false, true}) {
        EXPECT_TRUE(
            standin::presentToWindow(window, image.data(), 800, 600, 800 * 4, waitForRefresh));
    }
    EXPECT_EQ(static_cast<const uint32_t*>(surface->pixels)[0] & 0x00FFFFFF, 0xABCDEFu);
    EXPECT_TRUE(log.entries().empty());

    // Its arguments are checked all the same.
    const uint32_t one = 0x00123456;
    EXPECT_FALSE(standin::presentToWindow(window, nullptr, 1, 1, 4, false));
    EXPECT_FALSE(standin::presentToWindow(window, &one, 1, 1, 2, false));
    EXPECT_FALSE(standin::presentToWindow(window, &one, 0, 1, 4, false));
    EXPECT_EQ(log.codes(), std::vector<Diagnostic>(3, Diagnostic::WIN32_PRESENT_IMAGE));
    DestroyWindow(window);
    log.clear();
    EXPECT_FALSE(standin::presentToWindow(window, &one, 1, 1, 4, false));
    EXPECT_TRUE(log.entries().empty()); // the caller says what it was presenting to
}

TEST_F(Win32Test, MessageBoxWPrintsOneLineAndReturnsIdok) {
    struct Case {
        LPCWSTR text, caption;
        UINT type;
        int result;
        std::string line;
    } const cases[] = {
        {L"It failed.", L"Our Program", MB_OK, IDOK, "Our Program: It failed.\n"},
        {L"Two\nlines", L"Caption", MB_OK | MB_ICONERROR, IDOK, "Caption: Two lines\n"},
        {L"No caption", nullptr, MB_OK, IDOK, "Error: No caption\n"},
        {L"\u00c9t\u00e9", L"\u2713", MB_OK, IDOK, "\xE2\x9C\x93: \xC3\x89t\xC3\xA9\n"},
        {L"Yes or no?", L"Q", 0x00000004L /* MB_YESNO */, 0, ""},
    };
    for (const Case& c : cases) {
        DiagnosticLog log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxW(nullptr, c.text, c.caption, c.type), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        std::vector<Diagnostic> refused;
        if (c.result == 0) {
            refused.push_back(Diagnostic::WIN32_MESSAGE_BOX_STYLE);
        }
        EXPECT_EQ(log.codes(), refused);
    }
}

TEST_F(Win32Test, SetHeadlessAfterVideoStartedIsRefused) {
    ASSERT_NE(makeWindow(), nullptr);
    DiagnosticLog log;
    standin::setHeadless(false);
    EXPECT_EQ(log.codes(), std::vector<Diagnostic>{Diagnostic::WIN32_HEADLESS_TOO_LATE});
}

} // namespace
