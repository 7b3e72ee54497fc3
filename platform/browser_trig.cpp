// The page's sine and cosine (the browser build links this file into the
// page's program, in place of the C library's sin and cos).
//
// The program takes the cosine and then the sine of the same angle for
// every ring vertex of its meshes, and the rotation matrices do the same;
// and it builds the same meshes every frame, so that a frame asks for the
// same few hundred angles as the frame before. Natively the compiler joins
// such a pair into one sincos call; the WebAssembly compiler does not, so
// each angle was reduced to [-pi/4, pi/4] twice, and every frame again.
// Here both are taken through the C library's sincos once, and the pair is
// kept in a table of recent angles: the next call with the same angle, in
// this frame or a later one, reads it from there.
//
// The same bits as the library's own sin and cos: its sincos does the same
// argument reduction and calls the same two kernels as they do, and hands
// out the same results, except for |x| between 2^-27 * sqrt(2) and 2^-26,
// where sin returns x and sincos the sine kernel's x + x^3 * (...), whose
// second term is below half a unit in the last place of x, so that the sum
// rounds to x as well. The angle is compared by its bits (0.0 and -0.0 have
// sines of their own signs, and every NaN is kept as itself), so that the
// pair read is the one sincos gives for exactly that argument.
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" void sincos(double x, double* sine, double* cosine); // the C library's

namespace {

// One angle's pair. The key is the angle's bits plus one, so that a slot
// never filled (all zeros) matches no angle but the one whose bits are all
// ones, which is never looked up (see pairOf).
struct Pair {
    uint64_t key;
    double sine;
    double cosine;
};

// Direct-mapped by a hash of the bits: the program's frames, over every
// rotor angle and render mode, ask for fewer than 500 different angles,
// which fit with few collisions; a collision costs one sincos call more.
constexpr int kSlotBits = 10;
Pair pairs[1 << kSlotBits];

uint64_t bitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}

// The pair for x: from the table, or made by sincos and kept there.
const Pair& pairOf(double x) {
    const uint64_t key = bitsOf(x) + 1;
    // The high bits of a multiplicative hash: single-precision angles
    // widened to double differ only in their upper 35 bits.
    Pair& slot = pairs[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
    if (slot.key != key || key == 0) {
        sincos(x, &slot.sine, &slot.cosine);
        slot.key = key;
    }
    return slot;
}

} // namespace

extern "C" double sin(double x) {
    return pairOf(x).sine;
}

extern "C" double cos(double x) {
    return pairOf(x).cosine;
}
