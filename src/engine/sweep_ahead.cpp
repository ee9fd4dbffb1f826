#include "engine/sweep_ahead.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/update_at_once.h"
#include "net/winner_rule.h"

namespace {

// What the plain sweep was to carry (a square too large), applied before
// the map is swept or moved here: on one thread, the whole map.
void apply_pending(const StepPasses& passes, const Interleaved& lay, PendingUpdate& pending) {
    if (!pending.active) return;
    passes.apply(lay, pending, 0, lay.n_blocks, 1);
    pending.active = false;
}

}  // namespace

void SweepAhead::begin(const Interleaved& lay) {
    release();
    const std::size_t n = std::size_t(lay.n_blocks) * lay.lanes;
    rows_.resize(2 * MANY_PATTERNS * n);
    for (int i = 0; i < MANY_PATTERNS; ++i) {
        swept_.out[i] = rows_.data() + 2 * std::size_t(i) * n;
        swept_.dist[i] = swept_.out[i] + n;
    }
    all_blocks_.resize(std::size_t(lay.n_blocks));
    for (int b = 0; b < lay.n_blocks; ++b) all_blocks_[std::size_t(b)] = b;
    moved_.reserve(std::size_t(lay.n_blocks));
}

void SweepAhead::release() {
    swept_ = Swept{};
    is_plain_sweep_ = false;
}

bool is_small_square(const Interleaved& lay, const Square& sq) {
    // Each row of the square meets a run of blocks; together at most a
    // quarter of the map.
    const long rows = sq.bottom - sq.top + 1;
    const long per_row = (sq.right - sq.left) / lay.lanes + 2;
    return 4 * rows * per_row <= lay.n_blocks;
}

int16_t SweepAhead::present(Network& net, int16_t p, const StepPasses& passes, const Interleaved& lay,
                            PendingUpdate& pending) {
    Swept& a = swept_;
    if (!(a.count > 0 && p == a.next && p < a.first + a.count)) {
        // The weights as they are now, for this pattern and the next few of
        // the iteration.
        apply_pending(passes, lay, pending);
        const int k = std::clamp(net.nPatterns - p, 1, MANY_PATTERNS);
        for (int i = 0; i < k; ++i) a.x[i] = net.out0[p + i];
        passes.many(lay, k, a.x, a.out, a.dist, all_blocks_.data(), lay.n_blocks);
        a.first = p;
        a.count = k;
    }
    const int i = p - a.first;
    std::memcpy(net.out2[p], a.out[i], std::size_t(lay.n_nodes) * sizeof(float));
    std::memcpy(net.Euclidea[p], a.dist[i], std::size_t(lay.n_nodes) * sizeof(float));
    a.next = p + 1;
    RangeWinner r;
    passes.nearest(lay, a.dist[i], r);
    // A NaN breaks the order of distances; the sequential rule decides.
    if (r.nan || r.index < 0) return nearest_node(net.Euclidea[p], lay.n_nodes);
    return int16_t(r.index);
}

bool SweepAhead::update(Network& net, int16_t p, const Square& sq, const StepPasses& passes, const Interleaved& lay,
                        PendingUpdate& pending) {
    if (is_empty(sq)) {
        is_plain_sweep_ = false;  // an empty square changes nothing
        return true;
    }
    if (!is_small_square(lay, sq)) {
        swept_.count = 0;
        is_plain_sweep_ = true;
        return false;
    }
    is_plain_sweep_ = false;
    // Two updates with no sweep between: the first goes in now.
    apply_pending(passes, lay, pending);
    update_at_once(passes, lay, net, p, sq);
    // The patterns still to come, again over the blocks of each row of the square.
    const int L = lay.lanes;
    Swept& a = swept_;
    const int i0 = a.next - a.first;
    const int k = a.count - i0;
    if (a.count == 0 || k <= 0) return true;
    moved_.clear();
    for (int v = sq.top; v <= sq.bottom; ++v) {
        const int r1 = (v * lay.side + sq.right) / L;
        for (int r = (v * lay.side + sq.left) / L; r <= r1; ++r)
            if (moved_.empty() || moved_.back() < r) moved_.push_back(r);
    }
    passes.many(lay, k, a.x + i0, a.out + i0, a.dist + i0, moved_.data(), int(moved_.size()));
    return true;
}
