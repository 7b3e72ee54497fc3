// The sines and cosines of a table of angles and of a million more, as bits:
// built twice in the browser build, with the page's sin and cos
// (platform/browser_trig.cpp) and with the C library's alone, for
// tests/browser/trig_bits_test.py to compare. The calls come in the orders
// the program makes them (cosine then sine of one angle) and in the others,
// so that a pair kept for the wrong angle shows.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

uint64_t bitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}

} // namespace

int main() {
    // Zeros of both signs one after the other, the tiniest angles (both
    // sides of 2^-27 * sqrt(2) and 2^-26, where the library's sin and cos
    // stop returning x and 1), both sides of pi/4 (no reduction below it),
    // multiples of pi/2, huge angles, infinities and NaN.
    std::vector<double> angles = {0.0,
                                  -0.0,
                                  0.0,
                                  4.9406564584124654e-324,
                                  -1e-300,
                                  1e-9,
                                  1.0536712127723509e-08,
                                  1.0536712127723511e-08,
                                  -1.2e-08,
                                  1.4901161193847654e-08,
                                  1.4901161193847656e-08,
                                  -1.49011611938476e-08,
                                  0.78539816339744828,
                                  0.78539816339744839,
                                  -0.78539816339744828,
                                  1.5707963267948966,
                                  3.1415926535897931,
                                  4.7123889803846897,
                                  6.2831853071795862,
                                  1e6,
                                  1e22,
                                  -1e22,
                                  1.7976931348623157e308,
                                  INFINITY,
                                  -INFINITY,
                                  NAN,
                                  NAN};
    // Then angles as the program makes them (floats stepped across turns),
    // scaled powers of two down to 2^-92, and arbitrary doubles.
    uint64_t state = 12345;
    for (int k = 0; k < 1000000; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        double x;
        if (k % 3 == 0) {
            x = (double)((float)((int64_t)(state >> 11) % 100000) * 1e-4f);
        } else if (k % 3 == 1) {
            x = std::ldexp((double)(state >> 11), -53 - (int)(state % 40));
        } else {
            std::memcpy(&x, &state, sizeof(x));
        }
        angles.push_back(x);
    }
    uint64_t hash = 1469598103934665603ull; // FNV-1a over the results' bits
    for (size_t k = 0; k < angles.size(); ++k) {
        const double x = angles[k];
        double s, c;
        switch (k % 4) {
        case 0: // as the program: cosine, then sine
            c = std::cos(x);
            s = std::sin(x);
            break;
        case 1:
            s = std::sin(x);
            c = std::cos(x);
            break;
        case 2: // another angle between
            s = std::sin(x);
            c = std::cos(-x);
            c = std::cos(x);
            break;
        default: // each twice
            c = std::cos(x);
            c = std::cos(x);
            s = std::sin(x);
            s = std::sin(x);
            break;
        }
        hash = (hash ^ bitsOf(s)) * 1099511628211ull;
        hash = (hash ^ bitsOf(c)) * 1099511628211ull;
        if (k < 27) {
            std::printf("%.17g sin %016llx cos %016llx\n", x, (unsigned long long)bitsOf(s),
                        (unsigned long long)bitsOf(c));
        }
    }
    std::printf("%zu angles, results' hash %016llx\n", angles.size(), (unsigned long long)hash);
    return 0;
}
