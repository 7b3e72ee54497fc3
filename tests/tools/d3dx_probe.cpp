// d3dx_probe: prints the D3DX 9 matrix results the program relies on, one
// matrix a line as the 16 elements' float bits in hex, row by row:
//
//   <case name>|<_11> <_12> ... <_44>
//
// Built for Windows as d3dx_probe.exe it imports d3dx9_43.dll and prints what the DLL computes
// (Wine's implementation under Wine); as d3dx_probe_entry.exe, what the programs' own D3DX entry
// points give (the DLL's functions or the stand-in's arithmetic). Built on Linux it prints what
// the stand-in computes, and compares the two tables:
//
//   d3dx_probe [--out FILE]        the table (standard output without --out)
//   d3dx_probe --compare FILE      this build's table against FILE, element by
//                                  element: within 1 unit in the last place,
//                                  0 and -0 alike, a NaN matching a NaN
//
// The comparison prints every element that is not bit-identical and a
// summary, and exits 1 when an element is further apart than 1 unit, one
// side is NaN or infinite and the other is not, or a row is missing.

#include "platform/platform.h"
#include "scene/scene.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kExitDiffers = 1;
const int kExitUsage = 2;

// Marks the views with no x axis (eye on the vertical through the target) in
// their row names.
const char* const kDegenerateViewTag = " (no x axis)";

struct Row {
    std::string name;
    D3DXMATRIX matrix;
};

std::vector<Row> rows;

void add(const std::string& name, const D3DXMATRIX& matrix) {
    rows.push_back({name, matrix});
}

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float floatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::string format(const Row& row) {
    std::string line = row.name + "|";
    for (int k = 0; k < 16; k++) {
        char word[12];
        std::snprintf(word, sizeof(word), k == 0 ? "%08x" : " %08x",
                      (unsigned)bitsOf(row.matrix.m[k / 4][k % 4]));
        line += word;
    }
    return line;
}

// The first call of each function in the process, every float argument
// other than 0: a function resolved on its first call must get that call's
// arguments as the caller passed them (a rotation by an angle lost on the way
// would come out as the identity).
void firstCalls() {
    D3DXMATRIX r;
    D3DXMatrixRotationY(&r, 0.5f);
    add("first call RotationY 0.5", r);
    D3DXMatrixRotationX(&r, 0.75f);
    add("first call RotationX 0.75", r);
    D3DXMatrixRotationZ(&r, -1.25f);
    add("first call RotationZ -1.25", r);
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 1.5f, -2.25f, 3.125f);
    add("first call Translation 1.5,-2.25,3.125", t);
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, 0.9f, 1.6f, 0.25f, 50.0f);
    add("first call PerspectiveFovLH 0.9 1.6 0.25 50", p);
    D3DXVECTOR3 eye(2.0f, 3.0f, -4.0f);
    D3DXVECTOR3 at(0.5f, -0.5f, 1.0f);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX v;
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    add("first call LookAtLH eye 2,3,-4 at 0.5,-0.5,1", v);
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &r, &t);
    add("first call Multiply RotationZ * Translation", product);
}

// The projection for a client area, the aspect computed as the program does.
void projections() {
    const int sizes[][2] = {{800, 600}, {784, 561}, {1, 0}, {0, 0}, {1920, 1080}, {320, 1}};
    for (const auto& size : sizes) {
        D3DXMATRIX p;
        float aspect = (float)((double)size[0] / (double)size[1]);
        D3DXMatrixPerspectiveFovLH(&p, 0.7853982f, aspect, 0.0f, 100.0f);
        add("PerspectiveFovLH " + std::to_string(size[0]) + "x" + std::to_string(size[1]), p);
    }
    // Other fields of view and depth ranges: the tangent's rounding matters.
    const float fields[][4] = {
        {1.0471976f, 1.5f, 0.5f, 250.0f}, {0.5f, 1.0f, 1.0f, 10.0f}, {1.2f, 0.75f, 0.1f, 1000.0f},
        {2.0f, 2.0f, 3.0f, 7.0f},         {0.1f, 1.25f, 0.0f, 1.0f},
    };
    for (const auto& f : fields) {
        D3DXMATRIX p;
        D3DXMatrixPerspectiveFovLH(&p, f[0], f[1], f[2], f[3]);
        char name[96];
        std::snprintf(name, sizeof(name), "PerspectiveFovLH fov %.9g aspect %g zn %g zf %g",
                      (double)f[0], (double)f[1], (double)f[2], (double)f[3]);
        add(name, p);
    }
}

