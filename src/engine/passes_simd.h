#pragma once
// The vector passes, written once for every instruction set: one vector
// holds one component of a block of P::LANES nodes. P is the instruction
// set's traits (in passes_avx2.cpp and passes_avx512.cpp): its vector types,
// loads and stores, and whatever it does its own way (lane masks, the
// reductions over the lanes). Each file that includes this is compiled for
// its own processor, so everything here stays in templates on P inside an
// anonymous namespace: no out-of-line function with external linkage that
// the linker could take from the other file's object.
//
// Four blocks go side by side so that the chains of dependent fused
// multiply-adds keep both FMA pipes busy. The running sums take one fused
// multiply-add per component, in component order; the update is done in
// double, with the same operations in the same order as the reference
// pass, and never fused.

#include <cmath>
#include <cstddef>
#include <utility>

#include "engine/passes.h"

namespace {

constexpr int GROUP = 4;
// With nothing to apply, a last lone block joins the group before it: five
// blocks side by side take hardly longer than four, where a block alone
// waits on its two chains.
constexpr int WIDEST_GROUP = GROUP + 1;
constexpr int PLAIN_MAX_INPUTS = 16;

// float((x - double(w)) * eta + double(w)) on the lanes at w, each half
// converted straight from memory (cheaper than splitting a register). The
// vector operators are the plain instructions; the build contracts nothing,
// so no fused multiply-add creeps in.
template <class P>
inline typename P::dvec updated_half(const float* w, typename P::dvec x, typename P::dvec eta) {
    const typename P::dvec v = P::widen(w);
    return (x - v) * eta + v;
}

template <class P>
inline typename P::vec updated_at(const float* w, typename P::dvec x, typename P::dvec eta) {
    return P::narrow(updated_half<P>(w, x, eta), updated_half<P>(w + P::LANES / 2, x, eta));
}

// How a block takes the pending update.
enum Take : unsigned { NONE = 0, SOME = 1, ALL = 2 };

// The take of a block whose lanes in the square are mask.
template <class P>
inline unsigned take_of(typename P::mask mask) {
    const unsigned m = P::bits(mask);
    return m == 0 ? NONE : m == P::ALL_BITS ? ALL : SOME;
}

// Component j of one block as the sweep reads it: with the pending update
// applied on the lanes of mask (SOME) or on every lane (ALL), and stored.
template <class P, unsigned T>
inline typename P::vec taken(float* __restrict w, typename P::mask mask, typename P::dvec xu, typename P::dvec eta) {
    if constexpr (T == NONE) {
        return P::load(w);
    } else {
        typename P::vec wv = updated_at<P>(w, xu, eta);
        if constexpr (T == SOME) wv = P::blend(mask, P::load(w), wv);
        P::store(w, wv);
        return wv;
    }
}

// The two running sums of the sweep over one component of one block.
template <class P>
inline void accumulate(typename P::vec wv, typename P::vec xs, typename P::vec& sum, typename P::vec& E) {
    sum = P::fmadd(wv, xs, sum);
    const typename P::vec d = xs - wv;
    E = P::fmadd(d, d, E);
}

constexpr unsigned pow3(std::size_t k) { return k == 0 ? 1 : 3 * pow3(k - 1); }

template <class P>
struct GroupArgs {
    float* w;                             // first component of the first block; the others follow at stride
    std::size_t stride;                   // floats from one block to the next
    typename P::mask mask[WIDEST_GROUP];  // lanes to update
    const float* x;                       // pattern swept
    const float* xu;                      // pattern of the pending update
    double eta;
    int n_inputs;
};

// NB blocks side by side; digit k of U in base 3 is the Take of block k.
// The sums stay in registers for the whole sweep. With registers enough
// (P::TAKE_AHEAD), component j + 1 is taken (updated) while component j is
// summed: the long chain of the update then overlaps the sums instead of
// holding them up.
template <class P, int NB, unsigned U, std::size_t... K>
inline void group_sweep(const GroupArgs<P>& a, typename P::vec (&sum_out)[WIDEST_GROUP],
                        typename P::vec (&E_out)[WIDEST_GROUP], std::index_sequence<K...>) {
    using vec = typename P::vec;
    constexpr int L = P::LANES;
    float* __restrict w = a.w;
    const std::size_t stride = a.stride;
    const float* __restrict x = a.x;
    const float* __restrict xup = a.xu;
    const typename P::dvec eta = P::dset1(a.eta);
    const int n = a.n_inputs;
    auto xu_at = [&](int j) { return U != 0 ? P::dset1(double(xup[j])) : typename P::dvec{}; };
    vec sum[NB], E[NB];
    ((sum[K] = vec{}, E[K] = vec{}), ...);
    if constexpr (P::TAKE_AHEAD) {
        vec cur[NB];
        {
            const typename P::dvec xu = xu_at(0);
            ((cur[K] = taken<P, (U / pow3(K)) % 3>(w + K * stride, a.mask[K], xu, eta)), ...);
        }
        for (int j = 0; j + 1 < n; ++j, w += L) {
            const typename P::dvec xu = xu_at(j + 1);
            vec next[NB];
            ((next[K] = taken<P, (U / pow3(K)) % 3>(w + L + K * stride, a.mask[K], xu, eta)), ...);
            const vec xs = P::splat(x + j);
            (accumulate<P>(cur[K], xs, sum[K], E[K]), ...);
            ((cur[K] = next[K]), ...);
        }
        const vec xs = P::splat(x + n - 1);
        (accumulate<P>(cur[K], xs, sum[K], E[K]), ...);
    } else {
        for (int j = 0; j < n; ++j, w += L) {
            const vec xs = P::splat(x + j);
            const typename P::dvec xu = xu_at(j);
            (accumulate<P>(taken<P, (U / pow3(K)) % 3>(w + K * stride, a.mask[K], xu, eta), xs, sum[K], E[K]), ...);
        }
    }
    ((sum_out[K] = sum[K], E_out[K] = E[K]), ...);
}

template <class P, int NB, unsigned U>
void group(const GroupArgs<P>& a, typename P::vec (&sum)[WIDEST_GROUP], typename P::vec (&E)[WIDEST_GROUP]) {
    group_sweep<P, NB, U>(a, sum, E, std::make_index_sequence<NB>{});
}

template <class P>
using GroupFn = void (*)(const GroupArgs<P>&, typename P::vec (&)[WIDEST_GROUP], typename P::vec (&)[WIDEST_GROUP]);

// group<NB, U> for every U of NB base-3 digits.
template <class P, int NB, std::size_t... U>
const GroupFn<P>* group_table(std::index_sequence<U...>) {
    static constexpr GroupFn<P> table[] = {&group<P, NB, unsigned(U)>...};
    return table;
}

// Block b's sums into its nodes' places in out and dist; padding lanes are
// stored nowhere. Returns the distances with padding lanes at infinity,
// never the nearest.
template <class P>
inline typename P::vec store_sums(const Interleaved& lay, int b, float* out, float* dist, typename P::vec sum,
                                  typename P::vec E) {
    constexpr int L = P::LANES;
    const int first = L * b;
    if (first + L <= lay.n_nodes) {
        P::storeu(out + first, sum);
        P::storeu(dist + first, E);
        return E;
    }
    const typename P::mask valid = P::valid_mask(lay, b);
    P::store_lanes(out + first, valid, sum);
    P::store_lanes(dist + first, valid, E);
    return P::blend(valid, P::set1(INFINITY), E);
}

// Per lane: the smallest distance so far, and whether some distance was NaN.
template <class P>
struct LaneBest {
    typename P::vec min = P::set1(INFINITY);
    typename P::nan_acc nan = P::nan_none();

