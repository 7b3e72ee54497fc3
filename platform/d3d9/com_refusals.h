// Windows: the stand-in's software device implements the platform's own
// COM interfaces (from its d3d9.h), so that a Windows program can hold it
// where it would hold the real device, and drive both through one pointer
// type. Each class here is a base of one of the device's objects
// (d3d9/interfaces.h): it answers QueryInterface for its interface and
// IUnknown, answers a resource's GetType, and refuses every other method
// the stand-in does not implement with
// D3DERR_INVALIDCALL (or its return type's empty value) and the diagnostic
// D3D9_METHOD naming the method. The methods the stand-in implements are
// left to the object, so a build fails where one is missing.
#pragma once

#include "d3d9/d3d9.h"
#include "diagnostics.h"

#include <string>

namespace standin {
namespace d3d9 {

// Reports the refusal of `method` ("Interface::Method") and returns the
// error a refused call returns.
inline HRESULT refused(const char* method) {
    reportDiagnostic(Diagnostic::D3D9_METHOD, method);
    return D3DERR_INVALIDCALL;
}

// IUnknown::QueryInterface for an object that is `Interface` (and IUnknown)
// and nothing else.
template <typename Interface> HRESULT queryInterface(Interface* self, REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(Interface))) {
        self->AddRef();
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// IDirect3D9 but CreateDevice.
class Direct3D9Interface : public IDirect3D9 {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return queryInterface<IDirect3D9>(this, riid, object);
    }
    HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void*) override {
        return refused("IDirect3D9::RegisterSoftwareDevice");
    }
    UINT STDMETHODCALLTYPE GetAdapterCount() override {
        refused("IDirect3D9::GetAdapterCount");
        return 0;
    }
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9*) override {
        return refused("IDirect3D9::GetAdapterIdentifier");
    }
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT, D3DFORMAT) override {
        refused("IDirect3D9::GetAdapterModeCount");
        return 0;
    }
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT, D3DFORMAT, UINT, D3DDISPLAYMODE*) override {
        return refused("IDirect3D9::EnumAdapterModes");
    }
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override {
        return refused("IDirect3D9::GetAdapterDisplayMode");
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT,
                                              BOOL) override {
        return refused("IDirect3D9::CheckDeviceType");
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE,
                                                D3DFORMAT) override {
        return refused("IDirect3D9::CheckDeviceFormat");
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL,
                                                         D3DMULTISAMPLE_TYPE, DWORD*) override {
        return refused("IDirect3D9::CheckDeviceMultiSampleType");
    }
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT,
                                                     D3DFORMAT) override {
        return refused("IDirect3D9::CheckDepthStencilMatch");
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT,
                                                          D3DFORMAT) override {
        return refused("IDirect3D9::CheckDeviceFormatConversion");
    }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override {
        return refused("IDirect3D9::GetDeviceCaps");
    }
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT) override {
        refused("IDirect3D9::GetAdapterMonitor");
        return nullptr;
    }

  protected:
    virtual ~Direct3D9Interface() = default;
};

