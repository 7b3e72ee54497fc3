// The procedural solids. Each generates its vertices in its own model space
// and draws at once under the world transform in force, setting the cull
// mode of every piece itself and leaving the last one in force. Each piece
// is drawn inside a D3DPERF event naming it for tools ("side", "base",
// "bottom", "top", "+z cap", "-z cap", "band 1" ...).
#pragma once

#include "platform/platform.h"

// A cone: base circle of `radius` in the plane y = 0, apex at (0, height, 0).
// Side fan (culled clockwise), then base fan (culled counter-clockwise).
// Draws nothing for segments < 1.
void drawCone(float radius, float height, int segments, D3DCOLOR color1, D3DCOLOR color2);

// A closed cylinder about the +y axis from y = 0 to y = height: side strip
// and bottom cap (culled counter-clockwise), top cap (culled clockwise).
// Draws nothing for segments < 1.
void drawCylinder(float radius, float height, int segments, D3DCOLOR color1, D3DCOLOR color2);

// The y >= 0 half of a sphere of `radius` about the origin, poles on the z
// axis: two half caps (culled clockwise) and the latitude bands between them
// (not culled), coloured as a checkerboard. Draws nothing for segments < 2
// or rings < 1.
void drawCup(float radius, int segments, int rings, D3DCOLOR color1, D3DCOLOR color2);
