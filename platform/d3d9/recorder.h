// Stand-in only: what tests and tools can ask of the software device beyond
// Direct3D 9 itself. Not available on Windows.
//
// The recorder keeps the device calls of the current frame: a frame ends
// with Present, and the first call after a Present starts a new list, so
// after a frame has been presented the list holds that whole frame.
// Recording is off by default and costs nothing while off.
#pragma once

#include "d3d9.h"
#include "raster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct RecordedDraw {
    D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLELIST;
    UINT startVertex = 0;
    UINT primitiveCount = 0;
    // Render states in force at the draw.
    DWORD cullMode = 0;
    DWORD fillMode = 0;
    DWORD shadeMode = 0;
    DWORD zEnable = 0;
    DWORD fvf = 0;
    UINT stride = 0;
    UINT bufferLength = 0; // bytes of the vertex buffer bound to stream 0
    // The bytes of the vertices the draw read, from startVertex on.
    std::vector<uint8_t> vertexBytes;
    // What the device did with the draw's triangles.
    uint32_t trianglesCulled = 0;  // dropped by the cull mode or for zero area
    uint32_t trianglesClipped = 0; // wholly outside the clip volume or not finite
    uint32_t trianglesDrawn = 0;   // reached the rasterizer
};

struct RecordedCall {
    std::string name;         // the method's name, e.g. "SetRenderState"
    std::vector<double> args; // numeric arguments in order; pointers as 0 (null) or 1
    bool hasMatrix = false;   // SetTransform: the matrix passed
    D3DMATRIX matrix{};
    bool hasPresentParameters = false; // Reset: the parameters as the call left them
    D3DPRESENT_PARAMETERS presentParameters{};
    HRESULT result = S_OK;
    bool isDraw = false; // DrawPrimitive: the draw's details
    RecordedDraw draw;
};

// Turn the recorder of a device on or off (off clears the list).
void setRecording(IDirect3DDevice9* device, bool on);
// The calls of the current frame (empty when recording is off).
const std::vector<RecordedCall>& recordedCalls(IDirect3DDevice9* device);
// Forget what has been recorded so far.
void clearRecording(IDirect3DDevice9* device);

// Lose the device, as a display mode change or a driver reset would:
// TestCooperativeLevel then answers D3DERR_DEVICELOST, Present returns it
// and nothing is drawn, until allowDeviceReset makes the device resettable
// (D3DERR_DEVICENOTRESET) and Reset brings it back.
void loseDevice(IDirect3DDevice9* device);
void allowDeviceReset(IDirect3DDevice9* device);

// Make the next CreateDevice calls fail with D3DERR_NOTAVAILABLE, as a
// machine without a usable display adapter would.
void setRefuseDeviceCreation(bool refuse);

// Pixel statistics of the device since the last Clear of the target, for
// tests that count coverage: how many times each pixel was written.
// Off by default; when on, every pixel write adds one to its counter.
void setCoverageCounting(IDirect3DDevice9* device, bool on);
const std::vector<uint32_t>& coverageCounts(IDirect3DDevice9* device); // width * height

// How the rasterizer works for a device from its next call on; every choice
// gives the same pictures (the fuzzer draws each input two ways to check).
void setRasterOptions(IDirect3DDevice9* device, const raster::Options& options);

// The memory behind vertex buffers (shared by every device of the process),
// for tests of its recycling: a block is taken from the heap only when no
// freed block of its size class is at hand.
struct VertexMemoryStats {
    uint64_t heapAllocations = 0; // blocks ever taken from the heap
    uint64_t heapReleases = 0;    // blocks given back (only sizes above the pooled range)
    size_t blocksInUse = 0;       // held by live vertex buffers
    size_t blocksFree = 0;        // on the free lists, ready for reuse
    uint64_t bytesInUse = 0;      // lengths of the live vertex buffers
};
VertexMemoryStats vertexMemoryStats();

} // namespace standin
