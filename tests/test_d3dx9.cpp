// The D3DX 9 matrix functions of the stand-in, checked against numbers worked
// out independently: by hand, or in double precision here from the same
// single-precision inputs.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Distance in units in the last place between two finite floats, with 0 and
// -0 counted as the same point.
int64_t ulpDistance(float a, float b) {
    auto ordered = [](float value) {
        int32_t bits = (int32_t)bitsOf(value);
        return bits < 0 ? (int64_t)INT32_MIN - bits : (int64_t)bits;
    };
    int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// The element at row i, column j of a 4 x 4 matrix held in doubles.
struct Reference {
    double m[4][4];
};

// The product in double precision, with the sum of the magnitudes of each
// element's terms: the bound of a four-term single-precision sum's error
// scales with it.
void productReference(const D3DXMATRIX& a, const D3DXMATRIX& b, Reference* product,
                      Reference* magnitude) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            double sum = 0.0;
            double size = 0.0;
            for (int k = 0; k < 4; k++) {
                sum += (double)a.m[i][k] * (double)b.m[k][j];
                size += std::fabs((double)a.m[i][k] * (double)b.m[k][j]);
            }
            product->m[i][j] = sum;
            magnitude->m[i][j] = size;
        }
    }
}

// A four-term dot product in single precision, each operation rounded once,
// lies within 4 units of roundoff (2^-24) of the magnitudes of its terms.
void expectProductClose(const D3DXMATRIX& actual, const D3DXMATRIX& a, const D3DXMATRIX& b,
                        const std::string& label) {
    Reference exact;
    Reference magnitude;
    productReference(a, b, &exact, &magnitude);
    const double bound = 4.0 * std::ldexp(1.0, -24);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            EXPECT_LE(std::fabs((double)actual.m[i][j] - exact.m[i][j]), bound * magnitude.m[i][j])
                << label << " [" << i << "][" << j << "] = " << actual.m[i][j]
                << ", double-precision product " << exact.m[i][j];
        }
    }
}

// Row vector times matrix, in double precision.
void transformPoint(const D3DXMATRIX& m, const double (&v)[4], double (&out)[4]) {
    for (int j = 0; j < 4; j++) {
        out[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + v[3] * m.m[3][j];
    }
}

bool allFinite(const D3DXMATRIX& m) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            if (!std::isfinite(m.m[i][j])) {
                return false;
            }
        }
    }
    return true;
}

// The matrices the program builds for one frame at rotor angle 37 degrees.
struct ProgramMatrices {
    D3DXMATRIX base, rotor, arm, levelZ, third, cupTurn, cupMove;
    ProgramMatrices() {
        D3DXMatrixTranslation(&base, 0.0f, -5.0f, 0.0f);
        D3DXMatrixRotationY(&rotor, 37.0f * 0.017453292f);
        D3DXMatrixTranslation(&arm, 12.0f, 6.5f, 0.0f);
        D3DXMatrixRotationZ(&levelZ, 1.5707964f);
        D3DXMatrixRotationY(&third, 2.0943952f);
        D3DXMatrixRotationX(&cupTurn, 1.5707964f);
        D3DXMatrixTranslation(&cupMove, -11.5f, 13.0f, -0.5f);
    }
};

// ---------------------------------------------------------------- projection

TEST(D3DXMatrixPerspectiveFovLH, ProgramProjectionFor800x600) {
    D3DXMATRIX p;
    float aspect = (float)(800.0 / 600.0);
    ASSERT_EQ(&p, D3DXMatrixPerspectiveFovLH(&p, 0.7853982f, aspect, 0.0f, 100.0f));

    EXPECT_EQ(1.81066012f, p._11);
    EXPECT_EQ(2.41421342f, p._22);
    EXPECT_EQ(1.0f, p._33);
    EXPECT_EQ(1.0f, p._34);
    EXPECT_EQ(0.0f, p._43);
    EXPECT_TRUE(std::signbit(p._43)) << "-zn * zf / (zf - zn) with zn = 0 is -0";
    // Everything else is +0.
    const int nonZero[][2] = {{0, 0}, {1, 1}, {2, 2}, {2, 3}, {3, 2}};
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            bool listed = false;
            for (const auto& cell : nonZero) {
                listed = listed || (cell[0] == i && cell[1] == j);
            }
            if (!listed) {
                EXPECT_EQ(0u, bitsOf(p.m[i][j])) << "[" << i << "][" << j << "]";
            }
        }
    }
}

