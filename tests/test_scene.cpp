// The anemometer on screen: where the assembly places each solid, the order
// of its draws, and what the keyboard controls change.

#include "support.h"

#include <cmath>
#include <string>

using testsupport::callsNamed;
using testsupport::draws;
using testsupport::renderFramePixels;

namespace {

struct Point {
    double x, y, z;
};

Point transform(const D3DMATRIX& m, Point p) {
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41,
            p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

// The rotation about the world's y axis by theta.
Point turn(double theta, Point p) {
    return {p.x * std::cos(theta) + p.z * std::sin(theta), p.y,
            -p.x * std::sin(theta) + p.z * std::cos(theta)};
}

// Where a point of each solid's local frame belongs, from the model's layout:
// the mast stands on (0, -5, 0); the hub turns about y and sits at y = 6; arm
// k lies level along the turned -x axis from 1.5 to 9.5; cup k sits at the
// arm's end with its open face across the direction of travel.
Point expectedPlace(int solid, Point p, double rotor) {
    const double third = 2.0 * M_PI / 3.0;
    if (solid == 0) {
        return {p.x, p.y - 5, p.z};
    }
    if (solid == 1) {
        return turn(rotor, {p.x, p.y + 6, p.z});
    }
    if (solid <= 4) {
        return turn(rotor + (solid - 2) * third, {-(p.y + 1.5), p.x + 8, p.z});
    }
    return turn(rotor + (solid - 5) * third, {p.x - 11.5, 8 - p.z, p.y - 0.5});
}

// A few points of each solid's local frame: its ends, its rim, its axis.
std::vector<Point> localPoints(int solid) {
    if (solid == 0) {
        return {{0, 0, 0}, {0, 15, 0}, {3.5, 0, 0}, {0, 0, -3.5}};
    }
    if (solid == 1) {
        return {{0, 0, 0}, {0, 4, 0}, {1.8, 0, 0}, {0, 4, 1.8}};
    }
    if (solid <= 4) {
        return {{0, 0, 0}, {0, 8, 0}, {0.5, 0, 0}, {0, 8, -0.5}};
    }
    return {{0, 0, 0}, {0, 0, 2}, {0, 0, -2}, {0, 2, 0}, {2, 0, 0}};
}

class SceneTest : public testsupport::ProgramFixture {
  protected:
    std::vector<D3DMATRIX> worldMatrices() {
        std::vector<D3DMATRIX> worlds;
        for (const auto& call : callsNamed("SetTransform")) {
            if (call.args.at(0) == (double)D3DTS_WORLD) {
                worlds.push_back(call.matrix);
            }
        }
        return worlds;
    }
};

TEST_F(SceneTest, EachSolidIsPlacedWhereTheModelPutsIt) {
    for (float degrees : {0.0f, 90.0f, 37.0f, 271.0f}) {
        SCOPED_TRACE("angle " + std::to_string(degrees));
        angle = degrees;
        drawFrame();
        auto worlds = worldMatrices();
        ASSERT_EQ(worlds.size(), 8u);
        // The matrices the D3DX cross-check and the soak read are the frame's,
        // bit for bit.
        D3DXMATRIX base;
        D3DXMATRIX published[kAnemometerSolids];
        anemometerWorlds(degrees, &base, published);
        double rotor = degrees * M_PI / 180.0;
        for (int solid = 0; solid < 8; solid++) {
            EXPECT_EQ(std::memcmp(&worlds[solid], &published[solid], sizeof(D3DMATRIX)), 0)
                << "solid " << solid;
            for (Point p : localPoints(solid)) {
                Point got = transform(worlds[solid], p);
                Point want = expectedPlace(solid, p, rotor);
                EXPECT_NEAR(got.x, want.x, 1e-3) << "solid " << solid;
                EXPECT_NEAR(got.y, want.y, 1e-3) << "solid " << solid;
                EXPECT_NEAR(got.z, want.z, 1e-3) << "solid " << solid;
            }
        }
    }
}

TEST_F(SceneTest, WorkedPlacementsAtZeroAndNinetyDegrees) {
    struct Placement {
        float degrees;
        int solid;
        Point local;
        Point world;
    };
    const Placement table[] = {
        {0, 0, {0, 15, 0}, {0, 10, 0}},  // the mast's apex
        {0, 1, {0, 4, 0}, {0, 10, 0}},   // the hub's top, level with it
        {0, 2, {0, 0, 0}, {-1.5, 8, 0}}, // first arm along -x
        {0, 2, {0, 8, 0}, {-9.5, 8, 0}},
        {0, 3, {0, 0, 0}, {0.750, 8, 1.299}}, // second arm
        {0, 3, {0, 8, 0}, {4.750, 8, 8.227}},
        {0, 4, {0, 8, 0}, {4.750, 8, -8.227}}, // third arm
        {0, 5, {0, 0, 0}, {-11.5, 8, -0.5}},   // first cup's centre
        {0, 5, {0, 0, 2}, {-11.5, 6, -0.5}},   // its +z pole at the rim's bottom
        {0, 5, {0, 2, 0}, {-11.5, 8, 1.5}},    // the back of the dome
        {0, 6, {0, 0, 0}, {5.317, 8, 10.209}}, // second cup
        {0, 7, {0, 0, 0}, {6.183, 8, -9.709}}, // third cup
        {90, 2, {0, 0, 0}, {0, 8, 1.5}},       // first arm along +z
        {90, 2, {0, 8, 0}, {0, 8, 9.5}},
        {90, 5, {0, 0, 0}, {-0.5, 8, 11.5}}, // first cup's centre
        {90, 5, {0, 2, 0}, {1.5, 8, 11.5}},  // dome toward +x: open toward -x
    };
    for (const Placement& p : table) {
        SCOPED_TRACE("angle " + std::to_string(p.degrees) + " solid " + std::to_string(p.solid));
        angle = p.degrees;
        drawFrame();
        Point got = transform(worldMatrices().at(p.solid), p.local);
        EXPECT_NEAR(got.x, p.world.x, 1e-3);
        EXPECT_NEAR(got.y, p.world.y, 1e-3);
        EXPECT_NEAR(got.z, p.world.z, 1e-3);
    }
}

TEST_F(SceneTest, ArmsAndCupsAreCongruent) {
    angle = 33.0f;
    drawFrame();
    auto worlds = worldMatrices();
    ASSERT_EQ(worlds.size(), 8u);
    for (int first : {2, 5}) {
        auto points = localPoints(first);
        for (int k = 1; k < 3; k++) {
            for (size_t i = 0; i < points.size(); i++) {
                for (size_t j = i + 1; j < points.size(); j++) {
                    auto distance = [&](int solid) {
                        Point a = transform(worlds[solid], points[i]);
                        Point b = transform(worlds[solid], points[j]);
                        return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
                    };
                    EXPECT_NEAR(distance(first + k), distance(first), 1e-4);
                }
            }
        }
    }
}

TEST_F(SceneTest, SeventyFourDrawsAFrameInTheModelsOrder) {
    drawFrame();
    // Between world transforms: mast 2 pieces, hub 3, each arm 3, each cup 20.
    const int piecesPerSolid[] = {2, 3, 3, 3, 3, 20, 20, 20};
    std::vector<int> counted;
    for (const auto& call : standin::recordedCalls(device)) {
        if (call.name == "SetTransform" && call.args.at(0) == (double)D3DTS_WORLD) {
            counted.push_back(0);
        } else if (call.isDraw) {
            ASSERT_FALSE(counted.empty()) << "a draw before the first world transform";
            counted.back()++;
        }
    }
    EXPECT_EQ(counted, std::vector<int>(std::begin(piecesPerSolid), std::end(piecesPerSolid)));
    auto all = draws();
    ASSERT_EQ(all.size(), 74u);
    // The first pieces of the mast, the hub and an arm, and a cup's band.
    EXPECT_EQ(all[0].draw.primitiveCount, 16u);
    EXPECT_EQ(all[2].draw.primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(all[2].draw.primitiveCount, 64u);
    EXPECT_EQ(all[5].draw.primitiveCount, 20u);
    EXPECT_EQ(all[14].draw.primitiveType, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(all[14].draw.primitiveCount, 10u);
    for (const auto& d : all) {
        EXPECT_EQ(d.result, D3D_OK);
    }
}

TEST_F(SceneTest, TheBaseWorldMatrixDoesNotAccumulate) {
    standin::setRecording(device, false);
    for (int i = 0; i < 1000; i++) {
        drawFrame();
    }
    D3DXMATRIX expected;
    D3DXMatrixTranslation(&expected, 0.0f, -5.0f, 0.0f);
    EXPECT_EQ(std::memcmp(&matWorld, &expected, sizeof(D3DMATRIX)), 0);
    standin::setRecording(device, true);
    drawFrame();
    EXPECT_EQ(std::memcmp(&worldMatrices().at(0), &expected, sizeof(D3DMATRIX)), 0);
}

// ---- Keys ----

struct KeyCase {
    const char* name;
    WPARAM key;
    float dx, dy, dz;
    D3DRENDERSTATETYPE state; // (D3DRENDERSTATETYPE)0: no state
    DWORD value;
};

const D3DRENDERSTATETYPE kNoState = (D3DRENDERSTATETYPE)0;

const KeyCase kKeyCases[] = {
    {"Page Up", VK_PRIOR, 0, 0, 1, kNoState, 0},
    {"Page Down", VK_NEXT, 0, 0, -1, kNoState, 0},
    {"Left", VK_LEFT, -1, 0, 0, kNoState, 0},
    {"Up", VK_UP, 0, 1, 0, kNoState, 0},
    {"Right", VK_RIGHT, 1, 0, 0, kNoState, 0},
    {"Down", VK_DOWN, 0, -1, 0, kNoState, 0},
    {"F1", VK_F1, 0, 0, 0, D3DRS_FILLMODE, D3DFILL_SOLID},
    {"F2", VK_F2, 0, 0, 0, D3DRS_FILLMODE, D3DFILL_WIREFRAME},
    {"F3", VK_F3, 0, 0, 0, D3DRS_CULLMODE, D3DCULL_CW},
    {"F4", VK_F4, 0, 0, 0, D3DRS_SHADEMODE, D3DSHADE_FLAT},
    {"F5", VK_F5, 0, 0, 0, D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {"F6", VK_F6, 0, 0, 0, D3DRS_ZENABLE, D3DZB_TRUE},
    {"F7", VK_F7, 0, 0, 0, D3DRS_ZENABLE, D3DZB_FALSE},
    {"Home", VK_HOME, 0, 0, 0, kNoState, 0},
    {"F8", VK_F8, 0, 0, 0, kNoState, 0},
};

TEST_F(SceneTest, EachKeySetsOneValueAndGoesOnToTheDefaultHandling) {
    const D3DRENDERSTATETYPE states[] = {D3DRS_FILLMODE, D3DRS_CULLMODE, D3DRS_SHADEMODE,
                                         D3DRS_ZENABLE};
    for (const KeyCase& k : kKeyCases) {
        SCOPED_TRACE(k.name);
        for (LPARAM lParam : {(LPARAM)1, (LPARAM)5}) { // a repeat count above 1 moves once
            cameraX = cameraY = cameraZ = 0.0f;
            // Start from a state the key would change.
            device->SetRenderState(D3DRS_FILLMODE,
                                   D3DFILL_WIREFRAME + (k.value == D3DFILL_WIREFRAME));
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            device->SetRenderState(D3DRS_SHADEMODE, k.value == D3DSHADE_GOURAUD ? 1 : 2);
            device->SetRenderState(D3DRS_ZENABLE, k.value == D3DZB_TRUE ? 0 : 1);
            DWORD before[4];
            for (int i = 0; i < 4; i++) {
                device->GetRenderState(states[i], &before[i]);
            }
            LRESULT expected = DefWindowProcW(window, WM_KEYDOWN, k.key, lParam);
            EXPECT_EQ(mainWindowProc(window, WM_KEYDOWN, k.key, lParam), expected);
            EXPECT_EQ(cameraX, k.dx);
            EXPECT_EQ(cameraY, k.dy);
            EXPECT_EQ(cameraZ, k.dz);
            for (int i = 0; i < 4; i++) {
                DWORD now = 0;
                device->GetRenderState(states[i], &now);
                EXPECT_EQ(now, states[i] == k.state ? k.value : before[i]) << "state " << states[i];
            }
        }
    }
}

TEST_F(SceneTest, CameraStepsAreExactAndUnbounded) {
    for (int i = 0; i < 10; i++) {
        mainWindowProc(window, WM_KEYDOWN, VK_PRIOR, 1);
    }
    drawFrame();
    auto views = callsNamed("SetTransform");
    ASSERT_FALSE(views.empty());
    // Ten Page Up: the eye at (0, 20, -20), 20 from the origin along the view.
    EXPECT_NEAR(views[0].matrix._43, std::hypot(20.0, 20.0), 1e-4);
    EXPECT_EQ(cameraZ, 10.0f);

    for (int i = 0; i < 1000; i++) {
        mainWindowProc(window, WM_KEYDOWN, VK_LEFT, 1);
    }
    for (int i = 0; i < 1000; i++) {
        mainWindowProc(window, WM_KEYDOWN, VK_RIGHT, 1);
    }
    EXPECT_EQ(cameraX, 0.0f) << "Left then Right returns the eye exactly";
}

TEST_F(SceneTest, WhatTheRenderStateKeysDoToThePicture) {
    auto frameAfter = [&](std::initializer_list<WPARAM> keys) {
        angle = 0.0f;
        for (WPARAM key : keys) {
            mainWindowProc(window, WM_KEYDOWN, key, 1);
        }
        return renderFramePixels();
    };
    const auto plain = frameAfter({});
    ASSERT_EQ(plain.size(), 800u * 600u);
    size_t lit = 0;
    for (uint32_t p : plain) {
        lit += (p & 0xFFFFFF) != 0;
    }
    EXPECT_GT(lit, 20000u) << "the model covers part of the picture";

    struct Effect {
        const char* keys;
        std::initializer_list<WPARAM> presses;
        bool changes;
    };
    const Effect effects[] = {
        {"F3 (cull mode, replaced by every piece)", {VK_F3}, false},
        {"F7 (depth test off: every depth is 1.0)", {VK_F7}, false},
        {"F6 (depth test on)", {VK_F6}, false},
        {"F2 then F1", {VK_F2, VK_F1}, false},
        {"F5 then F4", {VK_F5, VK_F4}, false},
        {"F2 (wireframe)", {VK_F2}, true},
        {"F5 (Gouraud)", {VK_F5}, true},
    };
    for (const Effect& e : effects) {
        SCOPED_TRACE(e.keys);
        auto picture = frameAfter(e.presses);
        EXPECT_EQ(picture == plain, !e.changes);
        // Back to the start-up states for the next case.
        for (WPARAM key : {VK_F1, VK_F4, VK_F6}) {
            mainWindowProc(window, WM_KEYDOWN, key, 1);
        }
    }
}

} // namespace
