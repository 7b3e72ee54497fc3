// The per-pixel stage of the software device: for each span a walk finds,
// the depth test and writes, flat or perspective-correct Gouraud colours,
// and the coverage counts.
//
// Eight pixels at a time with SSE2 and Gouraud colours eight at a time with
// AVX2 where the processor has it, always with the same single-precision
// operations as the scalar code, so every path gives the same bits (tests
// compare them). With AVX2, one-colour polygons inside the target's columns
// (the program's commonest) find four rows' bounds a division and write a
// short span as one masked store; with WebAssembly's SIMD, two rows' bounds
// a division. Which paths may be taken is the target's
// Options::level; whether the processor has AVX2 is asked once. Builds
// without SSE2 (or, like WebAssembly, without AVX2) compile only the paths
// they have.
#include "raster/span.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
#if STANDIN_HAVE_AVX2
#include <immintrin.h>
#endif

namespace standin {
namespace raster {

namespace {

#if defined(__SSE2__)
// depthPasses for eight 16-bit depths at once: all ones where the test passes.
template <int kFunc> inline __m128i depthPassMask(__m128i incoming, __m128i stored) {
    // Unsigned 16-bit order through the signed compares: flip the top bits.
    const __m128i bias = _mm_set1_epi16((short)0x8000);
    const __m128i a = _mm_xor_si128(incoming, bias);
    const __m128i b = _mm_xor_si128(stored, bias);
    const __m128i ones = _mm_set1_epi32(-1);
    switch (kFunc) {
    case D3DCMP_NEVER:
        return _mm_setzero_si128();
    case D3DCMP_LESS:
        return _mm_cmplt_epi16(a, b);
    case D3DCMP_EQUAL:
        return _mm_cmpeq_epi16(a, b);
    case D3DCMP_LESSEQUAL:
        return _mm_xor_si128(_mm_cmpgt_epi16(a, b), ones);
    case D3DCMP_GREATER:
        return _mm_cmpgt_epi16(a, b);
    case D3DCMP_NOTEQUAL:
        return _mm_xor_si128(_mm_cmpeq_epi16(a, b), ones);
    case D3DCMP_GREATEREQUAL:
        return _mm_xor_si128(_mm_cmplt_epi16(a, b), ones);
    default:
        return ones;
    }
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
#endif

// writeSpan's work for pixels from .. n-1, one at a time.
template <int kFunc, bool kCount, bool kDepthArray, bool kColorArray>
inline void writeSpanScalar(uint32_t* color, uint16_t* depth, uint32_t* coverage, int64_t from,
                            int64_t n, const uint16_t* depths, uint16_t oneDepth,
                            const uint32_t* colors, uint32_t oneColor, bool depthWrite) {
    for (int64_t k = from; k < n; ++k) {
        if (kFunc != 0) {
            const uint16_t incoming = kDepthArray ? depths[k] : oneDepth;
            if (!depthPasses<kFunc>(incoming, depth[k])) {
                continue;
            }
            if (depthWrite) {
                depth[k] = incoming;
            }
        }
        color[k] = kColorArray ? colors[k] : oneColor;
        if (kCount) {
            ++coverage[k];
        }
    }
}

// Writes n pixels of a row from its pointers on: the depth test (kFunc 0 for
// none) against depths[k] (kDepthArray) or one depth, the depth write, the
// colour colors[k] (kColorArray) or one colour, and the coverage count.
// Eight pixels at a time with SSE2, the same tests and writes as the scalar
// loop that takes the rest.
template <int kFunc, bool kCount, bool kDepthArray, bool kColorArray>
void writeSpan([[maybe_unused]] Level level, uint32_t* color, uint16_t* depth, uint32_t* coverage,
               int64_t n, const uint16_t* depths, uint16_t oneDepth, const uint32_t* colors,
               uint32_t oneColor, bool depthWrite) {
    int64_t k = 0;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i depthSplat = _mm_set1_epi16((short)oneDepth);
    const __m128i colorSplat = _mm_set1_epi32((int)oneColor);
    for (; vector128Allowed(level) && k + 8 <= n; k += 8) {
        __m128i pass = ones;
        if (kFunc != 0) {
            __m128i* at = reinterpret_cast<__m128i*>(depth + k);
            const __m128i stored = _mm_loadu_si128(at);
            const __m128i incoming =
                kDepthArray ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(depths + k))
                            : depthSplat;
            pass = depthPassMask<kFunc>(incoming, stored);
            if (depthWrite) {
                _mm_storeu_si128(at, select(pass, incoming, stored));
            }
        }
        const __m128i passLow = _mm_unpacklo_epi16(pass, pass); // 16 -> 32 bits
        const __m128i passHigh = _mm_unpackhi_epi16(pass, pass);
        __m128i* out = reinterpret_cast<__m128i*>(color + k);
        const __m128i c0 = kColorArray
                               ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + k))
                               : colorSplat;
        const __m128i c1 = kColorArray
                               ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + k + 4))
                               : colorSplat;
        if (kFunc == 0) {
            _mm_storeu_si128(out, c0);
            _mm_storeu_si128(out + 1, c1);
        } else {
            _mm_storeu_si128(out, select(passLow, c0, _mm_loadu_si128(out)));
            _mm_storeu_si128(out + 1, select(passHigh, c1, _mm_loadu_si128(out + 1)));
        }
        if (kCount) {
            __m128i* count = reinterpret_cast<__m128i*>(coverage + k);
            // A passing lane is -1: subtracting it adds one.
            _mm_storeu_si128(count, _mm_sub_epi32(_mm_loadu_si128(count), passLow));
            _mm_storeu_si128(count + 1, _mm_sub_epi32(_mm_loadu_si128(count + 1), passHigh));
        }
    }
