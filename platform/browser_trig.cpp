// The page's sine and cosine (the browser build links this file into the
// page's program, in place of the C library's sin and cos).
//
// The program takes the cosine and then the sine of the same angle for
// every ring vertex of its meshes, and the rotation matrices do the same.
// Natively the compiler joins such a pair into one sincos call; the
// WebAssembly compiler does not, so each angle was reduced to [-pi/4, pi/4]
// twice. Here both are taken through the C library's sincos, and the pair
// is kept for the next call with the same angle.
//
// The same bits as the library's own sin and cos: its sincos does the same
// argument reduction and calls the same two kernels as they do, and hands
// out the same results, except for |x| between 2^-27 * sqrt(2) and 2^-26,
// where sin returns x and sincos the sine kernel's x + x^3 * (...), whose
// second term is below half a unit in the last place of x, so that the sum
// rounds to x as well. The angle is compared by its bits (0.0 and -0.0 have
// sines of their own signs), so that the pair kept is the one sincos gives
// for exactly that argument.
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" void sincos(double x, double* sine, double* cosine); // the C library's

namespace {

uint64_t lastBits = 0;
bool lastKept = false;
double lastSine = 0.0;
double lastCosine = 0.0;

uint64_t bitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}

// The sine and cosine of x in lastSine and lastCosine.
void takePair(double x) {
    const uint64_t bits = bitsOf(x);
    if (lastKept && bits == lastBits) {
        return;
    }
    sincos(x, &lastSine, &lastCosine);
    lastBits = bits;
    lastKept = true;
}

} // namespace

extern "C" double sin(double x) {
    takePair(x);
    return lastSine;
}

extern "C" double cos(double x) {
    takePair(x);
    return lastCosine;
}
