// The passes with AVX-512 (F and DQ): one 16-lane vector holds one component
// of a block of 16 nodes, and mask registers pick the lanes of a square and
// the lanes that hold a node. Otherwise the shape of the AVX2 passes: four
// blocks side by side keep both FMA pipes busy, and the update is done in
// double, with the same operations in the same order as the reference pass,
// and never fused.

// GCC 12 takes the undefined source operand inside many of these
// intrinsics for an uninitialized variable (fixed in GCC 13).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <utility>

#include "driver/fast/passes.h"

namespace {

constexpr int LANES = 16;  // nodes per block
constexpr __mmask16 ALL_LANES = 0xffff;

constexpr int GROUP = 4;
constexpr int PLAIN_MAX_INPUTS = 16;

// The lanes of block b that lie in sq.
inline __mmask16 square_mask(const Interleaved& lay, int b, const Square& sq) {
    const __m512i r = _mm512_loadu_si512(lay.row + LANES * b);
    const __m512i c = _mm512_loadu_si512(lay.col + LANES * b);
    __mmask16 in = _mm512_cmp_epi32_mask(r, _mm512_set1_epi32(sq.top), _MM_CMPINT_NLT);
    in = _mm512_mask_cmp_epi32_mask(in, r, _mm512_set1_epi32(sq.bottom), _MM_CMPINT_LE);
    in = _mm512_mask_cmp_epi32_mask(in, c, _mm512_set1_epi32(sq.left), _MM_CMPINT_NLT);
    return _mm512_mask_cmp_epi32_mask(in, c, _mm512_set1_epi32(sq.right), _MM_CMPINT_LE);
}

// The lanes of block b that hold a node.
inline __mmask16 valid_mask(const Interleaved& lay, int b) {
    const int n = lay.nNodes - LANES * b;
    return n >= LANES ? ALL_LANES : __mmask16((1u << n) - 1);
}

// float((x - double(w)) * eta + double(w)) on the 16 lanes at w, each half
// converted straight from memory.
inline __m512 updated_at(const float* w, __m512d x, __m512d eta) {
    __m512d lo = _mm512_cvtps_pd(_mm256_load_ps(w));
    __m512d hi = _mm512_cvtps_pd(_mm256_load_ps(w + 8));
    lo = _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(x, lo), eta), lo);
    hi = _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(x, hi), eta), hi);
    return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(lo)), _mm512_cvtpd_ps(hi), 1);
}

// How a block takes the pending update.
enum Take : unsigned { NONE = 0, SOME = 1, ALL = 2 };

// Component j of one block as the sweep reads it: with the pending update
// applied on the lanes of mask (SOME) or on every lane (ALL), and stored.
template <unsigned T>
inline __m512 taken(float* __restrict w, __mmask16 mask, __m512d xu, __m512d eta) {
    if constexpr (T == NONE) {
        return _mm512_load_ps(w);
    } else {
        __m512 wv = updated_at(w, xu, eta);
        if constexpr (T == SOME) wv = _mm512_mask_blend_ps(mask, _mm512_load_ps(w), wv);
        _mm512_store_ps(w, wv);
        return wv;
    }
}

// The two running sums of the sweep over one component of one block.
inline void accumulate(__m512 wv, __m512 xs, __m512& sum, __m512& E) {
    sum = _mm512_fmadd_ps(wv, xs, sum);
    const __m512 d = _mm512_sub_ps(xs, wv);
    E = _mm512_fmadd_ps(d, d, E);
}

constexpr unsigned pow3(std::size_t k) { return k == 0 ? 1 : 3 * pow3(k - 1); }

struct GroupArgs {
    float* w;                // first component of the first block; the others follow at stride
    std::size_t stride;      // floats from one block to the next
    __mmask16 mask[GROUP];   // lanes to update
    const float* x;          // pattern swept
    const float* xu;         // pattern of the pending update
    double eta;
    int nInputs;
};