// The views the keyboard reaches from the default eye (0, 20, -30): PGUP*10,
// LEFT*15 + UP*5, PGUP*30 (up along the line of sight), PGUP*35 (past the
// target) and DOWN*20 + PGUP*30 (the eye on the target).
void views() {
    const float eyes[][3] = {{0, 20, -30}, {0, 20, -20}, {-15, 25, -30}, {0, 20, 0},
                             {0, 20, 5},   {0, 0, 0},    {3, -4, 12}};
    for (const auto& e : eyes) {
        D3DXVECTOR3 eye(e[0], e[1], e[2]);
        D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
        D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
        D3DXMATRIX v;
        D3DXMatrixLookAtLH(&v, &eye, &at, &up);
        char name[96];
        std::snprintf(name, sizeof(name), "LookAtLH eye %g,%g,%g%s", (double)e[0], (double)e[1],
                      (double)e[2], e[0] == 0 && e[2] == 0 ? kDegenerateViewTag : "");
        add(name, v);
    }
}

void rotations() {
    struct Angle {
        const char* name;
        float value;
    } angles[] = {
        {"0", 0.0f},
        {"1 degree", 1.0f * 0.017453292f},
        {"90 degrees", 90.0f * 0.017453292f},
        {"2.0943952", 2.0943952f},
        {"1.5707964", 1.5707964f},
        {"359 degrees", 359.0f * 0.017453292f},
        {"-0.6", -0.6f},
    };
    for (const Angle& a : angles) {
        D3DXMATRIX r;
        D3DXMatrixRotationY(&r, a.value);
        add(std::string("RotationY ") + a.name, r);
    }
    // Every rotor angle the program turns through, as it computes it.
    for (int degree = 0; degree < 360; degree++) {
        D3DXMATRIX r;
        D3DXMatrixRotationY(&r, (float)degree * 0.017453292f);
        add("RotationY rotor " + std::to_string(degree), r);
    }
    D3DXMATRIX r;
    D3DXMatrixRotationX(&r, 1.5707964f);
    add("RotationX 1.5707964", r);
    D3DXMatrixRotationZ(&r, 1.5707964f);
    add("RotationZ 1.5707964", r);
    D3DXMatrixRotationX(&r, 1.0f);
    add("RotationX 1", r);
    D3DXMatrixRotationZ(&r, 1.0f);
    add("RotationZ 1", r);
}

// The world matrices of the program's assembly at one rotor angle, from the
// function the frame draws under.
void assembly(float angle) {
    std::string at = " angle " + std::to_string((int)angle);
    const char* const names[kAnemometerSolids] = {"mast",  "hub",   "arm 1", "arm 2",
                                                  "arm 3", "cup 1", "cup 2", "cup 3"};
    D3DXMATRIX base;
    D3DXMATRIX worlds[kAnemometerSolids];
    anemometerWorlds(angle, &base, worlds);
    for (int k = 0; k < kAnemometerSolids; k++) {
        add(names[k] + at, worlds[k]);
    }

    D3DXMATRIX rotacija;
    D3DXMATRIX g;
    D3DXMatrixRotationY(&rotacija, angle * kRadiansPerDegree);
    D3DXMatrixRotationY(&g, 2.0943952f);

    // D3DXMatrixMultiply with the output on an input, as *= does.
    D3DXMATRIX aliased = rotacija;
    D3DXMatrixMultiply(&aliased, &aliased, &g);
    add("rotor * third, out on left" + at, aliased);
    aliased = g;
    D3DXMatrixMultiply(&aliased, &rotacija, &aliased);
    add("rotor * third, out on right" + at, aliased);
}

// D3DXMATRIX::operator== on the values where bitwise and numeric equality
// part: 0 against -0, and a NaN against itself. Printed as a matrix whose
// first two elements are 1 for equal and 0 for unequal.
void equality() {
    D3DXMATRIX zero;
    D3DXMatrixIdentity(&zero);
    D3DXMATRIX negativeZero = zero;
    negativeZero._12 = -0.0f;
    D3DXMATRIX nan = zero;
    volatile float z = 0.0f;
    nan._12 = z / z;
    D3DXMATRIX sameNan = nan;
    const float zeros[16] = {};
    D3DXMATRIX result(zeros);
    result._11 = (zero == negativeZero) ? 1.0f : 0.0f;
    result._12 = (nan == sameNan) ? 1.0f : 0.0f;
    add("operator== (0 vs -0, NaN vs same NaN)", result);
}

