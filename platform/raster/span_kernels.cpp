// The span loops' kernels written once with Highway's portable vectors and
// compiled for each target a level runs (foreach_target.h; which one a level
// runs: kernel_targets.h): the depths of a span.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "raster/span_kernels.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep

#include "hwy/highway.h"
#include "raster/span.h"

HWY_BEFORE_NAMESPACE();
namespace standin {
namespace raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Depths z(k) = z0 + dz * k of pixels k = 0 .. n-1 rounded to 16 bits as
// depth16 rounds them (clamped to [0, 1], NaN giving 0), a vector of
// pixels at a time: whole vectors, writing past n up to the next multiple
// of their width (at most 8; the scratch arrays have room).
void SpanDepths(float z0, float dz, int n, uint16_t* HWY_RESTRICT out) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint16_t, decltype(df)> du16;
    const int lanes = (int)hn::Lanes(df);
    const hn::Vec<decltype(df)> steps = hn::Iota(df, 0.0f);
    const hn::Vec<decltype(df)> vz0 = hn::Set(df, z0), vdz = hn::Set(df, dz);
    const hn::Vec<decltype(df)> zero = hn::Zero(df), one = hn::Set(df, 1.0f);
    const hn::Vec<decltype(df)> scale = hn::Set(df, 65535.0f), half = hn::Set(df, 0.5f);
    for (int k = 0; k < n; k += lanes) {
        const hn::Vec<decltype(df)> fk = hn::Add(hn::Set(df, (float)k), steps);
        hn::Vec<decltype(df)> z = hn::Add(vz0, hn::Mul(vdz, fk));
        z = hn::IfThenElse(hn::Gt(z, zero), z, zero); // NaN gives 0
        z = hn::IfThenElse(hn::Lt(z, one), z, one);
        const hn::Vec<decltype(di)> rounded = hn::ConvertTo(di, hn::Add(hn::Mul(z, scale), half));
        hn::StoreU(hn::DemoteTo(du16, rounded), du16, out + k);
    }
}

} // namespace HWY_NAMESPACE
} // namespace raster
} // namespace standin
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "raster/kernel_targets.h"

namespace standin {
namespace raster {

void spanDepths(Level level, float z0, float dz, int n, uint16_t* out) {
    STANDIN_KERNEL_AT(level, SpanDepths)(z0, dz, n, out);
}

} // namespace raster
} // namespace standin
#endif
