#include "mesh/mesh.h"

#include "gfx/vertex.h"

#include "mesh/trig.h"

#include <new>

namespace {

// Fills vertices[1 .. n + 1] with the ring of the base circle: the running
// angle starts at 0 (+x) and grows toward +z by a single-precision step; the
// last vertex is computed from the accumulated angle, not copied.
void fillConeRing(ColorVertex* vertices, float radius, int n, D3DCOLOR color1, D3DCOLOR color2) {
    float step = (float)(6.283185307179586 / n);
    float a = 0.0f;
    for (int i = 1; i <= n + 1; i++) {
        vertices[i].x = radius * cosSingle(a);
        vertices[i].y = 0.0f;
        vertices[i].z = radius * sinSingle(a);
        vertices[i].color = (i % 2 == 1) ? color2 : color1;
        a = a + step;
    }
}

} // namespace

void drawCone(float radius, float height, int segments, D3DCOLOR color1, D3DCOLOR color2) {
    if (segments < 1) {
        return;
    }
    const int n = segments;
    const size_t count = (size_t)n + 2;
    if (vertexBytes(count) == 0) {
        return;
    }

    ColorVertex* vertices = new (std::nothrow) ColorVertex[count];
    if (vertices == nullptr) {
        return;
    }

    // Side: a fan about the apex.
    vertices[0] = {0.0f, height, 0.0f, color2};
    fillConeRing(vertices, radius, n, color1, color2);
    D3DPERF_BeginEvent(color1, L"side");
    submitVertices(vertices, count, D3DPT_TRIANGLEFAN, (UINT)n, D3DCULL_CW);
    D3DPERF_EndEvent();

    // Base: a fan about the centre, its ring generated afresh.
    vertices[0] = {0.0f, 0.0f, 0.0f, color2};
    fillConeRing(vertices, radius, n, color1, color2);
    D3DPERF_BeginEvent(color1, L"base");
    submitVertices(vertices, count, D3DPT_TRIANGLEFAN, (UINT)n, D3DCULL_CCW);
    D3DPERF_EndEvent();

    delete[] vertices;
}