// IDirect3DDevice9 but the methods of d3d9/device.h.
class DeviceInterface : public IDirect3DDevice9 {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return queryInterface<IDirect3DDevice9>(this, riid, object);
    }
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override {
        refused("IDirect3DDevice9::GetAvailableTextureMem");
        return 0;
    }
    HRESULT STDMETHODCALLTYPE EvictManagedResources() override {
        return refused("IDirect3DDevice9::EvictManagedResources");
    }
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9**) override {
        return refused("IDirect3DDevice9::GetDirect3D");
    }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9*) override {
        return refused("IDirect3DDevice9::GetDeviceCaps");
    }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT, D3DDISPLAYMODE*) override {
        return refused("IDirect3DDevice9::GetDisplayMode");
    }
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override {
        return refused("IDirect3DDevice9::GetCreationParameters");
    }
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT, UINT, IDirect3DSurface9*) override {
        return refused("IDirect3DDevice9::SetCursorProperties");
    }
    void STDMETHODCALLTYPE SetCursorPosition(INT, INT, DWORD) override {
        refused("IDirect3DDevice9::SetCursorPosition");
    }
    BOOL STDMETHODCALLTYPE ShowCursor(BOOL) override {
        refused("IDirect3DDevice9::ShowCursor");
        return FALSE;
    }
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*,
                                                        IDirect3DSwapChain9**) override {
        return refused("IDirect3DDevice9::CreateAdditionalSwapChain");
    }
    HRESULT STDMETHODCALLTYPE GetSwapChain(UINT, IDirect3DSwapChain9**) override {
        return refused("IDirect3DDevice9::GetSwapChain");
    }
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override {
        refused("IDirect3DDevice9::GetNumberOfSwapChains");
        return 0;
    }
    HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT, D3DRASTER_STATUS*) override {
        return refused("IDirect3DDevice9::GetRasterStatus");
    }
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode(BOOL) override {
        return refused("IDirect3DDevice9::SetDialogBoxMode");
    }
    void STDMETHODCALLTYPE SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) override {
        refused("IDirect3DDevice9::SetGammaRamp");
    }
    void STDMETHODCALLTYPE GetGammaRamp(UINT, D3DGAMMARAMP*) override {
        refused("IDirect3DDevice9::GetGammaRamp");
    }
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                            IDirect3DTexture9**, HANDLE*) override {
        return refused("IDirect3DDevice9::CreateTexture");
    }
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                                  IDirect3DVolumeTexture9**, HANDLE*) override {
        return refused("IDirect3DDevice9::CreateVolumeTexture");
    }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                                IDirect3DCubeTexture9**, HANDLE*) override {
        return refused("IDirect3DDevice9::CreateCubeTexture");
    }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL,
                                                IDirect3DIndexBuffer9**, HANDLE*) override {
        return refused("IDirect3DDevice9::CreateIndexBuffer");
    }
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD,
                                                 BOOL, IDirect3DSurface9**, HANDLE*) override {
        return refused("IDirect3DDevice9::CreateRenderTarget");
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE,
                                                        DWORD, BOOL, IDirect3DSurface9**,
                                                        HANDLE*) override {
        return refused("IDirect3DDevice9::CreateDepthStencilSurface");
    }
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*,
                                            const POINT*) override {
        return refused("IDirect3DDevice9::UpdateSurface");
    }
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9*,
                                            IDirect3DBaseTexture9*) override {
        return refused("IDirect3DDevice9::UpdateTexture");
    }
    HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT, IDirect3DSurface9*) override {
        return refused("IDirect3DDevice9::GetFrontBufferData");
    }
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*,
                                          const RECT*, D3DTEXTUREFILTERTYPE) override {
        return refused("IDirect3DDevice9::StretchRect");
    }
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override {
        return refused("IDirect3DDevice9::ColorFill");
    }
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD, IDirect3DSurface9*) override {
        return refused("IDirect3DDevice9::SetRenderTarget");
    }
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD, IDirect3DSurface9**) override {
        return refused("IDirect3DDevice9::GetRenderTarget");
    }
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9*) override {
        return refused("IDirect3DDevice9::SetDepthStencilSurface");
    }
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9**) override {
        return refused("IDirect3DDevice9::GetDepthStencilSurface");
    }
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override {
        return refused("IDirect3DDevice9::MultiplyTransform");
    }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9*) override {
        return refused("IDirect3DDevice9::SetViewport");
    }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9*) override {
        return refused("IDirect3DDevice9::GetViewport");
    }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9*) override {
        return refused("IDirect3DDevice9::SetMaterial");
    }
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9*) override {
        return refused("IDirect3DDevice9::GetMaterial");
    }
    HRESULT STDMETHODCALLTYPE SetLight(DWORD, const D3DLIGHT9*) override {
        return refused("IDirect3DDevice9::SetLight");
    }
    HRESULT STDMETHODCALLTYPE GetLight(DWORD, D3DLIGHT9*) override {
        return refused("IDirect3DDevice9::GetLight");
    }
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD, BOOL) override {
        return refused("IDirect3DDevice9::LightEnable");
    }
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD, BOOL*) override {
        return refused("IDirect3DDevice9::GetLightEnable");
    }
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD, const float*) override {
        return refused("IDirect3DDevice9::SetClipPlane");
    }
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD, float*) override {
        return refused("IDirect3DDevice9::GetClipPlane");
    }
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**) override {
        return refused("IDirect3DDevice9::CreateStateBlock");
    }
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override {
        return refused("IDirect3DDevice9::BeginStateBlock");
    }
    HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9**) override {
        return refused("IDirect3DDevice9::EndStateBlock");
    }
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9*) override {
        return refused("IDirect3DDevice9::SetClipStatus");
    }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9*) override {
        return refused("IDirect3DDevice9::GetClipStatus");
    }
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD, IDirect3DBaseTexture9**) override {
        return refused("IDirect3DDevice9::GetTexture");
    }
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD, IDirect3DBaseTexture9*) override {
        return refused("IDirect3DDevice9::SetTexture");
    }
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE,
                                                   DWORD*) override {
        return refused("IDirect3DDevice9::GetTextureStageState");
    }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE,
                                                   DWORD) override {
        return refused("IDirect3DDevice9::SetTextureStageState");
    }
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override {
        return refused("IDirect3DDevice9::GetSamplerState");
    }
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override {
        return refused("IDirect3DDevice9::SetSamplerState");
    }
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD*) override {
        return refused("IDirect3DDevice9::ValidateDevice");
    }
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT, const PALETTEENTRY*) override {
        return refused("IDirect3DDevice9::SetPaletteEntries");
    }
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT, PALETTEENTRY*) override {
        return refused("IDirect3DDevice9::GetPaletteEntries");
    }
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT) override {
        return refused("IDirect3DDevice9::SetCurrentTexturePalette");
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT*) override {
        return refused("IDirect3DDevice9::GetCurrentTexturePalette");
    }
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT*) override {
        return refused("IDirect3DDevice9::SetScissorRect");
    }
    HRESULT STDMETHODCALLTYPE GetScissorRect(RECT*) override {
        return refused("IDirect3DDevice9::GetScissorRect");
    }
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(BOOL) override {
        return refused("IDirect3DDevice9::SetSoftwareVertexProcessing");
    }
    BOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override {
        refused("IDirect3DDevice9::GetSoftwareVertexProcessing");
        return FALSE;
    }
    HRESULT STDMETHODCALLTYPE SetNPatchMode(float) override {
        return refused("IDirect3DDevice9::SetNPatchMode");
    }
    float STDMETHODCALLTYPE GetNPatchMode() override {
        refused("IDirect3DDevice9::GetNPatchMode");
        return 0.0f;
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT,
                                                   UINT) override {
        return refused("IDirect3DDevice9::DrawIndexedPrimitive");
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override {
        return refused("IDirect3DDevice9::DrawPrimitiveUP");
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT,
                                                     const void*, D3DFORMAT, const void*,
                                                     UINT) override {
        return refused("IDirect3DDevice9::DrawIndexedPrimitiveUP");
    }
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*,
                                              IDirect3DVertexDeclaration9*, DWORD) override {
        return refused("IDirect3DDevice9::ProcessVertices");
    }
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9*,
                                                      IDirect3DVertexDeclaration9**) override {
        return refused("IDirect3DDevice9::CreateVertexDeclaration");
    }
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9*) override {
        return refused("IDirect3DDevice9::SetVertexDeclaration");
    }
    HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9**) override {
        return refused("IDirect3DDevice9::GetVertexDeclaration");
    }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override {
        return refused("IDirect3DDevice9::CreateVertexShader");
    }
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9*) override {
        return refused("IDirect3DDevice9::SetVertexShader");
    }
    HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9**) override {
        return refused("IDirect3DDevice9::GetVertexShader");
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT, const float*, UINT) override {
        return refused("IDirect3DDevice9::SetVertexShaderConstantF");
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT, float*, UINT) override {
        return refused("IDirect3DDevice9::GetVertexShaderConstantF");
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT, const int*, UINT) override {
        return refused("IDirect3DDevice9::SetVertexShaderConstantI");
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT, int*, UINT) override {
        return refused("IDirect3DDevice9::GetVertexShaderConstantI");
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT, const BOOL*, UINT) override {
        return refused("IDirect3DDevice9::SetVertexShaderConstantB");
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT, BOOL*, UINT) override {
        return refused("IDirect3DDevice9::GetVertexShaderConstantB");
    }
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT, IDirect3DVertexBuffer9**, UINT*,
                                              UINT*) override {
        return refused("IDirect3DDevice9::GetStreamSource");
    }
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT, UINT) override {
        return refused("IDirect3DDevice9::SetStreamSourceFreq");
    }
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT, UINT*) override {
        return refused("IDirect3DDevice9::GetStreamSourceFreq");
    }
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9*) override {
        return refused("IDirect3DDevice9::SetIndices");
    }
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9**) override {
        return refused("IDirect3DDevice9::GetIndices");
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override {
        return refused("IDirect3DDevice9::CreatePixelShader");
    }
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9*) override {
        return refused("IDirect3DDevice9::SetPixelShader");
    }
    HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9**) override {
        return refused("IDirect3DDevice9::GetPixelShader");
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT, const float*, UINT) override {
        return refused("IDirect3DDevice9::SetPixelShaderConstantF");
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT, float*, UINT) override {
        return refused("IDirect3DDevice9::GetPixelShaderConstantF");
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT, const int*, UINT) override {
        return refused("IDirect3DDevice9::SetPixelShaderConstantI");
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT, int*, UINT) override {
        return refused("IDirect3DDevice9::GetPixelShaderConstantI");
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT, const BOOL*, UINT) override {
        return refused("IDirect3DDevice9::SetPixelShaderConstantB");
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT, BOOL*, UINT) override {
        return refused("IDirect3DDevice9::GetPixelShaderConstantB");
    }
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) override {
        return refused("IDirect3DDevice9::DrawRectPatch");
    }
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) override {
        return refused("IDirect3DDevice9::DrawTriPatch");
    }
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT) override {
        return refused("IDirect3DDevice9::DeletePatch");
    }
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE, IDirect3DQuery9**) override {
        return refused("IDirect3DDevice9::CreateQuery");
    }

  protected:
    virtual ~DeviceInterface() = default;
};