#endif
    writeSpanScalar<kFunc, kCount, kDepthArray, kColorArray>(
        color, depth, coverage, k, n, depths, oneDepth, colors, oneColor, depthWrite);
}

// Spans longer than this are done in pieces (the size of the scratch arrays).
constexpr int kChunk = 64;
static_assert(kChunk % 8 == 0, "the kernels write whole groups of 8");

#if STANDIN_HAVE_AVX2
// The bounds of one side of a walk inside the target's columns, for its
// rows firstRow .. firstRow + count - 1: out[k] = trunc(n / d) - kBias of the
// chain's edge that holds row firstRow + k, four rows a division. An edge's
// numerators four rows on are whole numbers below 2^53 (see RowWalk::Bound),
// n + k * step exactly as stepping row by row gives them, so every value is
// the one the row-by-row walk finds. Writes up to three values past the
// edge's last row, which the next edge (or the caller's sentinels)
// overwrites.
__attribute__((target("avx2"))) void sideBoundsAvx2(const RowWalk::Bound* chain, int64_t firstRow,
                                                    int64_t count, int32_t* out) {
    const __m256d lanes = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    const __m128i bias = _mm_set1_epi32((int)RowWalk::kBias);
    int64_t k = 0;
    for (const RowWalk::Bound* edge = chain; k < count; ++edge) {
        const int64_t end = std::min(edge->lastRow - firstRow + 1, count);
        if (k >= end) {
            continue;
        }
        const __m256d step = _mm256_set1_pd(edge->step);
        const __m256d d = _mm256_set1_pd(edge->d);
        const __m256d step4 = _mm256_set1_pd(4.0 * edge->step);
        __m256d n = _mm256_add_pd(_mm256_set1_pd(edge->n), _mm256_mul_pd(lanes, step));
        for (; k < end; k += 4) {
            const __m128i q = _mm256_cvttpd_epi32(_mm256_div_pd(n, d));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_sub_epi32(q, bias));
            n = _mm256_add_pd(n, step4);
        }
        k = end;
    }
}

#endif

// The depths (kDepths) and Gouraud colours (kGouraud) of the n <= kChunk
// pixels of row `row` from column `start` on, for the span loops. Kept out
// of line: inlined, its kernels were copied into every one of the span
// loops' instances (a sixth of the page's WebAssembly), for a call saved
// once in 64 pixels.
template <bool kGouraud, bool kDepths>
__attribute__((noinline)) void chunkValues(const TriangleSetup& s, Level level, int64_t start,
                                           int64_t row, int n, uint16_t* depths, uint32_t* colors) {
    const double i0 = (double)start;
    const double j = (double)row;
    if (kDepths) {
        spanDepths(level, (float)s.z.at(i0, j), (float)s.z.dx, n, depths);
    }
    if (kGouraud) {
        gouraudColors(level, (float)s.q.at(i0, j), (float)s.q.dx, (float)s.rq.at(i0, j),
                      (float)s.rq.dx, (float)s.gq.at(i0, j), (float)s.gq.dx, (float)s.bq.at(i0, j),
                      (float)s.bq.dx, n, colors);
    }
}

