// The span loops' kernels written once with Highway's portable vectors and
// compiled for each target a level runs (foreach_target.h; which one a level
// runs: kernel_targets.h): the depths and the Gouraud colours of a span.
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

// A colour channel (base + step * k) * w in 0..255 rounded to 8 bits as
// channelByte rounds it (clamped, NaN giving 0), in each lane.
template <class D, class DI>
HWY_INLINE hn::Vec<DI> ChannelByte(D df, DI di, hn::Vec<D> base, hn::Vec<D> step, hn::Vec<D> fk,
                                   hn::Vec<D> w) {
    const hn::Vec<D> zero = hn::Zero(df), top = hn::Set(df, 255.0f);
    hn::Vec<D> v = hn::Mul(hn::Add(base, hn::Mul(step, fk)), w);
    v = hn::IfThenElse(hn::Gt(v, zero), v, zero); // NaN gives 0
    v = hn::IfThenElse(hn::Lt(v, top), v, top);
    return hn::ConvertTo(di, hn::Add(v, hn::Set(df, 0.5f)));
}

// Gouraud colours of pixels k = 0 .. n-1: (c/w)(k) / (1/w)(k) per channel,
// rounded, X byte 0xFF, each value linear in k as value0 + step * k in
// single precision (the scalar operations, a vector of pixels at a time):
// whole vectors, writing past n up to the next multiple of their width (at
// most 8; the scratch arrays have room).
void GouraudColors(float q0, float dq, float r0, float dr, float g0, float dg, float b0, float db,
                   int n, uint32_t* HWY_RESTRICT out) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::RebindToUnsigned<decltype(df)> du;
    using V = hn::Vec<decltype(df)>;
    const int lanes = (int)hn::Lanes(df);
    const V steps = hn::Iota(df, 0.0f), one = hn::Set(df, 1.0f);
    const V vq0 = hn::Set(df, q0), vdq = hn::Set(df, dq);
    const V vr0 = hn::Set(df, r0), vdr = hn::Set(df, dr);
    const V vg0 = hn::Set(df, g0), vdg = hn::Set(df, dg);
    const V vb0 = hn::Set(df, b0), vdb = hn::Set(df, db);
    const hn::Vec<decltype(du)> alpha = hn::Set(du, 0xFF000000u);
    for (int k = 0; k < n; k += lanes) {
        const V fk = hn::Add(hn::Set(df, (float)k), steps);
        const V w = hn::Div(one, hn::Add(vq0, hn::Mul(vdq, fk)));
        const hn::Vec<decltype(du)> r = hn::BitCast(du, ChannelByte(df, di, vr0, vdr, fk, w));
        const hn::Vec<decltype(du)> g = hn::BitCast(du, ChannelByte(df, di, vg0, vdg, fk, w));
        const hn::Vec<decltype(du)> b = hn::BitCast(du, ChannelByte(df, di, vb0, vdb, fk, w));
        const hn::Vec<decltype(du)> pixel =
            hn::Or(hn::Or(alpha, hn::ShiftLeft<16>(r)), hn::Or(hn::ShiftLeft<8>(g), b));
        hn::StoreU(pixel, du, out + k);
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

void gouraudColors(Level level, float q0, float dq, float r0, float dr, float g0, float dg,
                   float b0, float db, int n, uint32_t* out) {
    STANDIN_KERNEL_AT(level, GouraudColors)(q0, dq, r0, dr, g0, dg, b0, db, n, out);
}

} // namespace raster
} // namespace standin
#endif
