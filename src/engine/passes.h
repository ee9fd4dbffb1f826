#pragma once
// The fast passes of one instruction set over the node-interleaved copy of
// the weights. Nodes go in blocks of L = lanes, the vector width of the
// passes: block b holds nodes L*b .. L*b + L - 1, component j of lane l at
// w[(b * n_inputs + j) * L + l], so one vector load takes component j of a
// whole block. Lanes past the last node are padding: zero weights, never
// stored anywhere and never winners.
//
// Within a node nothing is reordered: its sums run over j = 0, 1, ... in
// order, with the same operations as the reference passes, so every value
// is bit-identical to theirs. Only nodes run side by side.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/step_engine.h"

struct Interleaved {
    float* w = nullptr;      // n_blocks * block_floats floats, 64-byte aligned
    int32_t* row = nullptr;  // map row of each lane's node; FAR for padding lanes
    int32_t* col = nullptr;  // map column likewise
    int n_blocks = 0;
    int n_inputs = 0;
    int n_nodes = 0;
    int side = 0;
    int lanes = 0;  // nodes per block
    // Floats from one block to the next: n_inputs * lanes, and maybe a few
    // cache lines more, so that the blocks a thread sweeps side by side do
    // not fall on the same cache sets.
    std::size_t block_floats = 0;
};

// Row and column of a padding lane: outside every square.
constexpr int32_t FAR = int32_t(1) << 30;

// An update already decided but not yet applied: the next sweep applies it
// on its way over the weights, so each step reads the weights once.
struct PendingUpdate {
    bool active = false;
    const float* x = nullptr;  // the pattern of the step that made it
    double eta = 0.0;          // that step's rate
    Square sq{};               // never empty while active
    // When set, applying the update also clears the dead flags of the
    // square's nodes (indexed by node, like the lanes).
    float* dead = nullptr;
};

// The nearest node of a range of blocks, by the winner rule
// (net/winner_rule.h): the smallest distance, the highest index among
// equals. When a distance of the range is NaN, nan is set and the caller
// scans the whole row instead.
struct alignas(64) RangeWinner {
    float min = 0.0f;
    int32_t index = -1;  // -1: no node in the range
    bool nan = false;
};

// One instruction set. The blocks of one call, b0, b0 + step, ... below b1,
// belong to one thread.
struct StepPasses {
    int lanes;  // of the layout they take
    // Applies u to the blocks (when active), then sweeps pattern x over them:
    // out[n] = activation, dist[n] = squared distance of every node of the
    // blocks, and their nearest node into best. backward asks for the blocks
    // last first, so that a sweep over more blocks than the cache holds
    // starts in those the previous sweep left there; the results do not
    // depend on it, and a set of passes may ignore it.
    void (*sweep)(const Interleaved& lay, const PendingUpdate& u, const float* x, float* out, float* dist, int b0,
                  int b1, int step, bool backward, RangeWinner& best);
    // Applies u to the blocks.
    void (*apply)(const Interleaved& lay, const PendingUpdate& u, int b0, int b1, int step);
    // Sweeps n_patterns patterns (1 to MANY_PATTERNS) over the count blocks
    // listed, with no update pending: out[i][n] and dist[i][n] are the
    // activation and squared distance of node n for pattern xs[i], as sweep
    // gives them.
    void (*many)(const Interleaved& lay, int n_patterns, const float* const* xs, float* const* out, float* const* dist,
                 const int32_t* blocks, int count);
    // The nearest node of a row of distances of the whole map, as sweep
    // finds it (dist indexed like the lanes, padding lanes ignored).
    void (*nearest)(const Interleaved& lay, const float* dist, RangeWinner& best);
};

// The most patterns one call of StepPasses::many takes.
constexpr int MANY_PATTERNS = 4;

extern const StepPasses portable_passes;
// Enter only on a processor with AVX2 and FMA.
extern const StepPasses avx2_passes;
// Enter only on a processor with AVX-512 F and DQ.
extern const StepPasses avx512_passes;

// f(std::integral_constant<int, n>{}) for a map of n = 1 to 4 inputs, whose
// loops the compiler can unroll with n known; f(..<int, 0>{}) for any other.
template <class F>
inline void with_inputs(int n_inputs, F&& f) {
    switch (n_inputs) {
    case 1:
        return f(std::integral_constant<int, 1>{});
    case 2:
        return f(std::integral_constant<int, 2>{});
    case 3:
        return f(std::integral_constant<int, 3>{});
    case 4:
        return f(std::integral_constant<int, 4>{});
    default:
        return f(std::integral_constant<int, 0>{});
    }
}

// The helpers below are compiled under every pass file's instruction set;
// always inlined, none of them leaves a copy that the linker could pick for
// a processor without that set.

// How many blocks b0, b0 + step, ... lie below b1.
[[gnu::always_inline]] inline int blocks_in(int b0, int b1, int step) {
    return b1 > b0 ? (b1 - b0 + step - 1) / step : 0;
}

// Those blocks as the vector passes take them: groups of `group` blocks side
// by side, then a pair when two or three are left, then the last one.
struct BlockUnits {
    int b0, step, n_groups, group, pairs, count;
    [[gnu::always_inline]] BlockUnits(int b0_, int b1, int step_, int group_)
        : b0(b0_),
          step(step_),
          n_groups(blocks_in(b0_, b1, step_) / group_),
          group(group_),
          pairs(group_ > 2 && blocks_in(b0_, b1, step_) % group_ >= 2 ? 1 : 0),
          count(n_groups + blocks_in(b0_, b1, step_) % group_ - pairs) {}
    // Unit i (of count, in the order asked for) starts at block b and holds
    // nb blocks, step apart.
    [[gnu::always_inline]] void at(int i, bool backward, int& b, int& nb) const {
        const int u = backward ? count - 1 - i : i;
        if (u < n_groups) {
            b = b0 + step * group * u;
            nb = group;
        } else {
            // After the groups: the pair, if any, then one block.
            const int r = u - n_groups;
            b = b0 + step * (group * n_groups + (r == 0 ? 0 : r + pairs));
            nb = r == 0 && pairs ? 2 : 1;
        }
    }
};

// Whether block b can hold a node of square sq: a quick test on node
// numbers before the lanes are looked at.
[[gnu::always_inline]] inline bool block_may_meet(const Interleaved& lay, int b, const Square& sq) {
    const int first = lay.lanes * b;
    const int last = first + lay.lanes - 1;
    return last >= sq.top * lay.side + sq.left && first <= sq.bottom * lay.side + sq.right;
}

// Whether lane l of block b lies in sq.
[[gnu::always_inline]] inline bool lane_in(const Interleaved& lay, int b, int l, const Square& sq) {
    const int32_t r = lay.row[lay.lanes * b + l], c = lay.col[lay.lanes * b + l];
    return r >= sq.top && r <= sq.bottom && c >= sq.left && c <= sq.right;
}