// Fills the rows of one triangle. kFunc: 0 for no depth test, else the
// D3DCMPFUNC. kConstantDepth: the triangle's z/w is the same everywhere (as
// under a projection with a near distance of 0), so one depth value serves.
template <bool kGouraud, int kFunc, bool kCount, bool kConstantDepth, typename Walk>
void fillRows(const Target& t, const TriangleSetup& s, const Walk& walk) {
    constexpr bool kDepthArray = kFunc != 0 && !kConstantDepth;
    if constexpr (!kGouraud && kFunc == 0 && !kCount) {
        fillOneColor(t, s.summary, walk, s.flat);
        return;
    }
    const Level level = s.level; // a local: the pixel stores cannot change it
    walk.forEachSpan([&](int64_t row, int64_t first, int64_t last) {
        if (s.summary != nullptr) {
            s.summary->drawn[row].widen((int32_t)first, (int32_t)last + 1);
        }
        uint32_t* color = t.color + row * t.colorPitch + first;
        uint16_t* depth = kFunc != 0 ? t.depth + row * t.depthPitch + first : nullptr;
        uint32_t* coverage = kCount ? t.coverage + row * t.width + first : nullptr;
        if (!kGouraud && !kDepthArray) {
            // One colour, one depth (or none): the whole span at once; the
            // short spans of small triangles without a call.
            const int64_t n = last - first + 1;
            if (n < 8) {
                writeSpanScalar<kFunc, kCount, false, false>(color, depth, coverage, 0, n, nullptr,
                                                             s.constantDepth, nullptr, s.flat,
                                                             s.depthWrite);
            } else {
                writeSpan<kFunc, kCount, false, false>(level, color, depth, coverage, n, nullptr,
                                                       s.constantDepth, nullptr, s.flat,
                                                       s.depthWrite);
            }
            return;
        }
        for (int64_t done = 0; first + done <= last; done += kChunk) {
            const int64_t start = first + done;
            const int n = (int)std::min<int64_t>(kChunk, last - start + 1);
            uint16_t depths[kChunk];
            uint32_t colors[kChunk];
            chunkValues<kGouraud, kDepthArray>(s, level, start, row, n, depths, colors);
            writeSpan<kFunc, kCount, kDepthArray, kGouraud>(
                level, color + done, kFunc != 0 ? depth + done : nullptr,
                kCount ? coverage + done : nullptr, n, depths, s.constantDepth, colors, s.flat,
                s.depthWrite);
        }
    });
}

// fillRows' work for the inspector (Target::fragments): the same depths and
// colours, in the same chunks, then one pixel at a time, each fragment told
// to the sink with the pixel before and after.
template <bool kGouraud, bool kConstantDepth, typename Walk>
void recordRows(const Target& t, const TriangleSetup& s, const Walk& walk) {
    walk.forEachSpan([&](int64_t row, int64_t first, int64_t last) {
        if (s.summary != nullptr) {
            s.summary->drawn[row].widen((int32_t)first, (int32_t)last + 1);
        }
        for (int64_t done = 0; first + done <= last; done += kChunk) {
            const int64_t start = first + done;
            const int n = (int)std::min<int64_t>(kChunk, last - start + 1);
            uint16_t depths[kChunk];
            uint32_t colors[kChunk];
            chunkValues<kGouraud, !kConstantDepth>(s, s.level, start, row, n, depths, colors);
            for (int k = 0; k < n; ++k) {
                const int64_t x = start + k;
                Fragment f;
                f.x = (int32_t)x;
                f.y = (int32_t)row;
                f.depth = kConstantDepth ? s.constantDepth : depths[k];
                uint16_t* stored = t.depth != nullptr ? t.depth + row * t.depthPitch + x : nullptr;
                f.storedDepth = stored != nullptr ? *stored : 0;
                f.depthTested = s.depthTest;
                f.passed = !s.depthTest || depthTestPasses(s.depthFunc, f.depth, *stored);
                f.color = kGouraud ? colors[k] : s.flat;
                uint32_t* pixel = t.color + row * t.colorPitch + x;
                f.before = *pixel;
                if (f.passed) {
                    if (s.depthTest && s.depthWrite) {
                        *stored = f.depth;
                    }
                    *pixel = f.color;
                    if (t.coverage != nullptr) {
                        ++t.coverage[row * t.width + x];
                    }
                }
                f.after = *pixel;
                t.fragments->fragment(f);
            }
        }
    });
}

