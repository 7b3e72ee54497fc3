// The stand-in's software device as the Windows build has it, behind the
// platform's own COM interfaces (run under Wine, 64- and 32-bit, by
// tests/windows.cmake): QueryInterface answers for each object's interface
// and IUnknown only; methods the stand-in does not implement refuse with
// their error and one D3D9_METHOD report naming them, a resource tells its
// type; a draw lands in the
// back buffer and reads back through GetRenderTargetData; Present reaches
// a live window through GDI and is refused once the window is gone; the
// last Release of each object answers 0. Prints one line a failed check
// and exits 1 when any failed, else prints what it checked and exits 0.
#include "d3d9/standin.h"
#include "diagnostics.h"
#include "tools/harness/present_parameters.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Raised by check() and read once at the end of main(), where a count above 0 becomes exit code 1.
// The early returns in main() don't consult it, since each follows a check that has already
// failed.
int failures = 0;

// A failed check doesn't stop the run, so one run can list several failures. A caller that goes on
// to use a pointer it has just checked must test it again and leave by itself.
void check(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what.c_str());
        failures++;
    }
}

// The reports since the last take.
std::vector<std::string> reports;
// Stores each report as the code's name, a space and the place, for example "D3D9_PRESENT_WINDOW
// IDirect3DDevice9::Present". The checks compare this whole text, so a change of format here must
// be made there too.
void keepReport(const standin::DiagnosticReport& report, void*) {
    reports.push_back(std::string(standin::diagnosticName(report.code)) + " " + report.where);
}
// The swap leaves `reports` empty, so each take holds just what was reported since the one before.
std::vector<std::string> takeReports() {
    std::vector<std::string> taken;
    taken.swap(reports);
    return taken;
}

// A refused method: its result is `refusedResult` and it made exactly one
// report, D3D9_METHOD at `method`.
void checkRefused(const char* method, bool refusedResult) {
    // The method has already run by now, as `refusedResult` is worked out before the call. A
    // report left over from earlier calls is taken here too, and makes the count differ from 1.
    const std::vector<std::string> got = takeReports();
    check(refusedResult, std::string(method) + ": not refused");
    check(got.size() == 1 && got[0] == std::string("D3D9_METHOD ") + method,
          std::string(method) + ": reported " +
              (got.empty() ? std::string("nothing") : got[0] + (got.size() > 1 ? ", ..." : "")));
}

// Each successful query adds a reference, which is released at once so that the Release counts at
// the end of main() can reach 0. The answer must also be the same address as `object`, not merely
// some non-null pointer.
template <typename Interface> void checkQueryInterface(IUnknown* object, const char* name) {
    void* found = nullptr;
    check(object->QueryInterface(__uuidof(Interface), &found) == S_OK && found == object,
          std::string(name) + " does not answer for itself");
    if (found != nullptr) {
        static_cast<IUnknown*>(found)->Release();
    }
    found = nullptr;
    check(object->QueryInterface(__uuidof(IUnknown), &found) == S_OK && found == object,
          std::string(name) + " does not answer for IUnknown");
    if (found != nullptr) {
        static_cast<IUnknown*>(found)->Release();
    }
    // Starts as a non-null dummy, so that a QueryInterface which fails without clearing its out
    // pointer is noticed.
    found = reinterpret_cast<void*>(1);
    check(object->QueryInterface(__uuidof(IDirect3DSwapChain9), &found) == E_NOINTERFACE &&
              found == nullptr,
          std::string(name) + " answers for an interface it does not have");
    check(object->QueryInterface(__uuidof(IUnknown), nullptr) == E_POINTER,
          std::string(name) + " takes a null out pointer");
}

// The window is created without WS_VISIBLE, so it exists for Present without being shown. main()
// destroys it midway through the Present checks.
HWND makeWindow() {
    WNDCLASSEXW wc;
    // RegisterClassExW reads the whole record, so the fields not set below, such as the icons and
    // the menu name, have to be zero.
    std::memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"StandinDeviceProbe";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200,
                           nullptr, nullptr, wc.hInstance, nullptr);
}

} // namespace

