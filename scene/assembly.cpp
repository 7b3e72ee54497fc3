#include "scene/scene.h"

#include "gfx/device.h"
#include "mesh/mesh.h"

namespace {

// pi/2 and 2pi/3 in single precision.
const float kQuarterTurn = 1.5707964f;
const float kThirdTurn = 2.0943952f;

const D3DCOLOR kRed = 0xFF0000;
const D3DCOLOR kWhite = 0xFFFFFF;

// The solids' names for tools that show the frame's draws (D3DPERF events;
// nothing changes on the screen).
const wchar_t* const kArmNames[] = {L"arm 1", L"arm 2", L"arm 3"};
const wchar_t* const kCupNames[] = {L"cup 1", L"cup 2", L"cup 3"};

} // namespace

void anemometerWorlds(float degrees, D3DXMATRIX* base, D3DXMATRIX worlds[kAnemometerSolids]) {
    // Mast: stands still on the base translation.
    D3DXMATRIX m;
    D3DXMatrixIdentity(base);
    D3DXMatrixTranslation(&m, 0.0f, -5.0f, 0.0f);
    *base = *base * m;
    worlds[0] = *base;

    // Hub: turned by the rotor angle, then lifted from the world origin.
    D3DXMATRIX trans;
    D3DXMATRIX rotacija;
    D3DXMatrixTranslation(&trans, 0.0f, 6.0f, 0.0f);
    D3DXMatrixRotationY(&rotacija, degrees * kRadiansPerDegree);
    trans = rotacija * trans;
    worlds[1] = trans;

    // Arms: laid level by a quarter turn about z, then one third of a turn
    // apart about y.
    D3DXMATRIX s;
    D3DXMATRIX r;
    D3DXMATRIX t;
    D3DXMATRIX g;
    D3DXMatrixIdentity(&trans);
    trans = *base * trans;
    D3DXMatrixTranslation(&s, 0.0f, -4.0f, 0.0f);
    D3DXMatrixRotationZ(&r, kQuarterTurn);
    D3DXMatrixTranslation(&t, 12.0f, 6.5f, 0.0f);
    D3DXMatrixRotationY(&rotacija, degrees * kRadiansPerDegree);
    trans = trans * (((t * r) * s) * rotacija);
    worlds[2] = trans;
    D3DXMatrixRotationY(&g, kThirdTurn);
    worlds[3] = trans * g;
    worlds[4] = (trans * g) * g;

    // Cups: turned open side down a quarter turn about x, moved to the arm
    // ends, then one third of a turn apart about y.
    D3DXMatrixIdentity(&trans);
    trans = *base * trans;
    D3DXMatrixRotationX(&r, kQuarterTurn);
    D3DXMatrixTranslation(&t, -11.5f, 13.0f, -0.5f);
    D3DXMatrixRotationY(&rotacija, degrees * kRadiansPerDegree);
    worlds[5] = ((r * trans) * t) * rotacija;
    worlds[6] = (((r * trans) * t) * rotacija) * g;
    worlds[7] = ((((r * trans) * t) * rotacija) * g) * g;
}

void drawAnemometer() {
    D3DXMATRIX worlds[kAnemometerSolids];
    anemometerWorlds(angle, &matWorld, worlds);

    D3DPERF_BeginEvent(kRed, L"mast");
    device->SetTransform(D3DTS_WORLD, &worlds[0]);
    drawCone(3.5f, 15.0f, 16, kRed, kWhite);
    D3DPERF_EndEvent();
    D3DPERF_BeginEvent(kRed, L"hub");
    device->SetTransform(D3DTS_WORLD, &worlds[1]);
    drawCylinder(1.8f, 4.0f, 32, kRed, kWhite);
    D3DPERF_EndEvent();
    for (int arm = 2; arm <= 4; arm++) {
        D3DPERF_BeginEvent(kWhite, kArmNames[arm - 2]);
        device->SetTransform(D3DTS_WORLD, &worlds[arm]);
        drawCylinder(0.5f, 8.0f, 10, kWhite, kRed);
        D3DPERF_EndEvent();
    }
    for (int cup = 5; cup <= 7; cup++) {
        D3DPERF_BeginEvent(kWhite, kCupNames[cup - 5]);
        device->SetTransform(D3DTS_WORLD, &worlds[cup]);
        drawCup(2.0f, 20, 20, kWhite, kRed);
        D3DPERF_EndEvent();
    }
}