// fillRows for the render states, chosen once a draw.
template <typename Walk> struct Rows {
    typedef SpanFunction<Walk> Function;

    template <bool kGouraud, bool kCount, bool kConstantDepth>
    static Function forDepth(const State& state) {
        if (!state.depthTest) {
            return fillRows<kGouraud, 0, kCount, kConstantDepth, Walk>;
        }
        switch (state.depthFunc) {
        case D3DCMP_NEVER:
            return fillRows<kGouraud, D3DCMP_NEVER, kCount, kConstantDepth, Walk>;
        case D3DCMP_LESS:
            return fillRows<kGouraud, D3DCMP_LESS, kCount, kConstantDepth, Walk>;
        case D3DCMP_EQUAL:
            return fillRows<kGouraud, D3DCMP_EQUAL, kCount, kConstantDepth, Walk>;
        case D3DCMP_LESSEQUAL:
            return fillRows<kGouraud, D3DCMP_LESSEQUAL, kCount, kConstantDepth, Walk>;
        case D3DCMP_GREATER:
            return fillRows<kGouraud, D3DCMP_GREATER, kCount, kConstantDepth, Walk>;
        case D3DCMP_NOTEQUAL:
            return fillRows<kGouraud, D3DCMP_NOTEQUAL, kCount, kConstantDepth, Walk>;
        case D3DCMP_GREATEREQUAL:
            return fillRows<kGouraud, D3DCMP_GREATEREQUAL, kCount, kConstantDepth, Walk>;
        default:
            return fillRows<kGouraud, D3DCMP_ALWAYS, kCount, kConstantDepth, Walk>;
        }
    }

    template <bool kGouraud, bool kCount>
    static Function forShading(const State& state, bool constantDepth) {
        return constantDepth ? forDepth<kGouraud, kCount, true>(state)
                             : forDepth<kGouraud, kCount, false>(state);
    }

    static Function choose(const Target& target, const State& state, bool constantDepth) {
        if constexpr (kFragmentPaths) {
            if (target.fragments != nullptr) {
                if (state.flatShading) {
                    return constantDepth ? recordRows<false, true, Walk>
                                         : recordRows<false, false, Walk>;
                }
                return constantDepth ? recordRows<true, true, Walk> : recordRows<true, false, Walk>;
            }
        }
        const bool count = target.coverage != nullptr;
        if (state.flatShading) {
            return count ? forShading<false, true>(state, constantDepth)
                         : forShading<false, false>(state, constantDepth);
        }
        return count ? forShading<true, true>(state, constantDepth)
                     : forShading<true, false>(state, constantDepth);
    }
};

} // namespace

template <typename Walk>
SpanFunction<Walk> chooseSpanFunction(const Target& target, const State& state, bool depthTest,
                                      bool constantDepth) {
    State tested = state;
    tested.depthTest = depthTest && state.depthTest; // decided away, never turned on
    return Rows<Walk>::choose(target, tested, constantDepth);
}

template SpanFunction<RowWalk> chooseSpanFunction<RowWalk>(const Target&, const State&, bool, bool);
template SpanFunction<BoxWalk> chooseSpanFunction<BoxWalk>(const Target&, const State&, bool, bool);

#if defined(__wasm_simd128__)
// Lane masks of a row's first n <= 16 pixels: lanes[n][i] all ones for
// i < n. (The WebAssembly row path's stand-in for masked stores.)
struct SpanMasks {
    int32_t lanes[17][16];
};
constexpr SpanMasks spanMasks() {
    SpanMasks masks{};
    for (int n = 0; n <= 16; ++n) {
        for (int i = 0; i < 16; ++i) {
            masks.lanes[n][i] = i < n ? -1 : 0;
        }
    }
    return masks;
}
alignas(16) constexpr SpanMasks kSpanMasks = spanMasks();