    void take(typename P::vec E) {
        min = P::min(E, min);  // a NaN in E keeps min
        P::nan_take(nan, E);
    }

    // The smallest distance of blocks b0, b0 + step, ... below b1 and the
    // last node that has it, from their finished distances.
    void into(const Interleaved& lay, const float* dist, int b0, int b1, int step, RangeWinner& best) const {
        best.index = -1;
        best.nan = P::any_nan(nan);
        best.min = INFINITY;
        if (best.nan) return;
        const typename P::vec m = P::min_all(min);
        best.min = P::first(m);
        const int n = blocks_in(b0, b1, step);
        for (int b = b0 + step * (n - 1); n > 0 && b >= b0; b -= step) {
            const int first = P::LANES * b;
            const typename P::mask valid = P::valid_mask(lay, b);
            const typename P::vec v = P::load_lanes(dist + first, valid);
            const unsigned eq = P::equal_bits(valid, v, m);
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
template <class P, int NI>
void plain_sweep(const Interleaved& lay, const float* __restrict x, float* __restrict out, float* __restrict dist,
                 int b0, int b1, int step, RangeWinner& best) {
    using vec = typename P::vec;
    using ivec = typename P::ivec;
    constexpr int L = P::LANES;
    const int n_inputs = NI > 0 ? NI : lay.n_inputs;
    const std::size_t stride = lay.block_floats;
    const float* __restrict w = lay.w + std::size_t(b0) * stride;
    // A known number of inputs keeps the pattern in registers.
    vec xv[NI > 0 ? NI : 1];
    if constexpr (NI > 0)
        for (int j = 0; j < NI; ++j) xv[j] = P::splat(x + j);
    auto distances = [&](vec& sum, vec& E) {
        sum = vec{};
        E = vec{};
        auto term = [&](int j) {
            const vec xs = NI > 0 ? xv[j] : P::splat(x + j);
            const vec wv = P::load(w + std::size_t(j) * L);
            sum = P::fmadd(wv, xs, sum);
            const vec d = xs - wv;
            E = P::fmadd(d, d, E);
        };
        if constexpr (P::UNROLL_PLAIN) {
            // A loop of 3 or 4 turns per block costs more than its body.
#pragma GCC unroll 4
            for (int j = 0; j < n_inputs; ++j) term(j);
        } else {
            for (int j = 0; j < n_inputs; ++j) term(j);
        }
        w += stride * std::size_t(step);
    };
    vec lane_min = P::set1(INFINITY);
    ivec lane_index = P::iset1(-1);
    typename P::nan_acc nan = P::nan_none();
    ivec idx = P::iota(L * b0);
    const ivec index_step = P::iset1(L * step);
    // "Not greater": an equal distance further on takes over. Without NaN
    // the smaller of the two is the one taken.
    auto track = [&](vec E, typename P::mask take) {
        lane_min = P::min(E, lane_min);
        lane_index = P::iselect(take, lane_index, idx);
        idx = P::iadd(idx, index_step);
    };
    const int b_full = lay.n_nodes / L < b1 ? lay.n_nodes / L : b1;
    int b = b0;
    for (; b < b_full; b += step) {
        vec sum, E;
        distances(sum, E);
        P::storeu(out + L * b, sum);
        P::storeu(dist + L * b, E);
        P::nan_take(nan, E);
        track(E, P::not_greater(E, lane_min));
    }
    if (b < b1) {
        // The last block, with padding lanes: stored nowhere, never the nearest.
        vec sum, E;
        distances(sum, E);
        const typename P::mask valid = P::valid_mask(lay, b);
        P::store_lanes(out + L * b, valid, sum);
        P::store_lanes(dist + L * b, valid, E);
        E = P::blend(valid, P::set1(INFINITY), E);
        P::nan_take(nan, E);
        track(E, P::not_greater_on(valid, E, lane_min));
    }
    // NaN never enters lane_min, so the nearest node is worked out without a
    // branch; with a NaN the caller ignores it.
    best.nan = P::any_nan(nan);
    const vec m = P::min_all(lane_min);
    best.min = P::first(m);
    best.index = P::last_index_at(lane_min, m, lane_index);
}

template <class P>
void sweep(const Interleaved& lay, const PendingUpdate& u, const float* x, float* out, float* dist, int b0, int b1,
           int step, bool backward, RangeWinner& best) {
    // Long rows keep the blocks side by side, which hides the latency of the
    // sums. Short ones track the nearest node as they go, in node order.
    if (!u.active && lay.n_inputs <= PLAIN_MAX_INPUTS) {
        return with_inputs(lay.n_inputs, [&](auto NI) { plain_sweep<P, NI()>(lay, x, out, dist, b0, b1, step, best); });
    }
    const GroupFn<P>* const table4 = group_table<P, GROUP>(std::make_index_sequence<pow3(GROUP)>{});
    const GroupFn<P>* const table2 = group_table<P, 2>(std::make_index_sequence<pow3(2)>{});
    const std::size_t stride = lay.block_floats;
    GroupArgs<P> a;
    a.stride = stride * std::size_t(step);
    a.x = x;
    a.xu = u.x;
    a.eta = u.eta;
    a.n_inputs = lay.n_inputs;
    LaneBest<P> lanes;
    typename P::vec sum[WIDEST_GROUP], E[WIDEST_GROUP];
    // The nearest node is found from the finished distances, so the order of
    // the blocks is free.
    const BlockUnits units(b0, b1, step, GROUP);
    // The last group and the lone block after it, as five (registers
    // allowing), when the update, if any, takes none of them.
    const int five_b = b0 + step * GROUP * (units.n_groups - 1);
    bool has_five = P::TAKE_AHEAD && units.n_groups > 0 && units.pairs == 0 && units.count == units.n_groups + 1;
    for (int k = 0; has_five && u.active && k < WIDEST_GROUP; ++k) {
        const int bk = five_b + k * step;
        has_five = !block_may_meet(lay, bk, u.sq) || take_of<P>(P::square_mask(lay, bk, u.sq)) == NONE;
    }
    for (int i = 0; i < units.count; ++i) {
        int b, nb;
        units.at(i, backward, b, nb);
        if (has_five && nb == 1) continue;
        a.w = lay.w + std::size_t(b) * stride;
        if (has_five && b == five_b) {
            for (auto& m : a.mask) m = P::no_lanes();
            group<P, WIDEST_GROUP, NONE>(a, sum, E);
            for (int k = 0; k < WIDEST_GROUP; ++k)
                lanes.take(store_sums<P>(lay, b + k * step, out, dist, sum[k], E[k]));
            continue;
        }
        unsigned U = 0;
        for (int k = nb - 1; k >= 0; --k) {
            const int bk = b + k * step;
            unsigned take = NONE;
            a.mask[k] = P::no_lanes();
            if (u.active && block_may_meet(lay, bk, u.sq)) {
                a.mask[k] = P::square_mask(lay, bk, u.sq);
                take = take_of<P>(a.mask[k]);
            }
            U = 3 * U + take;
        }
        if (nb == GROUP)
            table4[U](a, sum, E);
        else if (nb == 2)
            table2[U](a, sum, E);
        else if (U == ALL)
            group<P, 1, ALL>(a, sum, E);
        else if (U == SOME)
            group<P, 1, SOME>(a, sum, E);
        else
            group<P, 1, NONE>(a, sum, E);
        for (int k = 0; k < nb; ++k) lanes.take(store_sums<P>(lay, b + k * step, out, dist, sum[k], E[k]));
    }
    lanes.into(lay, dist, b0, b1, step, best);
}

// Several patterns at once over a list of blocks with nothing pending:
// each component of a block is loaded once for all of them, so a map larger
// than the cache is read once for NK steps rather than NK times. Per node
// and pattern the sums are those of the sweep. NB blocks side by side,
// NB x NK pairs of chains of fused multiply-adds in flight.
template <class P, int NB, int NK>
inline void many_group(const Interleaved& lay, const int32_t* blocks, const float* const* xs,
                       typename P::vec (&sum)[NB][NK], typename P::vec (&E)[NB][NK]) {
    using vec = typename P::vec;
    constexpr int L = P::LANES;
    const float* w[NB];
    const float* x[NK];
#pragma GCC unroll 8
    for (int b = 0; b < NB; ++b) w[b] = lay.w + std::size_t(blocks[b]) * lay.block_floats;
#pragma GCC unroll 8
    for (int k = 0; k < NK; ++k) x[k] = xs[k];
#pragma GCC unroll 8
    for (int b = 0; b < NB; ++b)
#pragma GCC unroll 8
        for (int k = 0; k < NK; ++k) sum[b][k] = E[b][k] = vec{};
    const int n = lay.n_inputs;
    for (int j = 0; j < n; ++j) {
        vec xv[NK];
#pragma GCC unroll 8
        for (int k = 0; k < NK; ++k) xv[k] = P::splat(x[k] + j);
#pragma GCC unroll 8
        for (int b = 0; b < NB; ++b) {
            const vec wv = P::load(w[b] + std::size_t(j) * L);
#pragma GCC unroll 8
            for (int k = 0; k < NK; ++k) accumulate<P>(wv, xv[k], sum[b][k], E[b][k]);
        }
    }
}

// The results of the NB blocks into the rows of the NK patterns.
template <class P, int NB, int NK>
inline void many_store(const Interleaved& lay, const int32_t* blocks, float* const* out, float* const* dist,
                       const typename P::vec (&sum)[NB][NK], const typename P::vec (&E)[NB][NK]) {
    for (int k = 0; k < NB; ++k)
        for (int i = 0; i < NK; ++i) store_sums<P>(lay, blocks[k], out[i], dist[i], sum[k][i], E[k][i]);
}

// NB blocks at a time, then the last few in groups half as large, and so on:
// a short list (the blocks one square moved) still keeps chains side by side.
template <class P, int NB, int NK>
void many_by(const Interleaved& lay, const float* const* xs, float* const* out, float* const* dist,
             const int32_t* blocks, int count) {
    using vec = typename P::vec;
    int i = 0;
    for (; i + NB <= count; i += NB) {
        vec sum[NB][NK], E[NB][NK];
        many_group<P, NB, NK>(lay, blocks + i, xs, sum, E);
        many_store<P, NB, NK>(lay, blocks + i, out, dist, sum, E);
    }
    if constexpr (NB > 1)
        if (i < count) many_by<P, NB / 2, NK>(lay, xs, out, dist, blocks + i, count - i);
}

template <class P, int NK>
void many_n(const Interleaved& lay, const float* const* xs, float* const* out, float* const* dist,
            const int32_t* blocks, int count) {
    // As many blocks side by side as keep the chains in registers.
    constexpr int NB = P::MANY_CHAINS / NK > 1 ? P::MANY_CHAINS / NK : 1;
    many_by<P, NB, NK>(lay, xs, out, dist, blocks, count);
}

template <class P>
void many(const Interleaved& lay, int n_patterns, const float* const* xs, float* const* out, float* const* dist,
          const int32_t* blocks, int count) {
    static_assert(MANY_PATTERNS == 4);
    switch (n_patterns) {
    case 1:
        return many_n<P, 1>(lay, xs, out, dist, blocks, count);
    case 2:
        return many_n<P, 2>(lay, xs, out, dist, blocks, count);
    case 3:
        return many_n<P, 3>(lay, xs, out, dist, blocks, count);
    case 4:
        return many_n<P, 4>(lay, xs, out, dist, blocks, count);
    default:
        return;
    }
}

// The nearest node of a finished row of distances (indexed like the lanes),
// by the winner rule (net/winner_rule.h); with a NaN in the row, nan is set
// instead.
template <class P>
void nearest(const Interleaved& lay, const float* dist, RangeWinner& best) {
    constexpr int L = P::LANES;
    LaneBest<P> lanes;
    for (int b = 0; b < lay.n_blocks; ++b) {
        const typename P::mask valid = P::valid_mask(lay, b);
        lanes.take(P::blend(valid, P::set1(INFINITY), P::load_lanes(dist + L * b, valid)));
    }
    lanes.into(lay, dist, 0, lay.n_blocks, 1, best);
}

template <class P, int NI>
void apply_n(const Interleaved& lay, const PendingUpdate& u, int b0, int b1, int step) {
    constexpr int L = P::LANES;
    const int n_inputs = NI > 0 ? NI : lay.n_inputs;
    const std::size_t stride = lay.block_floats;
    const typename P::dvec eta = P::dset1(u.eta);
    const typename P::vec zero{};
    const Square sq = u.sq;
    const float* __restrict xu = u.x;
    float* __restrict dead = u.dead;
    float* __restrict w0 = lay.w;
    typename P::dvec xv[NI > 0 ? NI : 1];
    if constexpr (NI > 0)
        for (int j = 0; j < NI; ++j) xv[j] = P::dset1(double(xu[j]));
    for (int b = b0; b < b1; b += step) {
        if (!block_may_meet(lay, b, sq)) continue;
        const typename P::mask mask = P::square_mask(lay, b, sq);
        const unsigned m = P::bits(mask);
        if (m == 0) continue;
        if (dead) P::store_lanes(dead + L * b, mask, zero);
        float* w = w0 + std::size_t(b) * stride;
        constexpr unsigned LOW = (1u << (L / 2)) - 1;
        if (NI == 0 && ((m & ~LOW) == 0 || (m & LOW) == 0)) {
            // The lanes of one half (a small square): that half alone,
            // with half the conversions and arithmetic. Not worth it with
            // a handful of inputs, where the test costs more than it saves.
            const int half = (m & LOW) == 0 ? L / 2 : 0;
            const unsigned hm = half ? m >> (L / 2) : m;
            for (int j = 0; j < n_inputs; ++j) {
                float* wj = w + std::size_t(j) * L;
                P::store_half(wj, half, hm, updated_half<P>(wj + half, P::dset1(double(xu[j])), eta));
            }
            continue;
        }
        for (int j = 0; j < n_inputs; ++j) {
            float* wj = w + std::size_t(j) * L;
            const typename P::vec wv = updated_at<P>(wj, NI > 0 ? xv[j] : P::dset1(double(xu[j])), eta);
            P::store_aligned_lanes(wj, mask, m == P::ALL_BITS, wv);
        }
    }
}

template <class P>
void apply(const Interleaved& lay, const PendingUpdate& u, int b0, int b1, int step) {
    if (!u.active) return;
    with_inputs(lay.n_inputs, [&](auto NI) { apply_n<P, NI()>(lay, u, b0, b1, step); });
}

// The passes of the instruction set P.
template <class P>
constexpr StepPasses simd_passes() {
    return StepPasses{P::LANES, sweep<P>, apply<P>, many<P>, nearest<P>};
}

}  // namespace
