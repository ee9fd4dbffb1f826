// The passes with AVX-512 (F and DQ): 16-lane vectors, and mask registers
// pick the lanes of a square and the lanes that hold a node. 32 vector
// registers leave room to take the next component ahead of the sums.

// GCC 12 takes the undefined source operand inside many of these
// intrinsics for an uninitialized variable (fixed in GCC 13).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>

#include "engine/passes_simd.h"

namespace {

struct Avx512 {
    using vec = __m512;
    using dvec = __m512d;
    using ivec = __m512i;
    using mask = __mmask16;
    using nan_acc = __mmask16;  // the lanes where some distance was NaN
    static constexpr int LANES = 16;
    static constexpr unsigned ALL_BITS = 0xffff;
    static constexpr bool TAKE_AHEAD = true;
    // Pairs of running sums that many() keeps in registers.
    static constexpr int MANY_CHAINS = 8;
    static constexpr bool UNROLL_PLAIN = true;

    static vec set1(float v) { return _mm512_set1_ps(v); }
    static vec splat(const float* p) { return _mm512_set1_ps(*p); }
    static vec load(const float* p) { return _mm512_load_ps(p); }
    static void store(float* p, vec v) { _mm512_store_ps(p, v); }
    static void storeu(float* p, vec v) { _mm512_storeu_ps(p, v); }
    static vec fmadd(vec a, vec b, vec c) { return _mm512_fmadd_ps(a, b, c); }
    static vec min(vec a, vec b) { return _mm512_min_ps(a, b); }

    static dvec dset1(double v) { return _mm512_set1_pd(v); }
    // Half a block, from memory to double.
    static dvec widen(const float* p) { return _mm512_cvtps_pd(_mm256_load_ps(p)); }
    // h as floats into half `half` (0 or LANES / 2) of the component at
    // the aligned p, on the lanes of that half whose bits are in m. One
    // aligned store: a masked store across a cache line costs much more.
    static void store_half(float* p, int half, unsigned m, dvec h) {
        const __m256 f = _mm512_cvtpd_ps(h);
        const __m512 v = half ? _mm512_insertf32x8(_mm512_setzero_ps(), f, 1) : _mm512_castps256_ps512(f);
        _mm512_mask_store_ps(p, __mmask16(m << half), v);
    }
    static vec narrow(dvec lo, dvec hi) {
        return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(lo)), _mm512_cvtpd_ps(hi), 1);
    }

    // The lanes of block b that lie in sq.
    static mask square_mask(const Interleaved& lay, int b, const Square& sq) {
        const __m512i r = _mm512_loadu_si512(lay.row + LANES * b);
        const __m512i c = _mm512_loadu_si512(lay.col + LANES * b);
        __mmask16 in = _mm512_cmp_epi32_mask(r, _mm512_set1_epi32(sq.top), _MM_CMPINT_NLT);
        in = _mm512_mask_cmp_epi32_mask(in, r, _mm512_set1_epi32(sq.bottom), _MM_CMPINT_LE);
        in = _mm512_mask_cmp_epi32_mask(in, c, _mm512_set1_epi32(sq.left), _MM_CMPINT_NLT);
        return _mm512_mask_cmp_epi32_mask(in, c, _mm512_set1_epi32(sq.right), _MM_CMPINT_LE);
    }
    // The lanes of block b that hold a node.
    static mask valid_mask(const Interleaved& lay, int b) {
        const int n = lay.n_nodes - LANES * b;
        return n >= LANES ? mask(ALL_BITS) : mask((1u << n) - 1);
    }
    static mask no_lanes() { return 0; }
    static unsigned bits(mask m) { return m; }
    // b on the lanes of m, a on the others.
    static vec blend(mask m, vec a, vec b) { return _mm512_mask_blend_ps(m, a, b); }
    static vec load_lanes(const float* p, mask m) { return _mm512_maskz_loadu_ps(m, p); }
    static void store_lanes(float* p, mask m, vec v) { _mm512_mask_storeu_ps(p, m, v); }
    // v into the lanes of m at the aligned p; a masked store needs no "all".
    static void store_aligned_lanes(float* p, mask m, bool, vec v) { _mm512_mask_store_ps(p, m, v); }
    static mask not_greater(vec a, vec b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
    static mask not_greater_on(mask on, vec a, vec b) { return _mm512_mask_cmp_ps_mask(on, a, b, _CMP_LE_OQ); }
    static unsigned equal_bits(mask on, vec a, vec b) { return _mm512_mask_cmp_ps_mask(on, a, b, _CMP_EQ_OQ); }

    static nan_acc nan_none() { return 0; }
    static void nan_take(nan_acc& acc, vec E) { acc |= _mm512_cmp_ps_mask(E, E, _CMP_UNORD_Q); }
    static bool any_nan(nan_acc acc) { return acc != 0; }
    // The smallest lane on every lane. No lane is NaN here (the caller
    // checked), so the order of the minimums does not matter.
    static vec min_all(vec v) {
        __m256 m = _mm256_min_ps(_mm512_castps512_ps256(v), _mm512_extractf32x8_ps(v, 1));
        __m128 h = _mm_min_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
        h = _mm_min_ps(h, _mm_movehl_ps(h, h));
        h = _mm_min_ss(h, _mm_movehdup_ps(h));
        return _mm512_set1_ps(_mm_cvtss_f32(h));
    }
    static float first(vec v) { return _mm512_cvtss_f32(v); }

    static ivec iset1(int v) { return _mm512_set1_epi32(v); }
    // first, first + 1, ... on the lanes.
    static ivec iota(int first) {
        return _mm512_add_epi32(_mm512_set1_epi32(first),
                                _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    }
    static ivec iadd(ivec a, ivec b) { return _mm512_add_epi32(a, b); }
    // b on the lanes of m, a on the others.
    static ivec iselect(mask m, ivec a, ivec b) { return _mm512_mask_mov_epi32(a, m, b); }
    // The highest of idx on the lanes where v equals m.
    static int last_index_at(vec v, vec m, ivec idx) {
        return _mm512_mask_reduce_max_epi32(_mm512_cmp_ps_mask(v, m, _CMP_EQ_OQ), idx);
    }
};

}  // namespace

const StepPasses avx512_passes = simd_passes<Avx512>();