// The WebAssembly twin of fillOneColorRowsAvx2 (which see), with its
// 128-bit SIMD: two rows' bounds by multiplications (RowWalk::floorQuotient:
// WebAssembly's division takes as long as several), each side's bounds four
// rows a store, two rows' drawn extents a load and a store. Where four rows'
// spans are each at most 8 (or 16) pixels long, with no branch on their
// lengths: if each is at least 4 (or 8) long, by overlapping stores from its
// first and to its last; else, as WebAssembly has no masked store, each
// row's 8 (or 16) pixels from its first are read, those of its span replaced
// by the colour and all written back. Other groups fill each row's span by
// fillColor.
bool fillOneColorRowsWasm(const Target& t, ColorSummary* summary, const RowWalk& walk,
                          uint32_t value) {
    constexpr int64_t kRows = 512;
    const int64_t rows = walk.lastRow - walk.firstRow + 1;
    if (rows > kRows) {
        return false;
    }
    alignas(16) int32_t firsts[kRows + 4];
    alignas(16) int32_t lasts[kRows + 4];
    const v128_t nudge = wasm_f64x2_splat(RowWalk::kQuotientNudge);
    // 2^52 + 2^51 - kBias: a whole number q in [-2^31, 2^31) plus this is
    // exact, and the sum's low 32 bits are q - kBias in two's complement.
    const v128_t toLowWord = wasm_f64x2_splat(6755399441055744.0 - (double)RowWalk::kBias);
    auto sideBounds = [&](const RowWalk::Bound* chain, int32_t* out) {
        int64_t k = 0;
        for (const RowWalk::Bound* edge = chain; k < rows; ++edge) {
            const int64_t end = std::min(edge->lastRow - walk.firstRow + 1, rows);
            if (k >= end) {
                continue;
            }
            // The numerators of four rows, two a vector: whole numbers, so
            // n + k * step exactly (see sideBoundsAvx2). Each quotient's
            // floor as RowWalk::floorQuotient takes it, without a division,
            // then put in the low half of its lane, less kBias, by adding
            // toLowWord.
            const v128_t reciprocal = wasm_f64x2_splat(1.0 / edge->d);
            const v128_t step4 = wasm_f64x2_splat(4.0 * edge->step);
            v128_t n01 = wasm_f64x2_make(edge->n, edge->n + edge->step);
            v128_t n23 = wasm_f64x2_add(n01, wasm_f64x2_splat(2.0 * edge->step));
            for (; k < end; k += 4) {
                const v128_t q01 = wasm_f64x2_add(
                    wasm_f64x2_floor(wasm_f64x2_add(wasm_f64x2_mul(n01, reciprocal), nudge)),
                    toLowWord);
                const v128_t q23 = wasm_f64x2_add(
                    wasm_f64x2_floor(wasm_f64x2_add(wasm_f64x2_mul(n23, reciprocal), nudge)),
                    toLowWord);
                wasm_v128_store(out + k, wasm_i32x4_shuffle(q01, q23, 0, 2, 4, 6));
                n01 = wasm_f64x2_add(n01, step4);
                n23 = wasm_f64x2_add(n23, step4);
            }
            k = end;
        }
    };
    sideBounds(walk.lefts, firsts);
    sideBounds(walk.rights, lasts);
    wasm_v128_store(firsts + rows, wasm_i32x4_splat(1));
    wasm_v128_store(lasts + rows, wasm_i32x4_splat(0));
    RowExtent* const drawn = summary != nullptr ? summary->drawn.data() + walk.firstRow : nullptr;
    uint32_t* line = t.color + walk.firstRow * t.colorPitch;
    const int64_t pitch = t.colorPitch;
    // Whether the last group of four rows, reaching past the walk's last
    // row, stays inside the target: then every group is taken whole (the
    // rows past the walk hold no pixels, and are written back unchanged).
    const bool wholeGroups = walk.firstRow + ((rows + 3) & ~int64_t{3}) <= t.height;
    const v128_t one = wasm_i32x4_splat(1);
    const v128_t zero = wasm_i32x4_splat(0);
    const v128_t lastStart8 = wasm_i32x4_splat(t.width - 8);
    const v128_t lastStart16 = wasm_i32x4_splat(t.width - 16);
    const v128_t splat = wasm_i32x4_splat((int32_t)value);
    // Where two rows' extents widen: the first lanes take the smaller value,
    // the end lanes the larger, rows without pixels keep theirs.
    auto widen = [](RowExtent* at, v128_t extents, v128_t filled) {
        const v128_t have = wasm_v128_load(at);
        const v128_t wider = wasm_i32x4_shuffle(wasm_i32x4_min(have, extents),
                                                wasm_i32x4_max(have, extents), 0, 5, 2, 7);
        wasm_v128_store(at, wasm_v128_bitselect(wider, have, filled));
    };
    // A row's `lanes` pixels from `at` read, those of its span (the first
    // `count`) replaced by the colour, and all written back.
    auto blend = [&](uint32_t* at, int32_t count, auto lanes) {
        const int32_t* const mask = kSpanMasks.lanes[count];
        for (int i = 0; i < decltype(lanes)::value; i += 4) {
            v128_t* const pixels = reinterpret_cast<v128_t*>(at + i);
            wasm_v128_store(pixels, wasm_v128_bitselect(splat, wasm_v128_load(pixels),
                                                        wasm_v128_load(mask + i)));
        }
    };
    for (int64_t k = 0; k < rows; k += 4, line += 4 * pitch) {
        const v128_t first = wasm_v128_load(firsts + k);
        const v128_t end = wasm_i32x4_add(wasm_v128_load(lasts + k), one);
        const v128_t length = wasm_i32x4_sub(end, first);
        const v128_t filled = wasm_i32x4_gt(length, zero);
        const bool whole = wholeGroups || k + 4 <= rows;
        if (drawn != nullptr) {
            if (whole) {
                widen(drawn + k, wasm_i32x4_shuffle(first, end, 0, 4, 1, 5),
                      wasm_i32x4_shuffle(filled, filled, 0, 0, 1, 1));
                widen(drawn + k + 2, wasm_i32x4_shuffle(first, end, 2, 6, 3, 7),
                      wasm_i32x4_shuffle(filled, filled, 2, 2, 3, 3));
            } else {
                // The last rows one by one: the vectors would reach past
                // the target's end.
                for (int64_t j = 0; k + j < rows; ++j) {
                    if (lasts[k + j] >= firsts[k + j]) {
                        noteSpan(drawn + k + j, firsts[k + j], lasts[k + j] + 1);
                    }
                }
            }
        }
        // The rows' pixels (a row without pixels blends none, at its row's
        // start; the 8 or 16 pixels blended must lie inside the row).
        alignas(16) int32_t counts[4];
        alignas(16) int32_t starts[4];
        const v128_t count = wasm_i32x4_max(length, zero);
        const v128_t start = wasm_v128_and(first, filled);
        wasm_v128_store(counts, count);
        wasm_v128_store(starts, start);
        if (whole) {
            if (wasm_i32x4_bitmask(wasm_v128_or(wasm_i32x4_gt(length, wasm_i32x4_splat(8)),
                                                wasm_i32x4_gt(start, lastStart8))) == 0) {
                if (wasm_i32x4_bitmask(wasm_i32x4_lt(length, wasm_i32x4_splat(4))) == 0) {
                    // Every span 4 to 8 pixels: its first four and its last
                    // four, with nothing read.
                    for (int j = 0; j < 4; ++j) {
                        uint32_t* const at = line + j * pitch + starts[j];
                        wasm_v128_store(at, splat);
                        wasm_v128_store(at + counts[j] - 4, splat);
                    }
                    continue;
                }
                for (int j = 0; j < 4; ++j) {
                    blend(line + j * pitch + starts[j], counts[j],
                          std::integral_constant<int, 8>());
                }
                continue;
            }
            if (wasm_i32x4_bitmask(wasm_v128_or(wasm_i32x4_gt(length, wasm_i32x4_splat(16)),
                                                wasm_i32x4_gt(start, lastStart16))) == 0) {
                if (wasm_i32x4_bitmask(wasm_i32x4_lt(length, wasm_i32x4_splat(8))) == 0) {
                    // Every span 8 to 16 pixels: its first eight and its
                    // last eight, with nothing read.
                    for (int j = 0; j < 4; ++j) {
                        uint32_t* const at = line + j * pitch + starts[j];
                        uint32_t* const last = at + counts[j] - 8;
                        wasm_v128_store(at, splat);
                        wasm_v128_store(at + 4, splat);
                        wasm_v128_store(last, splat);
                        wasm_v128_store(last + 4, splat);
                    }
                    continue;
                }
                for (int j = 0; j < 4; ++j) {
                    blend(line + j * pitch + starts[j], counts[j],
                          std::integral_constant<int, 16>());
                }
                continue;
            }
        }
        for (int j = 0; j < 4; ++j) {
            if (counts[j] > 0) {
                fillColor(true, line + j * pitch + starts[j], counts[j], value);
            }
        }
    }
    return true;
}
#endif

