#include "mesh/mesh.h"

#include "gfx/vertex.h"

#include "mesh/trig.h"

#include <new>

namespace {

// Fills a cap: the centre at y, then ring vertices 1 .. n + 1 at y, the
// angle restarted at 0 and stepped in single precision.
void fillCap(ColorVertex* cap, float radius, float y, int n, D3DCOLOR color1, D3DCOLOR color2) {
    float step = (float)(6.283185307179586 / n);
    cap[0] = {0.0f, y, 0.0f, color2};
    float a = 0.0f;
    for (int i = 1; i <= n + 1; i++) {
        cap[i].x = radius * cosSingle(a);
        cap[i].y = y;
        cap[i].z = radius * sinSingle(a);
        cap[i].color = (i % 2 == 1) ? color2 : color1;
        a = a + step;
    }
}

} // namespace

void drawCylinder(float radius, float height, int segments, D3DCOLOR color1, D3DCOLOR color2) {
    if (segments < 1) {
        return;
    }
    const int n = segments;
    const size_t sideCount = 2 * (size_t)n + 2;
    const size_t capCount = (size_t)n + 2;
    if (vertexBytes(sideCount) == 0) {
        return;
    }

    ColorVertex* side = new (std::nothrow) ColorVertex[sideCount];
    ColorVertex* cap = new (std::nothrow) ColorVertex[capCount];
    if (side == nullptr || cap == nullptr) {
        delete[] side;
        delete[] cap;
        return;
    }

    // Side: bottom and top vertex at each ring position, one strip.
    float step = (float)(6.283185307179586 / n);
    float a = 0.0f;
    for (int k = 0; k <= n; k++) {
        float x = radius * cosSingle(a);
        float z = radius * sinSingle(a);
        D3DCOLOR color = (k % 2 == 0) ? color2 : color1;
        side[2 * k] = {x, 0.0f, z, color};
        side[2 * k + 1] = {x, height, z, color};
        a = a + step;
    }
    D3DPERF_BeginEvent(color1, L"side");
    submitVertices(side, sideCount, D3DPT_TRIANGLESTRIP, 2 * (UINT)n, D3DCULL_CCW);
    D3DPERF_EndEvent();

    fillCap(cap, radius, 0.0f, n, color1, color2);
    D3DPERF_BeginEvent(color1, L"bottom");
    submitVertices(cap, capCount, D3DPT_TRIANGLEFAN, (UINT)n, D3DCULL_CCW);
    D3DPERF_EndEvent();

    fillCap(cap, radius, height, n, color1, color2);
    D3DPERF_BeginEvent(color1, L"top");
    submitVertices(cap, capCount, D3DPT_TRIANGLEFAN, (UINT)n, D3DCULL_CW);
    D3DPERF_EndEvent();

    delete[] side;
    delete[] cap;
}
