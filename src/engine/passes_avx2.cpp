// The passes with AVX2 and FMA: 8-lane vectors, and lane masks held in
// vectors (all ones on a lane taken). 16 vector registers are too few to
// take the next component ahead of the sums.

#include <immintrin.h>

#include <cmath>

#include "engine/passes_simd.h"

namespace {

struct Avx2 {
    using vec = __m256;
    using dvec = __m256d;
    using ivec = __m256i;
    using mask = __m256;     // all ones on a lane taken
    using nan_acc = __m256;  // the sum of the distances: NaN exactly when one is (none is negative)
    static constexpr int LANES = 8;
    static constexpr unsigned ALL_BITS = 0xff;
    static constexpr bool TAKE_AHEAD = false;
    // Pairs of running sums that many() keeps in registers.
    static constexpr int MANY_CHAINS = 4;
    static constexpr bool UNROLL_PLAIN = false;

    static vec set1(float v) { return _mm256_set1_ps(v); }
    static vec splat(const float* p) { return _mm256_broadcast_ss(p); }
    static vec load(const float* p) { return _mm256_load_ps(p); }
    static void store(float* p, vec v) { _mm256_store_ps(p, v); }
    static void storeu(float* p, vec v) { _mm256_storeu_ps(p, v); }
    static vec fmadd(vec a, vec b, vec c) { return _mm256_fmadd_ps(a, b, c); }
    static vec min(vec a, vec b) { return _mm256_min_ps(a, b); }

    static dvec dset1(double v) { return _mm256_set1_pd(v); }
    // Half a block, from memory to double.
    static dvec widen(const float* p) { return _mm256_cvtps_pd(_mm_load_ps(p)); }
    // h as floats into half `half` (0 or LANES / 2) of the component at
    // the aligned p, on the lanes of that half whose bits are in m.
    static void store_half(float* p, int half, unsigned m, dvec h) {
        const __m128i bit = _mm_and_si128(_mm_set1_epi32(int(m)), _mm_setr_epi32(1, 2, 4, 8));
        const __m128 on = _mm_castsi128_ps(_mm_cmpgt_epi32(bit, _mm_setzero_si128()));
        _mm_store_ps(p + half, _mm_blendv_ps(_mm_load_ps(p + half), _mm256_cvtpd_ps(h), on));
    }
    static vec narrow(dvec lo, dvec hi) { return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo)); }

    // The lanes of block b that lie in sq.
    static mask square_mask(const Interleaved& lay, int b, const Square& sq) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lay.row + LANES * b));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lay.col + LANES * b));
        __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(sq.top), r),
                                      _mm256_cmpgt_epi32(r, _mm256_set1_epi32(sq.bottom)));
        out = _mm256_or_si256(out, _mm256_cmpgt_epi32(_mm256_set1_epi32(sq.left), c));
        out = _mm256_or_si256(out, _mm256_cmpgt_epi32(c, _mm256_set1_epi32(sq.right)));
        return _mm256_castsi256_ps(_mm256_xor_si256(out, _mm256_set1_epi32(-1)));
    }
    // The lanes of block b that hold a node.
    static mask valid_mask(const Interleaved& lay, int b) {
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        return _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(lay.n_nodes - LANES * b), lane));
    }
    static mask no_lanes() { return _mm256_setzero_ps(); }
    static unsigned bits(mask m) { return unsigned(_mm256_movemask_ps(m)); }
    // b on the lanes of m, a on the others.
    static vec blend(mask m, vec a, vec b) { return _mm256_blendv_ps(a, b, m); }
    static vec load_lanes(const float* p, mask m) { return _mm256_maskload_ps(p, _mm256_castps_si256(m)); }
    static void store_lanes(float* p, mask m, vec v) { _mm256_maskstore_ps(p, _mm256_castps_si256(m), v); }
    // v into the lanes of m at the aligned p (all: every lane).
    static void store_aligned_lanes(float* p, mask m, bool all, vec v) {
        if (!all) v = _mm256_blendv_ps(_mm256_load_ps(p), v, m);
        _mm256_store_ps(p, v);
    }
    static mask not_greater(vec a, vec b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static mask not_greater_on(mask on, vec a, vec b) { return _mm256_and_ps(on, _mm256_cmp_ps(a, b, _CMP_LE_OQ)); }
    static unsigned equal_bits(mask on, vec a, vec b) {
        return unsigned(_mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(a, b, _CMP_EQ_OQ), on)));
    }

    static nan_acc nan_none() { return _mm256_setzero_ps(); }
    static void nan_take(nan_acc& acc, vec E) { acc = _mm256_add_ps(acc, E); }
    static bool any_nan(nan_acc acc) {
        __m256 t = _mm256_add_ps(acc, _mm256_permute2f128_ps(acc, acc, 1));
        t = _mm256_add_ps(t, _mm256_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 3, 2)));
        t = _mm256_add_ps(t, _mm256_shuffle_ps(t, t, _MM_SHUFFLE(2, 3, 0, 1)));
        return std::isnan(_mm256_cvtss_f32(t));
    }
    // The smallest lane on every lane. No lane is NaN here (the caller
    // checked), so the order of the minimums does not matter.
    static vec min_all(vec v) {
        __m256 m = _mm256_min_ps(v, _mm256_permute2f128_ps(v, v, 1));
        m = _mm256_min_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm256_min_ps(m, _mm256_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    }
    static float first(vec v) { return _mm256_cvtss_f32(v); }

    static ivec iset1(int v) { return _mm256_set1_epi32(v); }
    // first, first + 1, ... on the lanes.
    static ivec iota(int first) {
        return _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static ivec iadd(ivec a, ivec b) { return _mm256_add_epi32(a, b); }
    // b on the lanes of m, a on the others.
    static ivec iselect(mask m, ivec a, ivec b) {
        return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), m));
    }
    // The highest of idx on the lanes where v equals m (every lane of m the same).
    static int last_index_at(vec v, vec m, ivec idx) {
        __m256i at = iselect(_mm256_cmp_ps(v, m, _CMP_EQ_OQ), _mm256_set1_epi32(-1), idx);
        at = _mm256_max_epi32(at, _mm256_permute2x128_si256(at, at, 1));
        at = _mm256_max_epi32(at, _mm256_shuffle_epi32(at, _MM_SHUFFLE(1, 0, 3, 2)));
        at = _mm256_max_epi32(at, _mm256_shuffle_epi32(at, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm256_cvtsi256_si32(at);
    }
};

}  // namespace

const StepPasses avx2_passes = simd_passes<Avx2>();