// Distance in units in the last place between two finite floats, 0 and -0
// being the same point.
int64_t ulpDistance(float a, float b) {
    auto ordered = [](float value) {
        int32_t bits = (int32_t)bitsOf(value);
        return bits < 0 ? (int64_t)INT32_MIN - bits : (int64_t)bits;
    };
    int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

bool parseRow(const std::string& line, std::string* name, uint32_t (&bits)[16]) {
    size_t bar = line.rfind('|');
    if (bar == std::string::npos) {
        return false;
    }
    *name = line.substr(0, bar);
    std::istringstream words(line.substr(bar + 1));
    for (uint32_t& word : bits) {
        std::string text;
        if (!(words >> text) || text.size() != 8 ||
            text.find_first_not_of("0123456789abcdef") != std::string::npos) {
            return false;
        }
        word = (uint32_t)std::stoul(text, nullptr, 16);
    }
    std::string extra;
    return !(words >> extra);
}

const char* const kElementNames[16] = {"_11", "_12", "_13", "_14", "_21", "_22", "_23", "_24",
                                       "_31", "_32", "_33", "_34", "_41", "_42", "_43", "_44"};

// This build's table against the one in `path` (the runtime's).
int compareWith(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "d3dx_probe: %s: cannot read the table\n", path.c_str());
        return kExitUsage;
    }
    std::map<std::string, std::vector<uint32_t>> theirs;
    std::string line;
    int lineNumber = 0;
    while (std::getline(file, line)) {
        lineNumber++;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::string name;
        uint32_t bits[16];
        if (!parseRow(line, &name, bits)) {
            std::fprintf(stderr, "d3dx_probe: %s:%d: not a table row: %s\n", path.c_str(),
                         lineNumber, line.c_str());
            return kExitUsage;
        }
        theirs[name].assign(bits, bits + 16);
    }

    int elements = 0;
    int identical = 0;
    int oneUlp = 0;
    int failures = 0;
    int64_t largest = 0;
    for (const Row& row : rows) {
        auto found = theirs.find(row.name);
        if (found == theirs.end()) {
            std::printf("MISSING %s: not in %s\n", row.name.c_str(), path.c_str());
            failures++;
            continue;
        }
        for (int k = 0; k < 16; k++) {
            elements++;
            float mine = row.matrix.m[k / 4][k % 4];
            float runtime = floatOf(found->second[(size_t)k]);
            const char* verdict = nullptr;
            if (bitsOf(mine) == bitsOf(runtime)) {
                identical++;
                continue;
            }
            if (std::isnan(mine) && std::isnan(runtime)) {
                identical++; // NaN payloads and signs carry no meaning here
                continue;
            }
            if (std::isfinite(mine) && std::isfinite(runtime)) {
                int64_t distance = ulpDistance(mine, runtime);
                largest = distance > largest ? distance : largest;
                if (distance == 0) {
                    identical++; // 0 against -0
                    verdict = "0 vs -0";
                } else if (distance == 1) {
                    oneUlp++;
                    verdict = "1 ulp";
                } else {
                    failures++;
                    verdict = "FAIL: more than 1 ulp";
                }
            } else {
                failures++;
                verdict = "FAIL: not finite on one side only";
            }
            std::printf("%s %s: stand-in %08x (%.9g) runtime %08x (%.9g) %s\n", row.name.c_str(),
                        kElementNames[k], (unsigned)bitsOf(mine), (double)mine,
                        (unsigned)bitsOf(runtime), (double)runtime, verdict);
        }
    }
    std::printf("d3dx_probe: %zu rows, %d elements: %d identical, %d at 1 ulp, largest %lld "
                "ulp among finite pairs, %d failures\n",
                rows.size(), elements, identical, oneUlp, (long long)largest, failures);
    return failures == 0 ? 0 : kExitDiffers;
}

void buildTable() {
    firstCalls();
    projections();
    views();
    rotations();
    const float angles[] = {0.0f, 1.0f, 37.0f, 90.0f, 180.0f, 359.0f};
    for (float angle : angles) {
        assembly(angle);
    }
    equality();
}

} // namespace

int main(int argc, char** argv) {
    const char* outPath = nullptr;
    const char* comparePath = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--out") == 0) {
        outPath = argv[2];
    } else if (argc == 3 && std::strcmp(argv[1], "--compare") == 0) {
        comparePath = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "d3dx_probe: usage: d3dx_probe [--out FILE | --compare FILE]\n");
        return kExitUsage;
    }

    buildTable();
    if (comparePath != nullptr) {
        return compareWith(comparePath);
    }

    FILE* out = stdout;
    if (outPath != nullptr) {
        out = std::fopen(outPath, "wb");
        if (out == nullptr) {
            std::fprintf(stderr, "d3dx_probe: %s: cannot write\n", outPath);
            return kExitUsage;
        }
    }
    for (const Row& row : rows) {
        std::fprintf(out, "%s\n", format(row).c_str());
    }
    bool ok = std::fflush(out) == 0;
    if (out != stdout) {
        ok = std::fclose(out) == 0 && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "d3dx_probe: could not write the table\n");
        return kExitUsage;
    }
    return 0;
}