TEST(D3DXMatrixPerspectiveFovLH, MatchesDoublePrecisionForOtherShapes) {
    struct Case {
        float fovY, aspect, zn, zf;
    } cases[] = {
        {0.7853982f, (float)(784.0 / 561.0), 0.0f, 100.0f},
        {1.0471976f, 1.0f, 1.0f, 1000.0f},
        {0.5f, 0.5f, 0.25f, 4.0f},
    };
    for (const Case& c : cases) {
        D3DXMATRIX p;
        D3DXMatrixPerspectiveFovLH(&p, c.fovY, c.aspect, c.zn, c.zf);
        double yScale = 1.0 / std::tan((double)c.fovY / 2.0);
        double depth = (double)c.zf - (double)c.zn;
        std::string label = "fovY " + std::to_string(c.fovY) + " aspect " +
                            std::to_string(c.aspect) + " zn " + std::to_string(c.zn);
        EXPECT_LE(ulpDistance(p._22, (float)yScale), 2) << label;
        EXPECT_LE(ulpDistance(p._11, (float)(yScale / c.aspect)), 3) << label;
        EXPECT_LE(ulpDistance(p._33, (float)(c.zf / depth)), 2) << label;
        EXPECT_LE(ulpDistance(p._43, (float)(-(double)c.zn * c.zf / depth)), 3) << label;
        EXPECT_EQ(1.0f, p._34) << label;
        EXPECT_EQ(0.0f, p._44) << label;

        // A point on the near plane maps to depth 0, one on the far plane
        // to depth 1 (z / w).
        double nearPoint[4] = {0, 0, c.zn, 1};
        double farPoint[4] = {0, 0, c.zf, 1};
        double out[4];
        transformPoint(p, nearPoint, out);
        EXPECT_NEAR(0.0, out[2] / (c.zn == 0.0f ? 1.0 : out[3]), 1e-6) << label;
        transformPoint(p, farPoint, out);
        EXPECT_NEAR(1.0, out[2] / out[3], 1e-6) << label;
    }
}

// A window with no height gives an infinite or NaN aspect: the projection is
// whatever the formulas make of it, with no trap.
TEST(D3DXMatrixPerspectiveFovLH, DegenerateAspectAndDepthRange) {
    volatile double zero = 0.0;
    D3DXMATRIX p;

    D3DXMatrixPerspectiveFovLH(&p, 0.7853982f, (float)(1.0 / zero), 0.0f, 100.0f);
    EXPECT_EQ(0u, bitsOf(p._11)) << "yScale / +inf is +0";
    EXPECT_EQ(2.41421342f, p._22);

    D3DXMatrixPerspectiveFovLH(&p, 0.7853982f, (float)(0.0 / zero), 0.0f, 100.0f);
    EXPECT_TRUE(std::isnan(p._11));
    EXPECT_EQ(2.41421342f, p._22);

    // Near plane on the far plane: z / 0.
    D3DXMatrixPerspectiveFovLH(&p, 0.7853982f, 1.0f, 5.0f, 5.0f);
    EXPECT_TRUE(std::isinf(p._33));
    EXPECT_TRUE(std::isinf(p._43));
    EXPECT_TRUE(std::signbit(p._43));
}

// ------------------------------------------------------------------ rotation

// Each rotation's element (row, column) as cos, sin, -sin, 0 or 1.
enum Cell { O, I, C, S, N };

struct RotationCase {
    const char* name;
    D3DXMATRIX* (*function)(D3DXMATRIX*, float);
    Cell layout[4][4];
};

const RotationCase kRotations[] = {
    {"RotationX", D3DXMatrixRotationX, {{I, O, O, O}, {O, C, S, O}, {O, N, C, O}, {O, O, O, I}}},
    {"RotationY", D3DXMatrixRotationY, {{C, O, N, O}, {O, I, O, O}, {S, O, C, O}, {O, O, O, I}}},
    {"RotationZ", D3DXMatrixRotationZ, {{C, S, O, O}, {N, C, O, O}, {O, O, I, O}, {O, O, O, I}}},
};

