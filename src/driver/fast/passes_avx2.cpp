// The passes with AVX2 and FMA: one 8-lane vector holds one component of a
// block of 8 nodes. Four blocks go side by side so that the chains of
// dependent fused multiply-adds keep both FMA pipes busy. The update is
// done in double, with the same operations in the same order as the
// reference pass, and never fused.

#include "driver/fast/passes.h"

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <utility>

namespace {

constexpr int LANES = 8;  // nodes per block

constexpr int GROUP = 4;
constexpr int PLAIN_MAX_INPUTS = 16;

// All ones on the lanes of block b that lie in sq.
inline __m256 square_mask(const Interleaved& lay, int b, const Square& sq) {
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lay.row + LANES * b));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lay.col + LANES * b));
    __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(sq.top), r),
                                  _mm256_cmpgt_epi32(r, _mm256_set1_epi32(sq.bottom)));
    out = _mm256_or_si256(out, _mm256_cmpgt_epi32(_mm256_set1_epi32(sq.left), c));
    out = _mm256_or_si256(out, _mm256_cmpgt_epi32(c, _mm256_set1_epi32(sq.right)));
    return _mm256_castsi256_ps(_mm256_xor_si256(out, _mm256_set1_epi32(-1)));
}

// All ones on the lanes of block b that hold a node.
inline __m256 valid_mask(const Interleaved& lay, int b) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(lay.nNodes - LANES * b), lane));
}

// float((x - double(w)) * eta + double(w)) on the 8 lanes at w, each half
// converted straight from memory (cheaper than splitting a register).
inline __m256 updated_at(const float* w, __m256d x, __m256d eta) {
    __m256d lo = _mm256_cvtps_pd(_mm_load_ps(w));
    __m256d hi = _mm256_cvtps_pd(_mm_load_ps(w + 4));
    lo = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(x, lo), eta), lo);
    hi = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(x, hi), eta), hi);
    return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
}

// How a block takes the pending update.
enum Take : unsigned { NONE = 0, SOME = 1, ALL = 2 };

// One component of one block: the pending update on the lanes of mask
// (SOME) or on every lane (ALL), then the two running sums of the sweep.
template <unsigned T>
inline void component(float* __restrict w, const __m256* mask, __m256 xs, __m256d xu, __m256d eta, __m256& sum,
                      __m256& E) {
    __m256 wv;
    if constexpr (T == NONE) {
        wv = _mm256_load_ps(w);
    } else {
        wv = updated_at(w, xu, eta);
        if constexpr (T == SOME) wv = _mm256_blendv_ps(_mm256_load_ps(w), wv, *mask);
        _mm256_store_ps(w, wv);
    }
    sum = _mm256_fmadd_ps(wv, xs, sum);
    const __m256 d = _mm256_sub_ps(xs, wv);
    E = _mm256_fmadd_ps(d, d, E);
}

constexpr unsigned pow3(std::size_t k) { return k == 0 ? 1 : 3 * pow3(k - 1); }

struct GroupArgs {
    float* w;            // first component of the first block; the others follow at stride
    std::size_t stride;  // floats from one block to the next
    __m256 mask[GROUP];  // lanes to update
    const float* x;      // pattern swept
    const float* xu;     // pattern of the pending update
    double eta;
    int nInputs;
};

// NB blocks side by side; digit k of U in base 3 is the Take of block k.
// The sums stay in registers for the whole sweep.
template <int NB, unsigned U, std::size_t... K>
inline void group_sweep(const GroupArgs& a, __m256 (&sumOut)[GROUP], __m256 (&EOut)[GROUP],
                        std::index_sequence<K...>) {
    float* __restrict w = a.w;
    const std::size_t stride = a.stride;
    const float* __restrict x = a.x;
    const float* __restrict xup = a.xu;
    const __m256d eta = _mm256_set1_pd(a.eta);
    const int n = a.nInputs;
    __m256 sum[NB], E[NB];
    ((sum[K] = _mm256_setzero_ps(), E[K] = _mm256_setzero_ps()), ...);
    for (int j = 0; j < n; ++j, w += LANES) {
        const __m256 xs = _mm256_broadcast_ss(x + j);
        __m256d xu = _mm256_setzero_pd();
        if constexpr (U != 0) xu = _mm256_set1_pd(double(xup[j]));
        (component<(U / pow3(K)) % 3>(w + K * stride, &a.mask[K], xs, xu, eta, sum[K], E[K]), ...);
    }
    ((sumOut[K] = sum[K], EOut[K] = E[K]), ...);
}

