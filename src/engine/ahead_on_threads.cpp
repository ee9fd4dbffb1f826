#include "engine/ahead_on_threads.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/sweep_ahead.h"
#include "net/winner_rule.h"

namespace {

// Whether a lane of block b lies in sq.
bool is_moved(const Interleaved& lay, int b, const Square& sq) {
    if (!block_may_meet(lay, b, sq)) return false;
    for (int l = 0; l < lay.lanes; ++l)
        if (lane_in(lay, b, l, sq)) return true;
    return false;
}

}  // namespace

bool AheadOnThreads::begin(const Interleaved& lay, std::vector<int32_t> blocks, std::vector<int32_t> first) {
    release();
    // Each row starts on a cache line, so that chunks of whole 16-lane
    // blocks never write the same line.
    const std::size_t n = (std::size_t(lay.n_blocks) * lay.lanes + 15) / 16 * 16;
    rows_ = static_cast<float*>(std::aligned_alloc(64, 2 * MANY_PATTERNS * n * sizeof(float)));
    if (!rows_) return false;
    for (int i = 0; i < MANY_PATTERNS; ++i) {
        swept_.out[i] = rows_ + 2 * std::size_t(i) * n;
        swept_.dist[i] = swept_.out[i] + n;
    }
    blocks_ = std::move(blocks);
    first_ = std::move(first);
    moved_.assign(blocks_.size(), 0);
    return true;
}

void AheadOnThreads::release() {
    std::free(rows_);
    rows_ = nullptr;
    swept_ = Swept{};
    blocks_.clear();
    first_.clear();
    moved_.clear();
    is_plain_sweep_ = false;
}

void AheadOnThreads::present_step(Network& net, int16_t p) {
    Swept& a = swept_;
    a.is_new = !(a.count > 0 && p == a.next && p < a.first + a.count);
    if (a.is_new) {
        // The weights as they are after the pending update, for this
        // pattern and the next few of the iteration.
        const int k = std::clamp(net.nPatterns - p, 1, MANY_PATTERNS);
        for (int i = 0; i < k; ++i) a.x[i] = net.out0[p + i];
        a.first = p;
        a.count = k;
    }
    a.row = p - a.first;
    a.net_out = net.out2[p];
    a.net_dist = net.Euclidea[p];
    a.next = p + 1;
}

void AheadOnThreads::chunk_step(int c, const StepPasses& passes, const Interleaved& lay, const PendingUpdate& pending,
                                RangeWinner& best) {
    const Swept& a = swept_;
    const std::size_t f0 = std::size_t(first_[std::size_t(c)]);
    const int32_t* blocks = blocks_.data() + f0;
    const int count = first_[std::size_t(c) + 1] - int(f0);
    int32_t* moved = moved_.data() + f0;
    // A block the update moves takes it on its own (half a block where the
    // square's lanes lie in one half, where on a sweep's way it costs a
    // whole one), and is swept again for this step's pattern and every one
    // still to come together: its chains of sums side by side take hardly
    // longer than one pattern's. New rows: every block, for all the
    // patterns at once.
    int n_moved = 0;
    if (pending.active)
        for (int i = 0; i < count; ++i)
            if (is_moved(lay, blocks[i], pending.sq)) {
                passes.apply(lay, pending, blocks[i], blocks[i] + 1, 1);
                moved[n_moved++] = blocks[i];
            }
    if (a.is_new)
        passes.many(lay, a.count, a.x, a.out, a.dist, blocks, count);
    else if (n_moved > 0)
        passes.many(lay, a.count - a.row, a.x + a.row, a.out + a.row, a.dist + a.row, moved, n_moved);
    // The chunk's nearest node by the winner rule, its nodes in order; a NaN
    // sends the caller to the whole row.
    const float* out = a.out[a.row];
    const float* dist = a.dist[a.row];
    best = RangeWinner{};
    for (int i = 0; i < count; ++i) {
        const int n0 = lay.lanes * blocks[i];
        const int n1 = std::min(n0 + lay.lanes, lay.n_nodes);
        for (int n = n0; n < n1; ++n) {
            const float d = dist[n];
            if (d != d) {
                best.nan = true;
            } else if (is_new_nearest(best.index < 0, d, best.min)) {
                best.min = d;
                best.index = n;
            }
        }
        if (n1 > n0) {
            std::memcpy(a.net_out + n0, out + n0, std::size_t(n1 - n0) * sizeof(float));
            std::memcpy(a.net_dist + n0, dist + n0, std::size_t(n1 - n0) * sizeof(float));
        }
    }
}

void AheadOnThreads::take_square(const Interleaved& lay, const Square& sq) {
    // An empty square changes nothing.
    is_plain_sweep_ = !is_empty(sq) && !is_small_square(lay, sq);
    if (is_plain_sweep_) swept_.count = 0;
}