// NB blocks side by side; digit k of U in base 3 is the Take of block k.
// The sums stay in registers for the whole sweep. Component j + 1 is taken
// (updated) while component j is summed: the long chain of the update then
// overlaps the sums instead of holding them up.
template <int NB, unsigned U, std::size_t... K>
inline void group_sweep(const GroupArgs& a, __m512 (&sumOut)[GROUP], __m512 (&EOut)[GROUP],
                        std::index_sequence<K...>) {
    float* __restrict w = a.w;
    const std::size_t stride = a.stride;
    const float* __restrict x = a.x;
    const float* __restrict xup = a.xu;
    const __m512d eta = _mm512_set1_pd(a.eta);
    const int n = a.nInputs;
    auto xu_at = [&](int j) { return U != 0 ? _mm512_set1_pd(double(xup[j])) : _mm512_setzero_pd(); };
    __m512 sum[NB], E[NB], cur[NB];
    ((sum[K] = _mm512_setzero_ps(), E[K] = _mm512_setzero_ps()), ...);
    {
        const __m512d xu = xu_at(0);
        ((cur[K] = taken<(U / pow3(K)) % 3>(w + K * stride, a.mask[K], xu, eta)), ...);
    }
    for (int j = 0; j + 1 < n; ++j, w += LANES) {
        const __m512d xu = xu_at(j + 1);
        __m512 next[NB];
        ((next[K] = taken<(U / pow3(K)) % 3>(w + LANES + K * stride, a.mask[K], xu, eta)), ...);
        const __m512 xs = _mm512_set1_ps(x[j]);
        (accumulate(cur[K], xs, sum[K], E[K]), ...);
        ((cur[K] = next[K]), ...);
    }
    const __m512 xs = _mm512_set1_ps(x[n - 1]);
    (accumulate(cur[K], xs, sum[K], E[K]), ...);
    ((sumOut[K] = sum[K], EOut[K] = E[K]), ...);
}

template <int NB, unsigned U>
void group(const GroupArgs& a, __m512 (&sum)[GROUP], __m512 (&E)[GROUP]) {
    group_sweep<NB, U>(a, sum, E, std::make_index_sequence<NB>{});
}

using GroupFn = void (*)(const GroupArgs&, __m512 (&)[GROUP], __m512 (&)[GROUP]);

// group<GROUP, U> for every U of GROUP base-3 digits.
template <std::size_t... U>
const GroupFn* group4_table(std::index_sequence<U...>) {
    static constexpr GroupFn table[] = {&group<GROUP, unsigned(U)>...};
    return table;
}

// The smallest of the 16 lanes. No lane is NaN here (the caller checked),
// so the order of the minimums does not matter.
inline float lane_min(__m512 v) {
    __m256 m = _mm256_min_ps(_mm512_castps512_ps256(v), _mm512_extractf32x8_ps(v, 1));
    __m128 h = _mm_min_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
    h = _mm_min_ps(h, _mm_movehl_ps(h, h));
    h = _mm_min_ss(h, _mm_movehdup_ps(h));
    return _mm_cvtss_f32(h);
}

// Whether some lane is NaN.
inline bool any_nan(__m512 v) { return _mm512_cmp_ps_mask(v, v, _CMP_UNORD_Q) != 0; }

// Per lane: the smallest distance so far, and whether some distance was NaN.
struct LaneBest {
    __m512 min = _mm512_set1_ps(INFINITY);
    __mmask16 nan = 0;

    void take(__m512 E) {
        min = _mm512_min_ps(E, min);  // a NaN in E keeps min
        nan |= _mm512_cmp_ps_mask(E, E, _CMP_UNORD_Q);
    }

    // The smallest distance of blocks [b0, b1) and the last node that has
    // it, from their finished distances.
    void into(const Interleaved& lay, const float* dist, int b0, int b1, RangeWinner& best) const {
        best.index = -1;
        best.nan = nan != 0;
        best.min = INFINITY;
        if (best.nan) return;
        const float m = lane_min(min);
        best.min = m;
        const __m512 mv = _mm512_set1_ps(m);
        for (int b = b1 - 1; b >= b0; --b) {
            const int first = LANES * b;
            const __mmask16 valid = valid_mask(lay, b);
            const __m512 v = _mm512_maskz_loadu_ps(valid, dist + first);
            const unsigned eq = _mm512_mask_cmp_ps_mask(valid, v, mv, _CMP_EQ_OQ);
            if (eq) {
                best.index = first + 31 - __builtin_clz(eq);
                return;
            }
        }
    }
};