TEST(D3DXMatrixRotation, LayoutAndValuesAgainstDoublePrecision) {
    const float angles[] = {1.5707964f, 2.0943952f, 0.017453292f, 0.0f, -0.6f};
    for (const RotationCase& rotation : kRotations) {
        for (float angle : angles) {
            D3DXMATRIX r;
            ASSERT_EQ(&r, rotation.function(&r, angle));
            const float c = (float)std::cos((double)angle);
            const float s = (float)std::sin((double)angle);
            for (int i = 0; i < 4; i++) {
                for (int j = 0; j < 4; j++) {
                    std::string label = std::string(rotation.name) + "(" + std::to_string(angle) +
                                        ") [" + std::to_string(i) + "][" + std::to_string(j) +
                                        "] = " + std::to_string(r.m[i][j]);
                    switch (rotation.layout[i][j]) {
                    case O:
                        EXPECT_EQ(0.0f, r.m[i][j]) << label;
                        break;
                    case I:
                        EXPECT_EQ(1.0f, r.m[i][j]) << label;
                        break;
                    case C:
                        EXPECT_LE(ulpDistance(r.m[i][j], c), 1) << label;
                        break;
                    case S:
                        EXPECT_LE(ulpDistance(r.m[i][j], s), 1) << label;
                        break;
                    case N:
                        EXPECT_LE(ulpDistance(r.m[i][j], -s), 1) << label;
                        break;
                    }
                }
            }
        }
    }
}

