// The passes in plain C++ over the interleaved layout, for any processor.
// The lanes of a block are independent, so the compiler may run them side by
// side; each lane follows the arithmetic of net/vector_arith.h.

#include <cmath>
#include <cstddef>

#include "engine/passes.h"

namespace {

constexpr int LANES = 8;  // nodes per block

// The lanes of block b that lie in u's square; false when none does.
bool lanes_in_square(const Interleaved& lay, const PendingUpdate& u, int b, bool (&in)[LANES]) {
    bool any = false;
    for (int l = 0; l < LANES; ++l) {
        in[l] = u.active && lane_in(lay, b, l, u.sq);
        any = any || in[l];
    }
    return any;
}

// The update of the reference pass, on the lanes of one block.
void update_block(float* w, int n_inputs, const PendingUpdate& u, const bool (&in)[LANES]) {
    const double eta = u.eta;
    for (int j = 0; j < n_inputs; ++j) {
        const double x = double(u.x[j]);
        float* wj = w + std::size_t(j) * LANES;
        for (int l = 0; l < LANES; ++l)
            if (in[l]) wj[l] = float((x - double(wj[l])) * eta + double(wj[l]));
    }
}

void apply(const Interleaved& lay, const PendingUpdate& u, int b0, int b1, int step) {
    if (!u.active) return;
    for (int b = b0; b < b1; b += step) {
        if (!block_may_meet(lay, b, u.sq)) continue;
        bool in[LANES];
        if (!lanes_in_square(lay, u, b, in)) continue;
        update_block(lay.w + std::size_t(b) * lay.block_floats, lay.n_inputs, u, in);
        if (u.dead)
            for (int l = 0; l < LANES; ++l)
                if (in[l]) u.dead[LANES * b + l] = 0.0f;
    }
}

// The two running sums of every lane of the block at w for pattern x.
void block_sums(const float* w, const float* x, int n_inputs, float (&sum)[LANES], float (&E)[LANES]) {
    for (int l = 0; l < LANES; ++l) sum[l] = E[l] = 0.0f;
    for (int j = 0; j < n_inputs; ++j) {
        const float xj = x[j];
        const float* wj = w + std::size_t(j) * LANES;
        for (int l = 0; l < LANES; ++l) {
            sum[l] = std::fmaf(wj[l], xj, sum[l]);
            const float d = xj - wj[l];
            E[l] = std::fmaf(d, d, E[l]);
        }
    }
}

// Node n at distance E into the nearest so far, nodes taken in order.
// Without NaN the winner rule (net/winner_rule.h) picks the last node at
// the smallest distance; that is what "not greater" finds here.
void track(float E, int32_t n, RangeWinner& best) {
    if (std::isnan(E)) {
        best.nan = true;
    } else if (E <= best.min) {
        best.min = E;
        best.index = n;
    }
}

// In node order whatever is asked: the nearest node is tracked as the sweep goes.
void sweep(const Interleaved& lay, const PendingUpdate& u, const float* x, float* out, float* dist, int b0, int b1,
           int step, bool /*backward*/, RangeWinner& best) {
    const int n_inputs = lay.n_inputs;
    best = RangeWinner{INFINITY, -1, false};
    for (int b = b0; b < b1; b += step) {
        float* w = lay.w + std::size_t(b) * lay.block_floats;
        if (u.active && block_may_meet(lay, b, u.sq)) {
            bool in[LANES];
            if (lanes_in_square(lay, u, b, in)) update_block(w, n_inputs, u, in);
        }
        float sum[LANES], E[LANES];
        block_sums(w, x, n_inputs, sum, E);
        const int first = LANES * b;
        const int n_valid = lay.n_nodes - first < LANES ? lay.n_nodes - first : LANES;
        for (int l = 0; l < n_valid; ++l) {
            out[first + l] = sum[l];
            dist[first + l] = E[l];
            track(E[l], first + l, best);
        }
    }
}

// Each block once for all the patterns.
void many(const Interleaved& lay, int n_patterns, const float* const* xs, float* const* out, float* const* dist,
          const int32_t* blocks, int count) {
    for (int c = 0; c < count; ++c) {
        const int b = blocks[c];
        const float* w = lay.w + std::size_t(b) * lay.block_floats;
        const int first = LANES * b;
        const int n_valid = lay.n_nodes - first < LANES ? lay.n_nodes - first : LANES;
        for (int i = 0; i < n_patterns; ++i) {
            float sum[LANES], E[LANES];
            block_sums(w, xs[i], lay.n_inputs, sum, E);
            for (int l = 0; l < n_valid; ++l) {
                out[i][first + l] = sum[l];
                dist[i][first + l] = E[l];
            }
        }
    }
}

void nearest(const Interleaved& lay, const float* dist, RangeWinner& best) {
    best = RangeWinner{INFINITY, -1, false};
    for (int n = 0; n < lay.n_nodes; ++n) track(dist[n], n, best);
}

}  // namespace

const StepPasses portable_passes = {LANES, sweep, apply, many, nearest};
