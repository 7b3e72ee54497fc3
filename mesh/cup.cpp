#include "mesh/mesh.h"

#include "gfx/vertex.h"

#include "mesh/trig.h"

#include <new>
#include <utility>

namespace {

const double kPi = 3.141592653589793;
const double kHalfPi = 1.5707963267948966;
const double kTwoPi = 6.283185307179586;

// The vertex at longitude phi on the ring of radius r at height h.
ColorVertex ringVertex(float phi, float r, float h, D3DCOLOR color) {
    return {cosSingle(phi) * r, sinSingle(phi) * r, h, color};
}

// "band N" for the band's event (N from 1, at most ten digits).
void bandName(int number, wchar_t name[16]) {
    wchar_t digits[12];
    int count = 0;
    unsigned value = (unsigned)number;
    do {
        digits[count++] = (wchar_t)(L'0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 11);
    const wchar_t prefix[] = L"band ";
    int at = 0;
    for (; prefix[at] != 0; at++) {
        name[at] = prefix[at];
    }
    while (count > 0) {
        name[at++] = digits[--count];
    }
    name[at] = 0;
}

} // namespace

void drawCup(float radius, int segments, int rings, D3DCOLOR color1, D3DCOLOR color2) {
    if (segments < 2 || rings < 1) {
        return;
    }
    const int n = segments;
    const int m = rings;
    const int half = n / 2;
    const size_t capCount = (size_t)n + 2;
    const size_t bandCount = 2 * (size_t)half + 2;
    if (vertexBytes(2 * (size_t)n + 2) == 0) {
        return;
    }

    const float p = (float)(kPi / m);
    const float delta = (float)(kTwoPi / n);
    D3DCOLOR c = color1;
    D3DCOLOR d = color2;

    ColorVertex* cap = new (std::nothrow) ColorVertex[capCount];
    ColorVertex* band = new (std::nothrow) ColorVertex[2 * (size_t)n + 2];
    if (cap == nullptr || band == nullptr) {
        delete[] cap;
        delete[] band;
        return;
    }

    // +z cap: the ring at latitude pi/2 - p, longitude stepped upward.
    {
        float theta = (float)(kHalfPi - p);
        float r = cosSingle(theta) * radius;
        float h = sinSingle(theta) * radius;
        cap[0] = {0.0f, 0.0f, radius, c};
        float phi = 0.0f;
        for (int i = 1; i <= n + 1; i++) {
            cap[i] = ringVertex(phi, r, h, (i % 2 == 0) ? c : d);
            phi = phi + delta;
        }
        D3DPERF_BeginEvent(color1, L"+z cap");
        submitVertices(cap, capCount, D3DPT_TRIANGLEFAN, (UINT)half, D3DCULL_CW);
        D3DPERF_EndEvent();
    }

    // -z cap: the ring at latitude p - pi/2, filled from the last record
    // down with the longitude stepped downward, so that the fan runs in the
    // order of increasing longitude like the +z cap's.
    {
        float theta = (float)(p - kHalfPi);
        float r = cosSingle(theta) * radius;
        float h = sinSingle(theta) * radius;
        cap[0] = {0.0f, 0.0f, -radius, c};
        float phi = 0.0f;
        for (int i = n + 1; i >= 1; i--) {
            cap[i] = ringVertex(phi, r, h, (i % 2 == 0) ? c : d);
            phi = phi - delta;
        }
        D3DPERF_BeginEvent(color1, L"-z cap");
        submitVertices(cap, capCount, D3DPT_TRIANGLEFAN, (UINT)half, D3DCULL_CW);
        D3DPERF_EndEvent();
    }

    // Bands from +z downward, while the lower latitude is above -pi/2. A band
    // buffer holds 2 * half + 2 records; with an odd segment count a strip of
    // n triangles would read one record past it, so the strip draws only
    // the triangles its records hold.
    const UINT bandTriangles = (UINT)(bandCount - 2) < (UINT)n ? (UINT)(bandCount - 2) : (UINT)n;
    float lower = (float)(kHalfPi - 2.0 * (double)p);
    int bandNumber = 1;
    while ((double)lower > -kHalfPi) {
        float upper = lower + p;
        float rUpper = cosSingle(upper) * radius;
        float hUpper = sinSingle(upper) * radius;
        float rLower = cosSingle(lower) * radius;
        float hLower = sinSingle(lower) * radius;
        float phi = 0.0f;
        for (int j = 0; j <= half; j++) {
            D3DCOLOR color = (j % 2 == 0) ? d : c;
            band[2 * j] = ringVertex(phi, rUpper, hUpper, color);
            band[2 * j + 1] = ringVertex(phi, rLower, hLower, color);
            phi = phi + delta;
        }
        wchar_t name[16];
        bandName(bandNumber++, name);
        D3DPERF_BeginEvent(color1, name);
        submitVertices(band, bandCount, D3DPT_TRIANGLESTRIP, bandTriangles, D3DCULL_NONE);
        D3DPERF_EndEvent();
        std::swap(c, d);
        float next = lower - p;
        if (next == lower) {
            break; // p is below the precision of L: the stepping would never end
        }
        lower = next;
    }

    delete[] cap;
    delete[] band;
}