// Worked by hand: a quarter turn takes each axis to the next one round
// (x to y about z, y to z about x, z to x about y); a third of a turn
// about y takes +x to (-1/2, 0, -sqrt(3)/2).
TEST(D3DXMatrixRotation, TurnsAxesTheLeftHandedWay) {
    struct Case {
        D3DXMATRIX* (*function)(D3DXMATRIX*, float);
        float angle;
        double from[4];
        double to[4];
    } cases[] = {
        {D3DXMatrixRotationZ, 1.5707964f, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {D3DXMatrixRotationX, 1.5707964f, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {D3DXMatrixRotationY, 1.5707964f, {0, 0, 1, 1}, {1, 0, 0, 1}},
        {D3DXMatrixRotationY, 1.5707964f, {1, 0, 0, 1}, {0, 0, -1, 1}},
        {D3DXMatrixRotationY, 2.0943952f, {1, 0, 0, 1}, {-0.5, 0, -0.8660254037844386, 1}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX r;
        c.function(&r, c.angle);
        double out[4];
        transformPoint(r, c.from, out);
        for (int k = 0; k < 4; k++) {
            EXPECT_NEAR(c.to[k], out[k], 2e-7) << "angle " << c.angle << " component " << k;
        }
    }
}

// --------------------------------------------------------------------- view

// LookAtLH from the program's default eye (0, 20, -30) toward the origin with
// +y up, by hand: z = (0, -2, 3) / sqrt(13), x = (1, 0, 0),
// y = (0, 3, 2) / sqrt(13), and the eye at distance sqrt(1300) on +z.
TEST(D3DXMatrixLookAtLH, ProgramDefaultView) {
    D3DXVECTOR3 eye(0.0f, 20.0f, -30.0f);
    D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX v;
    ASSERT_EQ(&v, D3DXMatrixLookAtLH(&v, &eye, &at, &up));

    const double r13 = std::sqrt(13.0);
    const double expected[4][4] = {
        {1, 0, 0, 0},
        {0, 3 / r13, -2 / r13, 0},
        {0, 2 / r13, 3 / r13, 0},
        {0, 0, std::sqrt(1300.0), 1},
    };
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            if (expected[i][j] == 0.0) {
                // Sums that cancel: the terms are at most 30 in size.
                EXPECT_NEAR(0.0, v.m[i][j], 30 * 4 * std::ldexp(1.0, -24))
                    << "[" << i << "][" << j << "]";
            } else {
                EXPECT_LE(ulpDistance(v.m[i][j], (float)expected[i][j]), 3)
                    << "[" << i << "][" << j << "] = " << v.m[i][j] << ", by hand "
                    << expected[i][j];
            }
        }
    }

    // The eye goes to the origin of view space, the target to +z.
    double eyePoint[4] = {0, 20, -30, 1};
    double out[4];
    transformPoint(v, eyePoint, out);
    EXPECT_NEAR(0.0, out[0], 1e-5);
    EXPECT_NEAR(0.0, out[1], 1e-5);
    EXPECT_NEAR(0.0, out[2], 1e-5);
}

// Other eyes the keyboard reaches: the axes form an orthonormal, left-handed
// frame, the target lies straight ahead at the eye's distance, and up stays
// up.
TEST(D3DXMatrixLookAtLH, OrthonormalFrameTowardTheTarget) {
    const float eyes[][3] = {{0, 20, -20}, {-15, 25, -30}, {7, -3, 40}, {0, 20, 5}};
    for (const auto& e : eyes) {
        D3DXVECTOR3 eye(e[0], e[1], e[2]);
        D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
        D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        D3DXMATRIX v;
        D3DXMatrixLookAtLH(&v, &eye, &at, &up);
        std::string label = "eye (" + std::to_string(e[0]) + ", " + std::to_string(e[1]) + ", " +
                            std::to_string(e[2]) + ")";

        for (int a = 0; a < 3; a++) {
            for (int b = 0; b < 3; b++) {
                double d = 0;
                for (int k = 0; k < 3; k++) {
                    d += (double)v.m[k][a] * v.m[k][b];
                }
                EXPECT_NEAR(a == b ? 1.0 : 0.0, d, 1e-6) << label << " axes " << a << "," << b;
            }
        }
        // x cross y = z in a left-handed frame as much as a right-handed one.
        double zx = (double)v._21 * v._32 - (double)v._31 * v._22;
        EXPECT_NEAR(v._13, zx, 1e-6) << label;

        double distance =
            std::sqrt((double)e[0] * e[0] + (double)e[1] * e[1] + (double)e[2] * e[2]);
        double target[4] = {0, 0, 0, 1};
        double out[4];
        transformPoint(v, target, out);
        EXPECT_NEAR(0.0, out[0], 1e-5) << label;
        EXPECT_NEAR(0.0, out[1], 1e-5) << label;
        EXPECT_NEAR(distance, out[2], distance * 1e-6) << label;
        EXPECT_GT(v._22, 0.0f) << label << ": world up must not turn upside down";
        EXPECT_EQ(0.0f, v._14);
        EXPECT_EQ(0.0f, v._24);
        EXPECT_EQ(0.0f, v._34);
        EXPECT_EQ(1.0f, v._44);
    }
}

// An eye on the target, or looking straight along up, has no view: the
// axes that cannot be normalized stay zero, as in the DirectX runtime, so
// every point lands on the line of sight and nothing becomes NaN.
TEST(D3DXMatrixLookAtLH, DegenerateViewsHaveZeroAxes) {
    struct Case {
        float eye[3];
        bool hasZAxis;
    };
    const Case cases[] = {{{0, 0, 0}, false}, {{0, 20, 0}, true}, {{0, -7, 0}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("eye (" + std::to_string(c.eye[1]) + ")");
        D3DXVECTOR3 eye(c.eye[0], c.eye[1], c.eye[2]);
        D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
        D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        D3DXMATRIX v;
        EXPECT_EQ(&v, D3DXMatrixLookAtLH(&v, &eye, &at, &up));
        EXPECT_TRUE(allFinite(v));
        for (int row = 0; row < 3; row++) {
            EXPECT_EQ(v.m[row][0], 0.0f) << "x axis, row " << row;
            EXPECT_EQ(v.m[row][1], 0.0f) << "y axis, row " << row;
        }
        float zLength = std::sqrt(v._13 * v._13 + v._23 * v._23 + v._33 * v._33);
        EXPECT_EQ(zLength, c.hasZAxis ? 1.0f : 0.0f);
        EXPECT_EQ(v._44, 1.0f);
    }
}

// Bits the DirectX runtime's d3dx9_43 gives (read from it under Wine by
// tests/tools/d3dx_probe), where the rounding order decides the result: the views'
// y axis (and the -dot terms that nearly cancel with it), the tangent of the
// half field of view and the sine of rotor angle 13 degrees.
TEST(D3DXMatrix, RoundsAsTheRuntimeDoes) {
    struct Case {
        const char* label;
        D3DXMATRIX matrix;
        uint32_t runtime[16];
    };
    D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXVECTOR3 defaultEye(0.0f, 20.0f, -30.0f);
    D3DXVECTOR3 movedEye(-15.0f, 25.0f, -30.0f);
    Case cases[4] = {};
    cases[0].label = "LookAtLH eye 0,20,-30";
    D3DXMatrixLookAtLH(&cases[0].matrix, &defaultEye, &at, &up);
    cases[1].label = "LookAtLH eye -15,25,-30";
    D3DXMatrixLookAtLH(&cases[1].matrix, &movedEye, &at, &up);
    cases[2].label = "PerspectiveFovLH fov 1.0471976 aspect 1.5 zn 0.5 zf 250";
    D3DXMatrixPerspectiveFovLH(&cases[2].matrix, 1.0471976f, 1.5f, 0.5f, 250.0f);
    cases[3].label = "RotationY 13 degrees";
    D3DXMatrixRotationY(&cases[3].matrix, 13.0f * 0.017453292f);
    const uint32_t runtime[4][16] = {
        {0x3f800000, 0, 0, 0, 0, 0x3f550141, 0xbf0e00d5, 0, 0x80000000, 0x3f0e00d5, 0x3f550140, 0,
         0x80000000, 0xb6000000, 0x421038d8, 0x3f800000},
        {0x3f64f92f, 0x3e88d678, 0x3eb7964d, 0, 0, 0x3f4d41b2, 0xbf18fd41, 0, 0xbee4f92f,
         0x3f08d678, 0x3f37964d, 0, 0x80000000, 0x36000000, 0x422754fe, 0x3f800000},
        {0x3f93cd3a, 0, 0, 0, 0, 0x3fddb3d8, 0, 0, 0, 0, 0x3f8041ab, 0x3f800000, 0, 0, 0xbf0041ab,
         0},
        {0x3f797051, 0, 0xbe665991, 0, 0, 0x3f800000, 0, 0, 0x3e665991, 0, 0x3f797051, 0, 0, 0, 0,
         0x3f800000},
    };
    for (int c = 0; c < 4; c++) {
        for (int k = 0; k < 16; k++) {
            EXPECT_EQ(runtime[c][k], bitsOf(cases[c].matrix.m[k / 4][k % 4]))
                << cases[c].label << " element " << k << " = " << cases[c].matrix.m[k / 4][k % 4];
        }
    }
}

// ------------------------------------------------------------------ products

TEST(D3DXMatrixMultiply, ProgramProductsAgainstDoublePrecision) {
    ProgramMatrices p;
    D3DXMATRIX armChain = ((p.arm * p.levelZ) * p.base) * p.rotor;
    D3DXMATRIX cupChain = ((p.cupTurn * p.base) * p.cupMove) * p.rotor;
    struct Case {
        const char* label;
        D3DXMATRIX a, b;
    } cases[] = {
        {"rotor * lift", p.rotor, p.arm},         {"arm * levelZ", p.arm, p.levelZ},
        {"arm chain * third", armChain, p.third}, {"cup chain * third", cupChain, p.third},
        {"cupTurn * base", p.cupTurn, p.base},    {"third * third", p.third, p.third},
    };
    for (const Case& c : cases) {
        D3DXMATRIX out;
        ASSERT_EQ(&out, D3DXMatrixMultiply(&out, &c.a, &c.b));
        expectProductClose(out, c.a, c.b, c.label);
        EXPECT_TRUE(out == c.a * c.b) << c.label << ": operator* is the same product";
    }
}

// Three turns of a third of a turn come back to the start within rounding:
// the chain (g * g) * g and g * (g * g) each stay within a few units in the
// last place of the double-precision product, though not of each other.
TEST(D3DXMatrixMultiply, ChainsStayNearTheDoublePrecisionProduct) {
    ProgramMatrices p;
    D3DXMATRIX twice = p.third * p.third;
    D3DXMATRIX left = twice * p.third;
    D3DXMATRIX right = p.third * twice;
    expectProductClose(left, twice, p.third, "(g g) g");
    expectProductClose(right, p.third, twice, "g (g g)");
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            EXPECT_NEAR(identity.m[i][j], left.m[i][j], 1e-6);
            EXPECT_NEAR(identity.m[i][j], right.m[i][j], 1e-6);
        }
    }
}

