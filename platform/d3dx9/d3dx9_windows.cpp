// The D3DX 9 functions the Windows programs call, defined here with the
// DirectX headers' own prototypes (so the same names and, on 32-bit Windows,
// the same __stdcall decoration), so that the programs link to these instead
// of importing d3dx9_43.dll: a Windows without the DirectX End-User Runtime
// starts them, where an import of the DLL would have the loader refuse to.
//
// The first call of any of them chooses, once for all of them: d3dx9_43.dll
// loaded by LoadLibraryW (the loader's own search order) supplies every
// function, as it did when the programs imported it; where it cannot be
// loaded, or lacks one of the functions, every function comes from
// d3dx9_math.cpp, the stand-in's arithmetic, which the D3DX cross-check holds
// within one unit in the last place of the DLL's. The DLL stays loaded.
//
// The functions are resolved by GetProcAddress behind ordinary functions, not
// by a delay-load thunk, so the first call's float arguments (in XMM
// registers on x86-64) reach the function as the caller passed them.
//
// With ANEMOMETER_D3DX_REPORT set to anything but the empty string, the
// choice is written to standard error as one line, when it is made:
//   D3DX 9: d3dx9_43.dll
//   D3DX 9: own implementation (d3dx9_43.dll: LoadLibrary error 126)
//   D3DX 9: own implementation (d3dx9_43.dll has no D3DXMatrixRotationY)
#include <windows.h>
#include <d3dx9.h>

#include "d3dx9_math.h"

#include <cstdio>
#include <cstdlib>

namespace {

// One pointer for each function, typed after the header's declaration.
struct Functions {
    decltype(&D3DXMatrixTranslation) translation;
    decltype(&D3DXMatrixRotationX) rotationX;
    decltype(&D3DXMatrixRotationY) rotationY;
    decltype(&D3DXMatrixRotationZ) rotationZ;
    decltype(&D3DXMatrixMultiply) multiply;
    decltype(&D3DXMatrixLookAtLH) lookAtLH;
    decltype(&D3DXMatrixPerspectiveFovLH) perspectiveFovLH;
};

d3dxmath::Vector3 vectorOf(const D3DXVECTOR3* v) {
    return {v->x, v->y, v->z};
}

D3DXMATRIX* WINAPI ownTranslation(D3DXMATRIX* out, FLOAT x, FLOAT y, FLOAT z) {
    d3dxmath::translation(out->m, x, y, z);
    return out;
}

D3DXMATRIX* WINAPI ownRotationX(D3DXMATRIX* out, FLOAT angle) {
    d3dxmath::rotationX(out->m, angle);
    return out;
}

D3DXMATRIX* WINAPI ownRotationY(D3DXMATRIX* out, FLOAT angle) {
    d3dxmath::rotationY(out->m, angle);
    return out;
}

D3DXMATRIX* WINAPI ownRotationZ(D3DXMATRIX* out, FLOAT angle) {
    d3dxmath::rotationZ(out->m, angle);
    return out;
}

D3DXMATRIX* WINAPI ownMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    d3dxmath::multiply(out->m, a->m, b->m);
    return out;
}

D3DXMATRIX* WINAPI ownLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    d3dxmath::lookAtLH(out->m, vectorOf(eye), vectorOf(at), vectorOf(up));
    return out;
}

D3DXMATRIX* WINAPI ownPerspectiveFovLH(D3DXMATRIX* out, FLOAT fovY, FLOAT aspect, FLOAT zn,
                                       FLOAT zf) {
    d3dxmath::perspectiveFovLH(out->m, fovY, aspect, zn, zf);
    return out;
}

const Functions kOwn = {ownTranslation, ownRotationX, ownRotationY,       ownRotationZ,
                        ownMultiply,    ownLookAtLH,  ownPerspectiveFovLH};

// The DLL's export `name` into `slot`; false when it has none.
template <class Function> bool take(HMODULE dll, const char* name, Function* slot) {
    FARPROC address = GetProcAddress(dll, name);
    if (address == nullptr) {
        return false;
    }
    // GetProcAddress's type stands for any function's; the export is the
    // function the header declares under that name.
    *slot = reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(address));
    return true;
}

void report(const char* line) {
    const char* wanted = std::getenv("ANEMOMETER_D3DX_REPORT");
    if (wanted != nullptr && wanted[0] != '\0') {
        std::fprintf(stderr, "D3DX 9: %s\n", line);
        std::fflush(stderr);
    }
}

Functions choose() {
    // A missing DLL is an answer here, not an error to show the user a
    // dialog about.
    DWORD oldMode = 0;
    bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HMODULE dll = LoadLibraryW(L"d3dx9_43.dll");
    DWORD loadError = dll == nullptr ? GetLastError() : 0;
    if (modeSet) {
        SetThreadErrorMode(oldMode, nullptr);
    }
    char line[160];
    if (dll == nullptr) {
        std::snprintf(line, sizeof(line),
                      "own implementation (d3dx9_43.dll: LoadLibrary error %lu)",
                      (unsigned long)loadError);
        report(line);
        return kOwn;
    }

    Functions fromDll = {};
    const char* missing = nullptr;
    if (!take(dll, "D3DXMatrixTranslation", &fromDll.translation)) {
        missing = "D3DXMatrixTranslation";
    } else if (!take(dll, "D3DXMatrixRotationX", &fromDll.rotationX)) {
        missing = "D3DXMatrixRotationX";
    } else if (!take(dll, "D3DXMatrixRotationY", &fromDll.rotationY)) {
        missing = "D3DXMatrixRotationY";
    } else if (!take(dll, "D3DXMatrixRotationZ", &fromDll.rotationZ)) {
        missing = "D3DXMatrixRotationZ";
    } else if (!take(dll, "D3DXMatrixMultiply", &fromDll.multiply)) {
        missing = "D3DXMatrixMultiply";
    } else if (!take(dll, "D3DXMatrixLookAtLH", &fromDll.lookAtLH)) {
        missing = "D3DXMatrixLookAtLH";
    } else if (!take(dll, "D3DXMatrixPerspectiveFovLH", &fromDll.perspectiveFovLH)) {
        missing = "D3DXMatrixPerspectiveFovLH";
    }
    if (missing != nullptr) {
        FreeLibrary(dll);
        std::snprintf(line, sizeof(line), "own implementation (d3dx9_43.dll has no %s)", missing);
        report(line);
        return kOwn;
    }
    report("d3dx9_43.dll");
    return fromDll;
}

// Chosen on the first call from any thread; C++ makes the other threads wait
// for it.
const Functions& functions() {
    static const Functions chosen = choose();
    return chosen;
}

} // namespace

D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* out, FLOAT x, FLOAT y, FLOAT z) {
    return functions().translation(out, x, y, z);
}

D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* out, FLOAT angle) {
    return functions().rotationX(out, angle);
}

D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* out, FLOAT angle) {
    return functions().rotationY(out, angle);
}

D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* out, FLOAT angle) {
    return functions().rotationZ(out, angle);
}

D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    return functions().multiply(out, a, b);
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye,
                                      const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    return functions().lookAtLH(out, eye, at, up);
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, FLOAT fovY, FLOAT aspect, FLOAT zn,
                                              FLOAT zf) {
    return functions().perspectiveFovLH(out, fovY, aspect, zn, zf);
}
