// The Direct3D object and the device, their set-up, the projection and
// their release.
#pragma once

#include "platform/platform.h"

extern IDirect3D9* d3d;
extern IDirect3DDevice9* device;

// Creates the Direct3D object and the device for the window, with an
// 800 x 600 back buffer and a 16-bit depth buffer, and sets the initial
// render states. Leaves `device` null when either cannot be created.
void setupDevice(HWND window);

// The pieces of setupDevice, for tools that need the same device with one
// parameter changed: the presentation parameters for the window, and the
// five initial render states.
void fillPresentParameters(D3DPRESENT_PARAMETERS* d3dpp, HWND window);
void setInitialRenderStates();

// The render states the program sets, with their values at set-up, in the
// order set-up sets them. The keys change some of them; a reset device gets
// the values in force again.
struct RenderStateSetting {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
const int kProgramRenderStates = 5;
extern const RenderStateSetting initialRenderStates[kProgramRenderStates];

// Sets the perspective projection for a client area of width x height.
// Does nothing before set-up. A height of 0 gives a non-finite aspect, set
// as it comes: the client area then has no pixels to show.
void setProjection(int width, int height);

// Releases the device, then the Direct3D object, and clears both pointers.
void releaseDevice();

// The presentation parameters the device was created with (as CreateDevice
// wrote them back), kept to reset the device with the same ones.
extern D3DPRESENT_PARAMETERS savedPresentParameters;
// Set once Present has reported the device lost, cleared once it works again.
extern bool deviceLost;

// Presents the back buffer. Returns false when the device is lost: nothing
// was shown, and deviceLost is set.
bool presentBackBuffer();

// Whether a frame can be drawn now. While the device is lost it tests the
// cooperative level: once the device can be reset, it resets it with the
// saved parameters and sets again the render states and the projection in
// force, and the frame can be drawn; until then it waits a little (the loop
// is not paced by Present meanwhile) and the frame is skipped.
bool deviceReady();