// The name a refusal of `Interface`'s methods gives.
template <typename Interface> const char* interfaceName();
template <> inline const char* interfaceName<IDirect3DSurface9>() {
    return "IDirect3DSurface9";
}
template <> inline const char* interfaceName<IDirect3DVertexBuffer9>() {
    return "IDirect3DVertexBuffer9";
}

// Reports the refusal of `Interface`'s `method` and returns the error.
template <typename Interface> HRESULT refusedOf(const char* method) {
    return refused((std::string(interfaceName<Interface>()) + "::" + method).c_str());
}

// IDirect3DResource9's methods for a resource of `Interface`, whose type is
// `type`: GetType answers it, the others refuse (no private data, priority,
// preloading, or way back to the device).
template <typename Interface, D3DRESOURCETYPE type> class ResourceInterface : public Interface {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return queryInterface<Interface>(this, riid, object);
    }
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9**) override {
        return refusedOf<Interface>("GetDevice");
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, const void*, DWORD, DWORD) override {
        return refusedOf<Interface>("SetPrivateData");
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, void*, DWORD*) override {
        return refusedOf<Interface>("GetPrivateData");
    }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID) override {
        return refusedOf<Interface>("FreePrivateData");
    }
    DWORD STDMETHODCALLTYPE SetPriority(DWORD) override {
        refusedOf<Interface>("SetPriority");
        return 0;
    }
    DWORD STDMETHODCALLTYPE GetPriority() override {
        refusedOf<Interface>("GetPriority");
        return 0;
    }
    void STDMETHODCALLTYPE PreLoad() override { refusedOf<Interface>("PreLoad"); }
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return type; }

  protected:
    virtual ~ResourceInterface() = default;
};

// IDirect3DSurface9 but GetDesc, LockRect and UnlockRect.
class SurfaceInterface : public ResourceInterface<IDirect3DSurface9, D3DRTYPE_SURFACE> {
  public:
    HRESULT STDMETHODCALLTYPE GetContainer(REFIID, void**) override {
        return refused("IDirect3DSurface9::GetContainer");
    }
    HRESULT STDMETHODCALLTYPE GetDC(HDC*) override { return refused("IDirect3DSurface9::GetDC"); }
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC) override {
        return refused("IDirect3DSurface9::ReleaseDC");
    }

  protected:
    ~SurfaceInterface() override = default;
};

// IDirect3DVertexBuffer9 but Lock, Unlock and GetDesc.
using VertexBufferInterface = ResourceInterface<IDirect3DVertexBuffer9, D3DRTYPE_VERTEXBUFFER>;

} // namespace d3d9
} // namespace standin
