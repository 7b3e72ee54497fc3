// Stand-in only: the one channel through which every part of the stand-in
// (Win32, Direct3D 9, D3DX 9) says what it refuses or cannot do.
//
// Each diagnostic is a named code from the table below, with a fixed text;
// a report adds where it happened (the function or method) and, where it
// helps, a detail (a value, a reason from SDL). Reports go to one sink:
//   - by default one line on stderr, "where: text" or "where: text: detail";
//     STANDIN_DIAGNOSTICS=off in the environment silences it;
//   - tests and fuzzers install their own sink (setDiagnosticSink) and assert
//     codes, not wording.
// A report never changes what the call returns: the caller still fails with
// its error code.
#pragma once

#include <cstddef>
#include <string>

namespace standin {

// X(NAME, channel, "text"). Grouped by channel; names start with the
// channel's. Add a code where a new refusal is added, and nowhere else.
#define STANDIN_DIAGNOSTIC_TABLE(X)                                                                \
    /* ---- win32 ---- */                                                                          \
    X(WIN32_NULL_POINTER, win32, "a pointer the call needs is null")                               \
    X(WIN32_CLASS_SIZE, win32, "cbSize is not sizeof(WNDCLASSEXW)")                                \
    X(WIN32_CLASS_EXTRA_BYTES, win32, "class and window extra bytes are not implemented")          \
    X(WIN32_MENU, win32, "menus are not implemented")                                              \
    X(WIN32_ICON, win32, "icons are not implemented")                                              \
    X(WIN32_BACKGROUND_BRUSH, win32, "background brushes are not implemented")                     \
    X(WIN32_CURSOR, win32, "the only cursor implemented is LoadCursorW(NULL, IDC_ARROW)")          \
    X(WIN32_CURSOR_RESOURCE, win32, "cursors from a module's resources are not implemented")       \
    X(WIN32_CLASS_STYLE, win32,                                                                    \
      "class styles other than CS_HREDRAW and CS_VREDRAW are not implemented")                     \
    X(WIN32_NO_WINDOW_PROCEDURE, win32, "the class has no window procedure")                       \
    X(WIN32_CLASS_NAME, win32, "the class needs a name (atoms as names are not implemented)")      \
    X(WIN32_CLASS_EXISTS, win32, "the class exists already")                                       \
    X(WIN32_NO_ATOMS_LEFT, win32, "no class atoms left")                                           \
    X(WIN32_CLASS_NOT_REGISTERED, win32, "the class is not registered")                            \
    X(WIN32_EXTENDED_STYLE, win32, "extended window styles are not implemented")                   \
    X(WIN32_CHILD_WINDOW, win32, "child and owned windows are not implemented")                    \
    X(WIN32_WINDOW_STYLE, win32, "only the WS_OVERLAPPEDWINDOW style is implemented")              \
    X(WIN32_NO_CLIENT_AREA, win32, "the outer size leaves no client area")                         \
    X(WIN32_THREAD, win32,                                                                         \
      "windows on more than one thread are not implemented (they live on the thread that made "    \
      "the first)")                                                                                \
    X(WIN32_SDL_VIDEO_START, win32, "cannot start SDL video")                                      \
    X(WIN32_BROWSER_START, win32, "cannot show the program on the page")                           \
    X(WIN32_HOST_WINDOW, win32, "the window system cannot make the window")                        \
    X(WIN32_HEADLESS_TOO_LATE, win32,                                                              \
      "the window system has started already; call it before the first window")                    \
    X(WIN32_NOT_A_WINDOW, win32, "not a window of this thread")                                    \
    X(WIN32_CROSS_THREAD_MESSAGE, win32,                                                           \
      "not a window of this thread (messages across threads are not implemented)")                 \
    X(WIN32_BEING_DESTROYED, win32, "the window is being destroyed already")                       \
    X(WIN32_SHOW_COMMAND, win32, "the show command is not implemented")                            \
    X(WIN32_PRESENT_IMAGE, win32, "no image to show")                                              \
    X(WIN32_PRESENT, win32, "the window cannot show the image")                                    \
    X(WIN32_MESSAGE_FILTER, win32,                                                                 \
      "window and message filters are not implemented (pass NULL, 0, 0)")                          \
    X(WIN32_PEEK_FLAGS, win32, "flags other than PM_REMOVE and PM_NOREMOVE are not implemented")   \
    X(WIN32_KEY_UNMAPPED, win32, "the key has no virtual-key code here; ignored")                  \
    X(WIN32_SYSCOMMAND, win32, "the WM_SYSCOMMAND command is not implemented")                     \
    X(WIN32_MESSAGE_BOX_STYLE, win32, "only MB_OK and MB_ICONERROR are implemented")               \
    X(WIN32_BROWSER_SHOW_STATE, win32, "a page cannot be minimised or maximised")                  \
    /* ---- d3d9 ---- */                                                                           \
    X(D3D9_METHOD, d3d9, "the method is not implemented")                                          \
    X(D3D9_SDK_VERSION, d3d9, "only SDK version 32 (D3D_SDK_VERSION) is implemented")              \
    X(D3D9_NULL_POINTER, d3d9, "a pointer the call needs is null")                                 \
    X(D3D9_NO_REFERENCES_LEFT, d3d9, "the object has no references left")                          \
    X(D3D9_SHARED_HANDLE, d3d9, "shared handles are not implemented")                              \
    X(D3D9_NO_ADAPTER, d3d9, "no usable display adapter (device creation is being refused)")       \
    X(D3D9_ADAPTER, d3d9, "there is only adapter 0")                                               \
    X(D3D9_DEVICE_TYPE, d3d9, "only D3DDEVTYPE_HAL is implemented")                                \
    X(D3D9_VERTEX_PROCESSING, d3d9, "only D3DCREATE_SOFTWARE_VERTEXPROCESSING is implemented")     \
    X(D3D9_BEHAVIOR_FLAGS, d3d9,                                                                   \
      "behaviour flags other than software vertex processing and D3DCREATE_FPU_PRESERVE are not "  \
      "implemented")                                                                               \
    X(D3D9_NO_DEVICE_WINDOW, d3d9, "no device window")                                             \
    X(D3D9_DEAD_DEVICE_WINDOW, d3d9, "the device window is not a live window")                     \
    X(D3D9_FULL_SCREEN, d3d9, "full-screen devices are not implemented")                           \
    X(D3D9_MULTISAMPLING, d3d9, "multisampling is not implemented")                                \
    X(D3D9_BACK_BUFFER_FORMAT, d3d9, "only an X8R8G8B8 back buffer is implemented")                \
    X(D3D9_BACK_BUFFER_COUNT, d3d9, "only one back buffer is implemented")                         \
    X(D3D9_SWAP_EFFECT, d3d9, "not a D3DSWAPEFFECT value")                                         \
    X(D3D9_DEPTH_FORMAT, d3d9, "only a D16 depth buffer is implemented")                           \
    X(D3D9_PRESENT_FLAGS, d3d9, "presentation flags are not implemented")                          \
    X(D3D9_REFRESH_RATE, d3d9, "a refresh rate applies only to full-screen devices")               \
    X(D3D9_PRESENT_INTERVAL, d3d9,                                                                 \
      "only the default, one and immediate presentation intervals are implemented")                \
    X(D3D9_CLIENT_AREA, d3d9, "cannot read the device window's client area")                       \
    X(D3D9_TARGET_SIZE, d3d9, "the size is empty or larger than 16384")                            \
    X(D3D9_CLEAR_RECTS, d3d9, "the rectangle count and the rectangle pointer disagree")            \
    X(D3D9_CLEAR_FLAGS, d3d9, "flags must be D3DCLEAR_TARGET and/or D3DCLEAR_ZBUFFER")             \
    X(D3D9_NO_STENCIL_BUFFER, d3d9, "there is no stencil buffer")                                  \
    X(D3D9_NO_DEPTH_BUFFER, d3d9, "there is no depth buffer")                                      \
    X(D3D9_CLEAR_DEPTH_RANGE, d3d9, "the depth value is outside [0, 1]")                           \
    X(D3D9_SCENE_NESTED, d3d9, "already inside BeginScene")                                        \
    X(D3D9_SCENE_NOT_BEGUN, d3d9, "not inside BeginScene")                                         \
    X(D3D9_EVENT_NOT_BEGUN, d3d9, "no D3DPERF_BeginEvent is open")                                 \
    X(D3D9_PRESENT_ARGUMENTS, d3d9,                                                                \
      "source, destination, window override and dirty region must be null")                        \
    X(D3D9_PRESENT_WINDOW, d3d9, "the device window cannot show the picture")                      \
    X(D3D9_RENDER_STATE, d3d9, "the render state is not implemented")                              \
    X(D3D9_RENDER_STATE_VALUE, d3d9, "the value is not one of the render state's type")            \
    X(D3D9_W_BUFFER, d3d9, "D3DZB_USEW (w-buffering) is not implemented")                          \
    X(D3D9_FILL_POINT, d3d9, "D3DFILL_POINT is not implemented")                                   \
    X(D3D9_SHADE_PHONG, d3d9, "D3DSHADE_PHONG is not implemented")                                 \
    X(D3D9_ALPHA_TEST, d3d9, "alpha testing is not implemented")                                   \
    X(D3D9_ALPHA_BLEND, d3d9, "alpha blending is not implemented")                                 \
    X(D3D9_DITHER, d3d9, "dithering is not implemented")                                           \
    X(D3D9_FOG, d3d9, "fog is not implemented")                                                    \
    X(D3D9_STENCIL, d3d9, "stencil is not implemented (no stencil buffer)")                        \
    X(D3D9_SCISSOR_TEST, d3d9, "the scissor test is not implemented")                              \
    X(D3D9_ANTIALIASED_LINES, d3d9, "antialiased lines are not implemented")                       \
    X(D3D9_CLIPPING_OFF, d3d9, "turning clipping off is not implemented")                          \
    X(D3D9_COLOR_WRITE_MASK, d3d9,                                                                 \
      "colour write masks without all of red, green and blue are not implemented")                 \
    X(D3D9_TRANSFORM_STATE, d3d9,                                                                  \
      "only D3DTS_WORLD, D3DTS_VIEW and D3DTS_PROJECTION are implemented")                         \
    X(D3D9_FVF, d3d9, "only D3DFVF_XYZ | D3DFVF_DIFFUSE is implemented")                           \
    X(D3D9_BUFFER_EMPTY, d3d9, "a length of 0 bytes")                                              \
    X(D3D9_BUFFER_USAGE, d3d9, "usage other than 0 or D3DUSAGE_WRITEONLY is not implemented")      \
    X(D3D9_BUFFER_FVF, d3d9, "only D3DFVF_XYZ | D3DFVF_DIFFUSE (or 0) is implemented")             \
    X(D3D9_BUFFER_SHORTER_THAN_VERTEX, d3d9,                                                       \
      "the length is smaller than one vertex of the format")                                       \
    X(D3D9_BUFFER_POOL, d3d9, "only D3DPOOL_MANAGED and D3DPOOL_DEFAULT are implemented")          \
    X(D3D9_OUT_OF_VERTEX_MEMORY, d3d9, "out of memory for the vertex buffer")                      \
    X(D3D9_LOCK_FLAGS, d3d9, "lock flags other than D3DLOCK_READONLY and D3DLOCK_DISCARD")         \
    X(D3D9_LOCK_RANGE, d3d9, "the range runs past the end of the buffer")                          \
    X(D3D9_NOT_LOCKED, d3d9, "the object is not locked")                                           \
    X(D3D9_STREAM_NUMBER, d3d9, "only stream 0 is implemented")                                    \
    X(D3D9_STREAM_STRIDE, d3d9, "only a stride of 16 bytes is implemented")                        \
    X(D3D9_STREAM_OFFSET, d3d9, "the offset must be a multiple of 4 bytes")                        \
    X(D3D9_DRAW_OUTSIDE_SCENE, d3d9, "drawing outside BeginScene/EndScene")                        \
    X(D3D9_PRIMITIVE_TYPE, d3d9, "only triangle lists, strips and fans are implemented")           \
    X(D3D9_PRIMITIVE_COUNT_ZERO, d3d9, "a primitive count of 0")                                   \
    X(D3D9_DRAW_NO_FVF, d3d9, "no vertex format set (SetFVF with D3DFVF_XYZ | D3DFVF_DIFFUSE)")    \
    X(D3D9_DRAW_NO_STREAM, d3d9, "no vertex buffer on stream 0")                                   \
    X(D3D9_DRAW_LIGHTING, d3d9, "D3DRS_LIGHTING is TRUE and lighting is not implemented")          \
    X(D3D9_DRAW_PAST_BUFFER, d3d9, "the draw would read past the end of the vertex buffer")        \
    X(D3D9_BACK_BUFFER_INDEX, d3d9, "there is one swap chain with one mono back buffer")           \
    X(D3D9_SURFACE_FORMAT, d3d9, "only X8R8G8B8 is implemented")                                   \
    X(D3D9_SURFACE_POOL, d3d9, "only D3DPOOL_SYSTEMMEM is implemented")                            \
    X(D3D9_READ_BACK_SOURCE, d3d9, "the source is not this device's back buffer")                  \
    X(D3D9_READ_BACK_DESTINATION, d3d9, "the destination is not a system-memory surface")          \
    X(D3D9_READ_BACK_SIZE, d3d9, "the destination's size differs from the render target's")        \
    X(D3D9_BACK_BUFFER_LOCK, d3d9, "the back buffer is not lockable")                              \
    X(D3D9_ALREADY_LOCKED, d3d9, "the surface is already locked")                                  \
    X(D3D9_LOCK_RECT, d3d9, "the rectangle is empty or leaves the surface")                        \
    X(D3D9_DEVICE_LOST, d3d9, "the device is lost: nothing is shown or read back until Reset")     \
    X(D3D9_RESET_WHILE_LOST, d3d9,                                                                 \
      "the device is lost and cannot be reset yet (TestCooperativeLevel: D3DERR_DEVICELOST)")      \
    X(D3D9_RESET_DEFAULT_POOL, d3d9, "a D3DPOOL_DEFAULT resource is still alive")                  \
    X(D3D9_RESET_BACK_BUFFER_HELD, d3d9, "a reference to the back buffer is still held")           \
    X(D3D9_NO_FRAGMENT_PATHS, d3d9,                                                                \
      "this build has no fragment paths (STANDIN_FRAGMENT_SINK=0): no fragment sink")              \
    /* ---- d3dx9 ---- */

// The parts of the stand-in that report.
enum class DiagnosticChannel { win32, d3d9, d3dx9 };

enum class Diagnostic : int {
#define STANDIN_DIAGNOSTIC_ENUM(name, channel, text) name,
    STANDIN_DIAGNOSTIC_TABLE(STANDIN_DIAGNOSTIC_ENUM)
#undef STANDIN_DIAGNOSTIC_ENUM
};

// The number of codes in the table.
extern const size_t kDiagnosticCount;

// The code's name as written in the table ("D3D9_DRAW_PAST_BUFFER"), its
// fixed text and its channel.
const char* diagnosticName(Diagnostic code);
const char* diagnosticText(Diagnostic code);
DiagnosticChannel diagnosticChannel(Diagnostic code);
// The channel's name ("win32", "d3d9", "d3dx9").
const char* channelName(DiagnosticChannel channel);

// One report as a sink receives it; the strings live for the call only.
struct DiagnosticReport {
    Diagnostic code;
    const char* where;  // the function or method, e.g. "IDirect3DDevice9::Clear"
    const char* text;   // diagnosticText(code)
    const char* detail; // "" when there is none
    bool held = false;  // reported with holdDiagnostic
};

// Reports `code` at `where`. detailFormat (printf-style, may be null) adds
// values to the fixed text; the whole detail is cut at 480 bytes.
void reportDiagnostic(Diagnostic code, const char* where, const char* detailFormat = nullptr, ...)
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Reports `code` as the cause of a failure that the program reports itself
// (the Win32 stand-in's reason why no window could be made, which the
// program's MessageBoxW line then carries). An installed sink receives it at
// once, with `held` set. The default sink holds its line instead of printing
// it: takeHeldDiagnostic() hands it over; otherwise it is printed before the
// next line the default sink prints, or when the process exits.
void holdDiagnostic(Diagnostic code, const char* where, const char* detailFormat = nullptr, ...)
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// The default sink's held line, without the newline (empty if none); it is
// no longer held.
std::string takeHeldDiagnostic();

// Receives every report instead of the default sink. Null restores the
// default. Returns the sink it replaces (null for the default). Meant to be
// set while nothing reports on another thread (tests, fuzzers).
using DiagnosticSink = void (*)(const DiagnosticReport& report, void* context);
struct DiagnosticSinkSlot {
    DiagnosticSink sink = nullptr;
    void* context = nullptr;
};
DiagnosticSinkSlot setDiagnosticSink(DiagnosticSink sink, void* context);

// The default sink's line for a report, without the newline: what stderr
// shows. Exposed for the tests of its format.
size_t formatDiagnostic(const DiagnosticReport& report, char* out, size_t size);

} // namespace standin
