// One frame: the camera, the rotor angle and the anemometer assembly.
#pragma once

#include "platform/platform.h"

// Camera offsets added to the default eye (0, 20, -30); whole numbers.
extern float cameraX;
extern float cameraY;
extern float cameraZ;
// Rotor angle in degrees, 0 to 359 when a frame begins.
extern float angle;
// Base world matrix: the translation (0, -5, 0), rebuilt every frame.
extern D3DXMATRIX matWorld;

// Draws one frame and presents it, then turns the rotor by one degree.
// While the device is lost nothing is drawn and the rotor stands still;
// once the device is back the frame cycle goes on where it stopped.
void drawFrame();

// The parts of drawFrame, in its order, for tools that read a frame back
// before it is presented: drawScene clears, begins the scene, sets the
// vertex format and the view, runs the assembly and ends the scene;
// presentFrame presents and advances the rotor (not when the device is lost).
void drawScene();
void presentFrame();

// pi/180 in single precision: degrees to radians.
const float kRadiansPerDegree = 0.017453292f;

// The assembly: mast, hub, three arms and three cups under their world
// transforms, for the current `angle`.
void drawAnemometer();

// The world matrices of the assembly's solids for a rotor angle in degrees, in
// drawing order: mast, hub, arms 1 to 3, cups 1 to 3. `base` receives the base
// world matrix (the mast's). drawAnemometer draws under exactly these, so
// tools that check the matrices check what the frame uses.
const int kAnemometerSolids = 8;
void anemometerWorlds(float degrees, D3DXMATRIX* base, D3DXMATRIX worlds[kAnemometerSolids]);
