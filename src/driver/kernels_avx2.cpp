// The passes with AVX2 and FMA: one 8-lane vector holds one component of a
// block of 8 nodes. Four blocks go side by side so that the chains of
// dependent fused multiply-adds keep both FMA pipes busy. The update is
// done in double, with the same operations in the same order as the
// reference pass, and never fused.

#include "driver/kernels_passes.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <utility>

namespace {

constexpr int GROUP = 4;

// float((x - double(w)) * eta + double(w)) on every lane.
inline __m256 updated(__m256 w, __m256d x, __m256d eta) {
    __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(w));
    __m256d hi = _mm256_cvtps_pd(_mm256_extractf128_ps(w, 1));
    lo = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(x, lo), eta), lo);
    hi = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(x, hi), eta), hi);
    return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
}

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

// One component of one block: the pending update where Upd, then the two
// running sums of the sweep.
template <bool Upd>
inline void component(float* w, __m256 mask, __m256 xs, __m256d xu, __m256d eta, __m256& sum, __m256& E) {
    __m256 wv = _mm256_load_ps(w);
    if constexpr (Upd) {
        wv = _mm256_blendv_ps(wv, updated(wv, xu, eta), mask);
        _mm256_store_ps(w, wv);
    }
    sum = _mm256_fmadd_ps(wv, xs, sum);
    const __m256 d = _mm256_sub_ps(xs, wv);
    E = _mm256_fmadd_ps(d, d, E);
}

struct GroupArgs {
    float* w[GROUP];     // first component of each block
    __m256 mask[GROUP];  // lanes to update
    const float* x;      // pattern swept
    const float* xu;     // pattern of the pending update
    __m256d eta;
    int nInputs;
};

// NB blocks side by side; bit k of U: block k takes the pending update.
template <int NB, unsigned U, std::size_t... K>
inline void group_sweep(const GroupArgs& a, __m256 (&sum)[GROUP], __m256 (&E)[GROUP], std::index_sequence<K...>) {
    ((sum[K] = _mm256_setzero_ps(), E[K] = _mm256_setzero_ps()), ...);
    for (int j = 0; j < a.nInputs; ++j) {
        const __m256 xs = _mm256_broadcast_ss(a.x + j);
        __m256d xu = _mm256_setzero_pd();
        if constexpr (U != 0) xu = _mm256_set1_pd(double(a.xu[j]));
        const std::size_t off = std::size_t(j) * LANES;
        (component<((U >> K) & 1u) != 0>(a.w[K] + off, a.mask[K], xs, xu, a.eta, sum[K], E[K]), ...);
    }
}

template <int NB, unsigned U>
void group(const GroupArgs& a, __m256 (&sum)[GROUP], __m256 (&E)[GROUP]) {
    group_sweep<NB, U>(a, sum, E, std::make_index_sequence<NB>{});
}

using GroupFn = void (*)(const GroupArgs&, __m256 (&)[GROUP], __m256 (&)[GROUP]);

// group<GROUP, U> for every U.
template <std::size_t... U>
const GroupFn* group4_table(std::index_sequence<U...>) {
    static constexpr GroupFn table[] = {&group<GROUP, unsigned(U)>...};
    return table;
}

// Per lane: the smallest distance so far and the last node that had it.
struct LaneBest {
    __m256 min = _mm256_set1_ps(INFINITY);
    __m256i index = _mm256_set1_epi32(-1);
    __m256 nan = _mm256_setzero_ps();