template <int NB, unsigned U>
void group(const GroupArgs& a, __m256 (&sum)[GROUP], __m256 (&E)[GROUP]) {
    group_sweep<NB, U>(a, sum, E, std::make_index_sequence<NB>{});
}

using GroupFn = void (*)(const GroupArgs&, __m256 (&)[GROUP], __m256 (&)[GROUP]);

// group<GROUP, U> for every U of GROUP base-3 digits.
template <std::size_t... U>
const GroupFn* group4_table(std::index_sequence<U...>) {
    static constexpr GroupFn table[] = {&group<GROUP, unsigned(U)>...};
    return table;
}

// Per lane: the smallest distance so far, and the sum of all, which is NaN
// exactly when some distance is (distances are never negative).
struct LaneBest {
    __m256 min = _mm256_set1_ps(INFINITY);
    __m256 sum = _mm256_setzero_ps();

    void take(__m256 E) {
        min = _mm256_min_ps(E, min);  // a NaN in E keeps min
        sum = _mm256_add_ps(sum, E);
    }

    // The smallest distance of blocks [b0, b1) and the last node that has
    // it, from their finished distances.
    void into(const Interleaved& lay, const float* dist, int b0, int b1, RangeWinner& best) const {
        __m256 m = _mm256_min_ps(min, _mm256_permute2f128_ps(min, min, 1));
        m = _mm256_min_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
        m = _mm256_min_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
        __m256 t = _mm256_add_ps(sum, _mm256_permute2f128_ps(sum, sum, 1));
        t = _mm256_add_ps(t, _mm256_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 3, 2)));
        t = _mm256_add_ps(t, _mm256_shuffle_ps(t, t, _MM_SHUFFLE(2, 3, 0, 1)));
        best.min = _mm256_cvtss_f32(m);
        best.index = -1;
        best.nan = std::isnan(_mm256_cvtss_f32(t));
        if (best.nan) return;
        for (int b = b1 - 1; b >= b0; --b) {
            const int first = LANES * b;
            const __m256 valid = valid_mask(lay, b);
            const __m256 v = _mm256_maskload_ps(dist + first, _mm256_castps_si256(valid));
            const int eq = _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(v, m, _CMP_EQ_OQ), valid));
            if (eq) {
                best.index = first + 31 - __builtin_clz(unsigned(eq));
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
    __m256 xv[NI > 0 ? NI : 1];
    if constexpr (NI > 0)
        for (int j = 0; j < NI; ++j) xv[j] = _mm256_broadcast_ss(x + j);
    auto distances = [&](__m256& sum, __m256& E) {
        sum = _mm256_setzero_ps();
        E = _mm256_setzero_ps();
        for (int j = 0; j < nInputs; ++j) {
            const __m256 xs = NI > 0 ? xv[j] : _mm256_broadcast_ss(x + j);
            const __m256 wv = _mm256_load_ps(w + std::size_t(j) * LANES);
            sum = _mm256_fmadd_ps(wv, xs, sum);
            const __m256 d = _mm256_sub_ps(xs, wv);
            E = _mm256_fmadd_ps(d, d, E);
        }
        w += stride;
    };
    __m256 laneMin = _mm256_set1_ps(INFINITY);
    __m256 laneIdx = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    __m256 total = _mm256_setzero_ps();  // NaN exactly when some distance is
    __m256i idx = _mm256_add_epi32(_mm256_set1_epi32(LANES * b0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i step = _mm256_set1_epi32(LANES);
    // "Not greater": an equal distance further on takes over. Without NaN
    // the smaller of the two is the one taken.
    auto track = [&](__m256 E, __m256 take) {
        laneMin = _mm256_min_ps(E, laneMin);
        laneIdx = _mm256_blendv_ps(laneIdx, _mm256_castsi256_ps(idx), take);
        idx = _mm256_add_epi32(idx, step);
    };
    const int bFull = lay.nNodes / LANES < b1 ? lay.nNodes / LANES : b1;
    int b = b0;
    for (; b < bFull; ++b) {
        __m256 sum, E;
        distances(sum, E);
        _mm256_storeu_ps(out + LANES * b, sum);
        _mm256_storeu_ps(dist + LANES * b, E);
        total = _mm256_add_ps(total, E);
        track(E, _mm256_cmp_ps(E, laneMin, _CMP_LE_OQ));
    }
    if (b < b1) {
        // The last block, with padding lanes: stored nowhere, never the nearest.
        __m256 sum, E;
        distances(sum, E);
        const __m256 valid = valid_mask(lay, b);
        _mm256_maskstore_ps(out + LANES * b, _mm256_castps_si256(valid), sum);
        _mm256_maskstore_ps(dist + LANES * b, _mm256_castps_si256(valid), E);
        E = _mm256_blendv_ps(_mm256_set1_ps(INFINITY), E, valid);
        total = _mm256_add_ps(total, E);
        track(E, _mm256_and_ps(valid, _mm256_cmp_ps(E, laneMin, _CMP_LE_OQ)));
    }
    __m256 t = _mm256_add_ps(total, _mm256_permute2f128_ps(total, total, 1));
    t = _mm256_add_ps(t, _mm256_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 3, 2)));
    t = _mm256_add_ps(t, _mm256_shuffle_ps(t, t, _MM_SHUFFLE(2, 3, 0, 1)));
    best.nan = std::isnan(_mm256_cvtss_f32(t));
    __m256 m = _mm256_min_ps(laneMin, _mm256_permute2f128_ps(laneMin, laneMin, 1));
    m = _mm256_min_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm256_min_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    // The highest index among the lanes at the smallest distance (-1 elsewhere).
    __m256i at = _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_set1_epi32(-1)), laneIdx, _mm256_cmp_ps(laneMin, m, _CMP_EQ_OQ)));
    at = _mm256_max_epi32(at, _mm256_permute2x128_si256(at, at, 1));
    at = _mm256_max_epi32(at, _mm256_shuffle_epi32(at, _MM_SHUFFLE(1, 0, 3, 2)));
    at = _mm256_max_epi32(at, _mm256_shuffle_epi32(at, _MM_SHUFFLE(2, 3, 0, 1)));
    best.min = _mm256_cvtss_f32(m);
    best.index = _mm256_cvtsi256_si32(at);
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
    __m256 sum[GROUP], E[GROUP];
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
            a.mask[k] = _mm256_setzero_ps();
            if (u.active && block_may_meet(lay, b + k, u.sq)) {
                a.mask[k] = square_mask(lay, b + k, u.sq);
                const int m = _mm256_movemask_ps(a.mask[k]);
                take = m == 0 ? NONE : m == 0xff ? ALL : SOME;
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
                _mm256_storeu_ps(out + first, sum[k]);
                _mm256_storeu_ps(dist + first, E[k]);
                lanes.take(E[k]);
            } else {
                // Padding lanes: stored nowhere, never the nearest.
                const __m256 valid = valid_mask(lay, b + k);
                _mm256_maskstore_ps(out + first, _mm256_castps_si256(valid), sum[k]);
                _mm256_maskstore_ps(dist + first, _mm256_castps_si256(valid), E[k]);
                lanes.take(_mm256_blendv_ps(_mm256_set1_ps(INFINITY), E[k], valid));
            }
        }
    }
    lanes.into(lay, dist, b0, b1, best);
}