int main() {
    // The sink goes in before the first object is made. Anything that creation or a QueryInterface
    // call reports is then caught by the next take.
    standin::setDiagnosticSink(keepReport, nullptr);
    IDirect3D9* d3d = standin::createDirect3D9(D3D_SDK_VERSION);
    check(d3d != nullptr, "no Direct3D object");
    if (d3d == nullptr) {
        return 1;
    }
    checkQueryInterface<IDirect3D9>(d3d, "IDirect3D9");
    checkRefused("IDirect3D9::GetAdapterCount", d3d->GetAdapterCount() == 0);
    checkRefused("IDirect3D9::GetAdapterMonitor", d3d->GetAdapterMonitor(0) == nullptr);

    HWND window = makeWindow();
    check(window != nullptr, "no window");
    // The 64 x 32 size is repeated in the offscreen surface, the read-back loops and the
    // 2048-pixel check; change them together.
    D3DPRESENT_PARAMETERS pp = windowedParameters(window, 64, 32, true);
    IDirect3DDevice9* device = nullptr;
    check(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device) == D3D_OK &&
              device != nullptr,
          "CreateDevice failed");
    if (device == nullptr) {
        return 1;
    }
    checkQueryInterface<IDirect3DDevice9>(device, "IDirect3DDevice9");

    // Refused methods of each return type.
    checkRefused("IDirect3DDevice9::SetTexture",
                 device->SetTexture(0, nullptr) == D3DERR_INVALIDCALL);
    checkRefused("IDirect3DDevice9::DrawIndexedPrimitive",
                 device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1) ==
                     D3DERR_INVALIDCALL);
    checkRefused("IDirect3DDevice9::GetNumberOfSwapChains", device->GetNumberOfSwapChains() == 0);
    checkRefused("IDirect3DDevice9::GetSoftwareVertexProcessing",
                 device->GetSoftwareVertexProcessing() == FALSE);
    checkRefused("IDirect3DDevice9::GetNPatchMode", device->GetNPatchMode() == 0.0f);
    // This method returns nothing, so there is no result to judge: the check is passed true and
    // rests on the report alone.
    device->SetCursorPosition(1, 2, 0);
    checkRefused("IDirect3DDevice9::SetCursorPosition", true);

    // A quad over the whole target in one colour, on a cleared target.
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    const D3DCOLOR kQuad = D3DCOLOR_XRGB(10, 200, 30);
    // No transform is set, so with Direct3D's initial identity matrices these are already clip
    // coordinates, and -1 to 1 spans the whole target. As a fan, the four corners make two
    // triangles, 0-1-2 and 0-2-3.
    const Vertex quad[] = {
        {-1, -1, 0.5f, kQuad}, {-1, 1, 0.5f, kQuad}, {1, 1, 0.5f, kQuad}, {1, -1, 0.5f, kQuad}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    check(device->CreateVertexBuffer(sizeof(quad), 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED,
                                     &buffer, nullptr) == D3D_OK,
          "CreateVertexBuffer failed");
    if (buffer == nullptr) {
        return 1;
    }
    checkQueryInterface<IDirect3DVertexBuffer9>(buffer, "IDirect3DVertexBuffer9");
    checkRefused("IDirect3DVertexBuffer9::GetPriority", buffer->GetPriority() == 0);
    check(buffer->GetType() == D3DRTYPE_VERTEXBUFFER, "a vertex buffer's type");
    void* bytes = nullptr;
    check(buffer->Lock(0, 0, &bytes, 0) == D3D_OK, "Lock failed");
    std::memcpy(bytes, quad, sizeof(quad));
    buffer->Unlock();
    // Lighting starts switched on in Direct3D 9 and would replace the vertex colours, as these
    // vertices have no normals or lights. Without culling, the winding of the corners doesn't
    // matter.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    // Red differs from the quad's colour, so a pixel the quad misses isn't counted as covered.
    // Depth 1.0 lies behind the quad's 0.5.
    check(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(255, 0, 0),
                        1.0f, 0) == D3D_OK,
          "Clear failed");
    check(device->BeginScene() == D3D_OK, "BeginScene failed");
    check(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2) == D3D_OK, "DrawPrimitive failed");
    check(device->EndScene() == D3D_OK, "EndScene failed");
    // The state calls above have their results ignored; one that was refused with a report would
    // show up here.
    check(takeReports().empty(), "the frame's calls made reports");

    // Read back as the inspector does.
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    check(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK,
          "GetBackBuffer failed");
    check(device->CreateOffscreenPlainSurface(64, 32, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                              nullptr) == D3D_OK,
          "CreateOffscreenPlainSurface failed");
    if (back == nullptr || copy == nullptr) {
        return 1;
    }
    checkQueryInterface<IDirect3DSurface9>(copy, "IDirect3DSurface9");
    HDC dc = nullptr;
    checkRefused("IDirect3DSurface9::GetDC", copy->GetDC(&dc) == D3DERR_INVALIDCALL);
    checkRefused("IDirect3DSurface9::SetPriority", copy->SetPriority(1) == 0);
    check(copy->GetType() == D3DRTYPE_SURFACE, "a surface's type");
    check(device->GetRenderTargetData(back, copy) == D3D_OK, "GetRenderTargetData failed");
    D3DLOCKED_RECT locked;
    size_t quadPixels = 0;
    if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        for (int y = 0; y < 32; y++) {
            // Pitch is in bytes and may be more than the 64 * 4 = 256 a row needs, so rows are
            // found through a byte pointer.
            const uint32_t* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(locked.pBits) + (size_t)y * locked.Pitch);
            for (int x = 0; x < 64; x++) {
                // The top byte of X8R8G8B8 carries no meaning and is masked off: kQuad,
                // 0xFF0AC81E, is compared as 0x0AC81E. Each match adds 1. If the lock failed, the
                // count stays 0 and the next check fails.
                quadPixels += (row[x] & 0xFFFFFFu) == (kQuad & 0xFFFFFFu);
            }
        }
        copy->UnlockRect();
    }
    check(quadPixels == 64 * 32,
          "the quad covers " + std::to_string(quadPixels) + " of 2048 pixels");

    // Present: through GDI to the live window; refused once it is gone.
    check(device->Present(nullptr, nullptr, nullptr, nullptr) == D3D_OK, "Present failed");
    // This take reaches back to the SetPriority check, so it also covers GetRenderTargetData and
    // the lock.
    check(takeReports().empty(), "Present made a report");
    DestroyWindow(window);
    check(device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_INVALIDCALL,
          "Present to a destroyed window was not refused");
    const std::vector<std::string> gone = takeReports();
    // checkRefused() expects a D3D9_METHOD report, so this one, with its own code, is compared by
    // hand.
    check(gone.size() == 1 && gone[0] == "D3D9_PRESENT_WINDOW IDirect3DDevice9::Present",
          "Present to a destroyed window reported " + (gone.empty() ? "nothing" : gone[0]));

    check(copy->Release() == 0, "the surface outlives its last reference");
    back->Release();
    // Unbinding the stream first keeps the buffer's final count from depending on a reference held
    // through the binding.
    device->SetStreamSource(0, nullptr, 0, 0);
    check(buffer->Release() == 0, "the vertex buffer outlives its last reference");
    check(device->Release() == 0, "the device outlives its last reference");
    check(d3d->Release() == 0, "the Direct3D object outlives its last reference");
    if (failures > 0) {
        return 1;
    }
    // The 11 is written by hand and equals the number of checkRefused() calls above; adding or
    // removing one means changing it.
    std::printf("PASS: the stand-in's device behind Windows' interfaces (%zu-bit): "
                "QueryInterface, 11 refusals, resource types, a quad read back, Present by GDI\n",
                sizeof(void*) * 8);
    return 0;
}