#if STANDIN_HAVE_AVX2
// fillOneColor's rows for a RowWalk inside the target's columns with AVX2:
// first each side's bounds for all rows, four rows a division, then the
// rows' drawn extents four rows a load and a store, then each row's pixels.
// False (nothing drawn) for a walk of more rows than its scratch arrays.
__attribute__((target("avx2"))) bool fillOneColorRowsAvx2(const Target& t, ColorSummary* summary,
                                                          const RowWalk& walk, uint32_t value) {
    constexpr int64_t kRows = 512;
    const int64_t rows = walk.lastRow - walk.firstRow + 1;
    if (rows > kRows) {
        return false;
    }
    // Four rows more than the walk's: three for the last division's
    // overrun, and rows past the end that hold no pixels.
    alignas(16) int32_t firsts[kRows + 4];
    alignas(16) int32_t lasts[kRows + 4];
    alignas(16) int32_t lengths[4];
    sideBoundsAvx2(walk.lefts, walk.firstRow, rows, firsts);
    sideBoundsAvx2(walk.rights, walk.firstRow, rows, lasts);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(firsts + rows), _mm_set1_epi32(1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lasts + rows), _mm_setzero_si128());
    RowExtent* const drawn = summary != nullptr ? summary->drawn.data() + walk.firstRow : nullptr;
    const __m128i one = _mm_set1_epi32(1);
    uint32_t* line = t.color + walk.firstRow * t.colorPitch;
    const int64_t pitch = t.colorPitch;
    const __m256i splat = _mm256_set1_epi32((int)value);
    const __m256i columns = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i eight = _mm_set1_epi32(8);
    for (int64_t k = 0; k < rows; k += 4, line += 4 * pitch) {
        const __m128i first = _mm_load_si128(reinterpret_cast<const __m128i*>(firsts + k));
        const __m128i end =
            _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(lasts + k)), one);
        const __m128i length = _mm_sub_epi32(end, first);
        _mm_store_si128(reinterpret_cast<__m128i*>(lengths), length);
        if (drawn != nullptr) {
            // Four rows' extents as RowExtent lays them out; the rows with
            // pixels take the smaller first and the larger end, the others
            // (and those past the walk's end) are neither read nor written.
            const __m256i extents =
                _mm256_set_m128i(_mm_unpackhi_epi32(first, end), _mm_unpacklo_epi32(first, end));
            const __m256i filled =
                _mm256_cvtepi32_epi64(_mm_cmpgt_epi32(length, _mm_setzero_si128()));
            int* const at = reinterpret_cast<int*>(drawn + k);
            const __m256i have = _mm256_maskload_epi32(at, filled);
            const __m256i wider = _mm256_blend_epi32(_mm256_min_epi32(have, extents),
                                                     _mm256_max_epi32(have, extents), 0xAA);
            _mm256_maskstore_epi32(at, filled, wider);
        }
        // The four rows' pixels: up to eight in one masked store (none for
        // a row without pixels, the rows past the walk's end among them,
        // whose mask is empty), more with whole stores. Most groups have no
        // row longer than eight: each row's mask straight from its lane.
        const __m128i longRows = _mm_cmpgt_epi32(length, eight);
        if (_mm_testz_si128(longRows, longRows)) {
            const __m256i spans = _mm256_castsi128_si256(length);
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                const __m256i mask = _mm256_cmpgt_epi32(
                    _mm256_permutevar8x32_epi32(spans, _mm256_set1_epi32(j)), columns);
                _mm256_maskstore_epi32(reinterpret_cast<int*>(line + j * pitch + firsts[k + j]),
                                       mask, splat);
            }
            continue;
        }
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const int32_t n = lengths[j];
            uint32_t* const pixels = line + j * pitch + firsts[k + j];
            if (n <= 8) {
                const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), columns);
                _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels), mask, splat);
            } else {
                // Eight at a time, the last eight overlapping the ones
                // before.
                uint32_t* const lastEight = pixels + n - 8;
                for (uint32_t* p = pixels; p < lastEight; p += 8) {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), splat);
                }
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(lastEight), splat);
            }
        }
    }
    return true;
}
#endif

uint16_t depthValue(float z) {
    return depth16(z);
}

} // namespace raster
} // namespace standin