    void take(__m256 E, int first, __m256 valid) {
        const __m256i idx = _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256 le = _mm256_and_ps(_mm256_cmp_ps(E, min, _CMP_LE_OQ), valid);
        min = _mm256_blendv_ps(min, E, le);
        index = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(index), _mm256_castsi256_ps(idx), le));
        nan = _mm256_or_ps(nan, _mm256_and_ps(_mm256_cmp_ps(E, E, _CMP_UNORD_Q), valid));
    }

    void into(RangeWinner& best) const {
        alignas(32) float m[LANES];
        alignas(32) int32_t i[LANES];
        _mm256_store_ps(m, min);
        _mm256_store_si256(reinterpret_cast<__m256i*>(i), index);
        float MinimunDistance = INFINITY;
        int32_t Winner = -1;
        for (int l = 0; l < LANES; ++l) {
            if (i[l] < 0) continue;
            if (Winner < 0 || m[l] < MinimunDistance || (m[l] == MinimunDistance && i[l] > Winner)) {
                MinimunDistance = m[l];
                Winner = i[l];
            }
        }
        best.min = MinimunDistance;
        best.index = Winner;
        best.nan = _mm256_movemask_ps(nan) != 0;
    }
};

void sweep(const Interleaved& lay, const PendingUpdate& u, const float* x, float* out, float* dist, int b0, int b1,
           RangeWinner& best) {
    const GroupFn* const table4 = group4_table(std::make_index_sequence<1u << GROUP>{});
    const std::size_t stride = std::size_t(lay.nInputs) * LANES;
    GroupArgs a;
    a.x = x;
    a.xu = u.x;
    a.eta = _mm256_set1_pd(u.eta);
    a.nInputs = lay.nInputs;
    LaneBest lanes;
    __m256 sum[GROUP], E[GROUP];
    for (int b = b0; b < b1;) {
        const int nb = b1 - b >= GROUP ? GROUP : 1;
        unsigned U = 0;
        for (int k = 0; k < nb; ++k) {
            a.w[k] = lay.w + std::size_t(b + k) * stride;
            a.mask[k] = _mm256_setzero_ps();
            if (u.active && block_may_meet(lay, b + k, u.sq)) {
                a.mask[k] = square_mask(lay, b + k, u.sq);
                if (_mm256_movemask_ps(a.mask[k]) != 0) U |= 1u << k;
            }
        }
        if (nb == GROUP)
            table4[U](a, sum, E);
        else if (U)
            group<1, 1>(a, sum, E);
        else
            group<1, 0>(a, sum, E);
        for (int k = 0; k < nb; ++k) {
            const int first = LANES * (b + k);
            if (first + LANES <= lay.nNodes) {
                _mm256_storeu_ps(out + first, sum[k]);
                _mm256_storeu_ps(dist + first, E[k]);
                lanes.take(E[k], first, _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
            } else {
                const __m256 valid = valid_mask(lay, b + k);
                _mm256_maskstore_ps(out + first, _mm256_castps_si256(valid), sum[k]);
                _mm256_maskstore_ps(dist + first, _mm256_castps_si256(valid), E[k]);
                lanes.take(E[k], first, valid);
            }
        }
        b += nb;
    }
    lanes.into(best);
}

void apply(const Interleaved& lay, const PendingUpdate& u, int b0, int b1) {
    if (!u.active) return;
    const std::size_t stride = std::size_t(lay.nInputs) * LANES;
    const __m256d eta = _mm256_set1_pd(u.eta);
    for (int b = b0; b < b1; ++b) {
        if (!block_may_meet(lay, b, u.sq)) continue;
        const __m256 mask = square_mask(lay, b, u.sq);
        if (_mm256_movemask_ps(mask) == 0) continue;
        float* w = lay.w + std::size_t(b) * stride;
        for (int j = 0; j < lay.nInputs; ++j) {
            float* wj = w + std::size_t(j) * LANES;
            const __m256 wv = _mm256_load_ps(wj);
            _mm256_store_ps(wj, _mm256_blendv_ps(wv, updated(wv, _mm256_set1_pd(double(u.x[j])), eta), mask));
        }
    }
}

}  // namespace

const StepPasses avx2_passes = {sweep, apply};

#else

// Not an x86 processor: never entered (kernel_path_available says no).
const StepPasses avx2_passes = {nullptr, nullptr};

#endif
