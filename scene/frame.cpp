/*
 * Draws one frame under a camera aimed at the origin, presents it, and only then steps the rotor
 * angle from which the next frame's world matrices are built.
 */
#include "scene/scene.h"

#include "gfx/device.h"
#include "gfx/vertex.h"

float cameraX = 0.0f;
float cameraY = 0.0f;
float cameraZ = 0.0f;
float angle = 0.0f;
D3DXMATRIX matWorld;

void drawScene() {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetFVF(COLOR_VERTEX_FVF);

    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXVECTOR3 target(0.0f, 0.0f, 0.0f);
    // The target stays at the origin, so changing the offsets also turns the view instead of just
    // sliding it.
    D3DXVECTOR3 eye(cameraX + 0.0f, cameraY + 20.0f, cameraZ - 30.0f);
    D3DXMATRIX matView;
    D3DXMatrixLookAtLH(&matView, &eye, &target, &up);
    device->SetTransform(D3DTS_VIEW, &matView);

    drawAnemometer();

    device->EndScene();
}

void presentFrame() {
    // A frame the lost device could not show is drawn again once it is back:
    // the rotor waits.
    if (!presentBackBuffer()) {
        return;
    }

    angle = angle + 1.0f;
    // The exact comparison relies on whole degrees, which a float holds exactly: 359 + 1 gives 360
    // and wraps to 0, while a fractional angle such as 359.5 would step past it.
    if (angle == 360.0f) {
        angle = 0.0f;
    }
}

void drawFrame() {
    if (!deviceReady()) {
        return;
    }
    drawScene();
    presentFrame();
}
