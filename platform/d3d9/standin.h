// Stand-in only: what tests and tools can ask of the software device beyond
// Direct3D 9 itself, besides its call recorder (recorder.h). Each function
// that takes a device takes one the stand-in made: on Windows, where a
// process may hold the real device too, its caller knows which it holds.
#pragma once

#include "d3d9/d3d9.h"
#include "raster/raster.h"

#include <cstdint>
#include <vector>

namespace standin {

// The stand-in's Direct3D object, as Direct3DCreate9 makes it (which, on
// Windows, is d3d9.dll's: a Windows build that wants the stand-in's device
// next to the real one asks for it here).
IDirect3D9* createDirect3D9(UINT sdkVersion);

// Lose the device, as a display mode change or a driver reset would:
// TestCooperativeLevel then answers D3DERR_DEVICELOST, Present returns it
// and nothing is drawn, until allowDeviceReset makes the device resettable
// (D3DERR_DEVICENOTRESET) and Reset brings it back.
void loseDevice(IDirect3DDevice9* device);
void allowDeviceReset(IDirect3DDevice9* device);

// Make the next CreateDevice calls fail with D3DERR_NOTAVAILABLE, as a
// machine without a usable display adapter would.
void setRefuseDeviceCreation(bool refuse);

// Whether SetRenderState takes `value` for `state`, and SetFVF `fvf`, without
// a diagnostic: for readers of recorded state that must refuse what the
// device would.
bool acceptsRenderState(DWORD state, DWORD value);
bool acceptsFvf(DWORD fvf);

// Pixel statistics of the device since the last Clear of the target, for
// tests that count coverage: how many times each pixel was written.
// Off by default; when on, every pixel write adds one to its counter.
void setCoverageCounting(IDirect3DDevice9* device, bool on);
const std::vector<uint32_t>& coverageCounts(IDirect3DDevice9* device); // width * height

// How the rasterizer works for a device from its next call on; every choice
// gives the same pictures (the fuzzer draws each input two ways to check).
void setRasterOptions(IDirect3DDevice9* device, const raster::Options& options);

// The clip-space vertices (x, y, z, w and colour) the device's last
// transformed draw handed to the rasterizer, for tests of the transform
// (whose paths, like the rasterizer's, follow the options' kernels).
std::vector<raster::ClipVertex> lastClipVertices(IDirect3DDevice9* device);

// Every fragment the device's draws produce from its next call on goes to
// `sink` (null: none), with the depth test decided pixel by pixel (the
// summaries that let whole triangles skip it are ignored while a sink is
// set). The pictures are the same with a sink or without. False, with a
// diagnostic and nothing changed, for a sink in a build without the fragment
// paths (raster::kFragmentPaths: the page's program).
bool setFragmentSink(IDirect3DDevice9* device, raster::FragmentSink* sink);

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