TEST(D3DXMatrixMultiply, OutputMayBeEitherInput) {
    ProgramMatrices p;
    D3DXMATRIX a = (p.cupTurn * p.cupMove) * p.rotor;
    D3DXMATRIX b = p.third * p.base;
    D3DXMATRIX expected;
    D3DXMatrixMultiply(&expected, &a, &b);

    D3DXMATRIX intoA = a;
    D3DXMatrixMultiply(&intoA, &intoA, &b);
    EXPECT_TRUE(intoA == expected) << "out aliases the left factor";

    D3DXMATRIX intoB = b;
    D3DXMatrixMultiply(&intoB, &a, &intoB);
    EXPECT_TRUE(intoB == expected) << "out aliases the right factor";

    D3DXMATRIX square;
    D3DXMatrixMultiply(&square, &a, &a);
    D3DXMATRIX self = a;
    D3DXMatrixMultiply(&self, &self, &self);
    EXPECT_TRUE(self == square) << "out, left and right all the same matrix";

    D3DXMATRIX accumulated = a;
    accumulated *= b;
    EXPECT_TRUE(accumulated == expected) << "operator*=";
}

// Translation then rotation moves a point by the translation and turns it:
// worked by hand for (1, 2, 3) moved by (0, -5, 0) and a quarter turn about z.
TEST(D3DXMatrixTranslation, MovesPointsAndComposesInRowOrder) {
    D3DXMATRIX t;
    D3DXMATRIX r;
    ASSERT_EQ(&t, D3DXMatrixTranslation(&t, 0.0f, -5.0f, 0.0f));
    D3DXMatrixRotationZ(&r, 1.5707964f);
    double point[4] = {1, 2, 3, 1};
    double out[4];
    transformPoint(t, point, out);
    EXPECT_EQ(1.0, out[0]);
    EXPECT_EQ(-3.0, out[1]);
    EXPECT_EQ(3.0, out[2]);
    EXPECT_EQ(1.0, out[3]);
    // Row vectors: t * r translates first, then turns (x, y) to (-y, x).
    transformPoint(t * r, point, out);
    EXPECT_NEAR(3.0, out[0], 1e-6);
    EXPECT_NEAR(1.0, out[1], 1e-6);
    EXPECT_NEAR(3.0, out[2], 1e-6);

    D3DXMATRIX identity;
    ASSERT_EQ(&identity, D3DXMatrixIdentity(&identity));
    EXPECT_TRUE(identity * t == t);
    EXPECT_TRUE(t * identity == t);
}