template <int NI>
void apply_n(const Interleaved& lay, const PendingUpdate& u, int b0, int b1) {
    const int nInputs = NI > 0 ? NI : lay.nInputs;
    const std::size_t stride = std::size_t(nInputs) * LANES;
    const __m256d eta = _mm256_set1_pd(u.eta);
    const __m256 zero = _mm256_setzero_ps();
    const Square sq = u.sq;
    const float* __restrict xu = u.x;
    float* __restrict dead = u.dead;
    float* __restrict w0 = lay.w;
    __m256d xv[NI > 0 ? NI : 1];
    if constexpr (NI > 0)
        for (int j = 0; j < NI; ++j) xv[j] = _mm256_set1_pd(double(xu[j]));
    for (int b = b0; b < b1; ++b) {
        if (!block_may_meet(lay, b, sq)) continue;
        const __m256 mask = square_mask(lay, b, sq);
        const int m = _mm256_movemask_ps(mask);
        if (m == 0) continue;
        if (dead) _mm256_maskstore_ps(dead + LANES * b, _mm256_castps_si256(mask), zero);
        float* w = w0 + std::size_t(b) * stride;
        for (int j = 0; j < nInputs; ++j) {
            float* wj = w + std::size_t(j) * LANES;
            __m256 wv = updated_at(wj, NI > 0 ? xv[j] : _mm256_set1_pd(double(xu[j])), eta);
            if (m != 0xff) wv = _mm256_blendv_ps(_mm256_load_ps(wj), wv, mask);
            _mm256_store_ps(wj, wv);
        }
    }
}

void apply(const Interleaved& lay, const PendingUpdate& u, int b0, int b1) {
    if (!u.active) return;
    with_inputs(lay.nInputs, [&](auto NI) { apply_n<NI()>(lay, u, b0, b1); });
}

}  // namespace

const StepPasses avx2_passes = {LANES, sweep, apply};