// The sweep with no update to apply, for maps small enough that the update
// went in at once: no square to test, and the nearest node is tracked per
// lane as the sweep goes (the last node of the lane at the lane's smallest
// distance), so the distances are not read back and no branch depends on them.
// NI > 0: a map of exactly NI inputs, whose loop over the components the
// compiler unrolls; 0: any number.
template <int NI>
void plain_sweep(const Interleaved& lay, const float* __restrict x, float* __restrict out, float* __restrict dist,
                 int b0, int b1, RangeWinner& best) {
    const int nInputs = NI > 0 ? NI : lay.nInputs;
    const std::size_t stride = std::size_t(nInputs) * LANES;
    const float* __restrict w = lay.w + std::size_t(b0) * stride;
    // A known number of inputs keeps the pattern in registers.
    __m512 xv[NI > 0 ? NI : 1];
    if constexpr (NI > 0)
        for (int j = 0; j < NI; ++j) xv[j] = _mm512_set1_ps(x[j]);
    auto distances = [&](__m512& sum, __m512& E) {
        sum = _mm512_setzero_ps();
        E = _mm512_setzero_ps();
        // Unrolled: a loop of 3 or 4 turns per block costs more than its body.
#pragma GCC unroll 4
        for (int j = 0; j < nInputs; ++j) {
            const __m512 xs = NI > 0 ? xv[j] : _mm512_set1_ps(x[j]);
            const __m512 wv = _mm512_load_ps(w + std::size_t(j) * LANES);
            sum = _mm512_fmadd_ps(wv, xs, sum);
            const __m512 d = _mm512_sub_ps(xs, wv);
            E = _mm512_fmadd_ps(d, d, E);
        }
        w += stride;
    };
    __m512 laneMin = _mm512_set1_ps(INFINITY);
    __m512i laneIdx = _mm512_set1_epi32(-1);
    __mmask16 nan = 0;
    __m512i idx = _mm512_add_epi32(_mm512_set1_epi32(LANES * b0),
                                   _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m512i step = _mm512_set1_epi32(LANES);
    // "Not greater": an equal distance further on takes over. Without NaN
    // the smaller of the two is the one taken.
    auto track = [&](__m512 E, __mmask16 take) {
        laneMin = _mm512_min_ps(E, laneMin);
        laneIdx = _mm512_mask_mov_epi32(laneIdx, take, idx);
        idx = _mm512_add_epi32(idx, step);
    };
    const int bFull = lay.nNodes / LANES < b1 ? lay.nNodes / LANES : b1;
    int b = b0;
    for (; b < bFull; ++b) {
        __m512 sum, E;
        distances(sum, E);
        _mm512_storeu_ps(out + LANES * b, sum);
        _mm512_storeu_ps(dist + LANES * b, E);
        nan |= _mm512_cmp_ps_mask(E, E, _CMP_UNORD_Q);
        track(E, _mm512_cmp_ps_mask(E, laneMin, _CMP_LE_OQ));
    }
    if (b < b1) {
        // The last block, with padding lanes: stored nowhere, never the nearest.
        __m512 sum, E;
        distances(sum, E);
        const __mmask16 valid = valid_mask(lay, b);
        _mm512_mask_storeu_ps(out + LANES * b, valid, sum);
        _mm512_mask_storeu_ps(dist + LANES * b, valid, E);
        E = _mm512_mask_blend_ps(valid, _mm512_set1_ps(INFINITY), E);
        nan |= _mm512_cmp_ps_mask(E, E, _CMP_UNORD_Q);
        track(E, _mm512_mask_cmp_ps_mask(valid, E, laneMin, _CMP_LE_OQ));
    }
    best.nan = nan != 0;
    best.min = INFINITY;
    best.index = -1;
    if (best.nan) return;
    const float m = lane_min(laneMin);
    // The highest index among the lanes at the smallest distance.
    const __mmask16 at = _mm512_cmp_ps_mask(laneMin, _mm512_set1_ps(m), _CMP_EQ_OQ);
    best.min = m;
    best.index = _mm512_mask_reduce_max_epi32(at, laneIdx);
}

void sweep(const Interleaved& lay, const PendingUpdate& u, const float* x, float* out, float* dist, int b0, int b1,
           bool backward, RangeWinner& best) {
    // Long rows keep the blocks side by side, which hides the latency of the
    // sums. Short ones track the nearest node as they go, in node order.
    if (!u.active && lay.nInputs <= PLAIN_MAX_INPUTS) {
        return with_inputs(lay.nInputs, [&](auto NI) { plain_sweep<NI()>(lay, x, out, dist, b0, b1, best); });
    }
    const GroupFn* const table4 = group4_table(std::make_index_sequence<pow3(GROUP)>{});
    const std::size_t stride = std::size_t(lay.nInputs) * LANES;
    GroupArgs a;
    a.stride = stride;
    a.x = x;
    a.xu = u.x;
    a.eta = u.eta;
    a.nInputs = lay.nInputs;
    LaneBest lanes;
    __m512 sum[GROUP], E[GROUP];
    // The nearest node is found from the finished distances, so the order of
    // the blocks is free.
    const BlockUnits units(b0, b1, GROUP);
    for (int i = 0; i < units.count; ++i) {
        int b, nb;
        units.at(i, backward, b, nb);
        a.w = lay.w + std::size_t(b) * stride;
        unsigned U = 0;
        for (int k = nb - 1; k >= 0; --k) {
            unsigned take = NONE;
            a.mask[k] = 0;
            if (u.active && block_may_meet(lay, b + k, u.sq)) {
                a.mask[k] = square_mask(lay, b + k, u.sq);
                take = a.mask[k] == 0 ? NONE : a.mask[k] == ALL_LANES ? ALL : SOME;
            }
            U = 3 * U + take;
        }
        if (nb == GROUP)
            table4[U](a, sum, E);
        else if (U == ALL)
            group<1, ALL>(a, sum, E);
        else if (U == SOME)
            group<1, SOME>(a, sum, E);
        else
            group<1, NONE>(a, sum, E);
        for (int k = 0; k < nb; ++k) {
            const int first = LANES * (b + k);
            if (first + LANES <= lay.nNodes) {
                _mm512_storeu_ps(out + first, sum[k]);
                _mm512_storeu_ps(dist + first, E[k]);
                lanes.take(E[k]);
            } else {
                // Padding lanes: stored nowhere, never the nearest.
                const __mmask16 valid = valid_mask(lay, b + k);
                _mm512_mask_storeu_ps(out + first, valid, sum[k]);
                _mm512_mask_storeu_ps(dist + first, valid, E[k]);
                lanes.take(_mm512_mask_blend_ps(valid, _mm512_set1_ps(INFINITY), E[k]));
            }
        }
    }
    lanes.into(lay, dist, b0, b1, best);
}

template <int NI>
void apply_n(const Interleaved& lay, const PendingUpdate& u, int b0, int b1) {
    const int nInputs = NI > 0 ? NI : lay.nInputs;
    const std::size_t stride = std::size_t(nInputs) * LANES;
    const __m512d eta = _mm512_set1_pd(u.eta);
    const __m512 zero = _mm512_setzero_ps();
    const Square sq = u.sq;
    const float* __restrict xu = u.x;
    float* __restrict dead = u.dead;
    float* __restrict w0 = lay.w;
    __m512d xv[NI > 0 ? NI : 1];
    if constexpr (NI > 0)
        for (int j = 0; j < NI; ++j) xv[j] = _mm512_set1_pd(double(xu[j]));
    for (int b = b0; b < b1; ++b) {
        if (!block_may_meet(lay, b, sq)) continue;
        const __mmask16 mask = square_mask(lay, b, sq);
        if (mask == 0) continue;
        if (dead) _mm512_mask_storeu_ps(dead + LANES * b, mask, zero);
        float* w = w0 + std::size_t(b) * stride;
        for (int j = 0; j < nInputs; ++j) {
            float* wj = w + std::size_t(j) * LANES;
            const __m512 wv = updated_at(wj, NI > 0 ? xv[j] : _mm512_set1_pd(double(xu[j])), eta);
            _mm512_mask_store_ps(wj, mask, wv);
        }
    }
}

void apply(const Interleaved& lay, const PendingUpdate& u, int b0, int b1) {
    if (!u.active) return;
    with_inputs(lay.nInputs, [&](auto NI) { apply_n<NI()>(lay, u, b0, b1); });
}

}  // namespace

const StepPasses avx512_passes = {LANES, sweep, apply};