// ------------------------------------------------------------ matrix object

TEST(D3DXMATRIX, ConstructorsFillRowByRow) {
    float values[16];
    for (int k = 0; k < 16; k++) {
        values[k] = (float)(k + 1) * 0.5f;
    }
    D3DXMATRIX fromArray(values);
    D3DXMATRIX fromList(0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f, 5.5f, 6.0f,
                        6.5f, 7.0f, 7.5f, 8.0f);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(values[4 * i + j], fromArray(i, j));
            EXPECT_EQ(values[4 * i + j], fromList.m[i][j]);
        }
    }
    EXPECT_EQ(2.0f, fromList._14);
    EXPECT_EQ(6.5f, fromList._41);
    EXPECT_TRUE(fromArray == fromList);
    EXPECT_EQ(0, std::memcmp((const float*)fromArray, values, sizeof(values)));
}

// Equality compares the stored bits: 0 and -0 differ, a NaN equals itself.
TEST(D3DXMATRIX, EqualityComparesTheStoredBits) {
    D3DXMATRIX a;
    D3DXMatrixIdentity(&a);
    D3DXMATRIX b = a;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);

    b._12 = -0.0f;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);

    a._41 = std::numeric_limits<float>::quiet_NaN();
    D3DXMATRIX c = a;
    EXPECT_TRUE(a == c);
    c._42 = 1e-30f;
    EXPECT_FALSE(a == c);
}

} // namespace
