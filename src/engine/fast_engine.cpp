#include "engine/fast_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "engine/thread_count_timing.h"
#include "engine/thread_pool.h"
#include "engine/update_at_once.h"
#include "net/winner_rule.h"

namespace {

constexpr int GROUP_BLOCKS = 4;  // blocks the vector passes take side by side

// A copy of at most this many bytes takes well under a millisecond on one thread.
constexpr std::size_t SMALL_COPY_BYTES = std::size_t(1) << 20;

// What a thread's chunks leave in its slot of the pool: the nearest node of
// the chunks it swept in step `step`.
struct ThreadBest {
    uint64_t step;
    float min;
    int32_t index;
    bool nan;
};
static_assert(sizeof(ThreadBest) <= ThreadPool::SLOT_BYTES);

// Adds a chunk's nearest node to its thread's, by the winner rule: the
// smallest distance, the highest index among equals.
void fold(void* slot, uint64_t step, const RangeWinner& r) {
    auto& t = *static_cast<ThreadBest*>(slot);
    if (t.step != step) {
        t = ThreadBest{step, r.min, r.index, r.nan};
        return;
    }
    t.nan = t.nan || r.nan;
    if (r.index >= 0 && (t.index < 0 || r.min < t.min || (r.min == t.min && r.index > t.index))) {
        t.min = r.min;
        t.index = r.index;
    }
}

void* aligned_block(std::size_t bytes) {
    const std::size_t rounded = (bytes + 63) / 64 * 64;
    return std::aligned_alloc(64, rounded == 0 ? 64 : rounded);
}

std::size_t copy_bytes(int n_blocks, std::size_t block_floats, int lanes) {
    return std::size_t(n_blocks) * (block_floats * sizeof(float) + 2 * sizeof(int32_t) * lanes);
}

// Whether four blocks of block_floats floats, step blocks apart, fall on
// cache sets apart: on the same place of the 4 KiB page, a thread's four
// streams would share cache sets, and each store would hold up the others'
// loads as if they had its address.
bool spread_apart(std::size_t block_floats, int step) {
    constexpr std::size_t PAGE = 4096 / sizeof(float), NEAR = 256 / sizeof(float);
    const std::size_t apart = std::size_t(step) * block_floats % PAGE;
    for (std::size_t k = 1; k < std::size_t(GROUP_BLOCKS); ++k) {
        const std::size_t d = k * apart % PAGE;
        if (d < NEAR || PAGE - d < NEAR) return false;
    }
    return true;
}

// Floats per block of n_inputs components of `lanes` floats: whole cache
// lines, and up to an eighth more when that lets the chunks of several
// threads (n_chunks of them) take every n_chunks-th block with their blocks
// spread apart.
std::size_t padded_block_floats(int n_inputs, int lanes, int n_chunks) {
    constexpr std::size_t LINE = 64 / sizeof(float);
    const std::size_t lines = (std::size_t(n_inputs) * lanes + LINE - 1) / LINE;
    for (std::size_t pad = 0; pad <= std::max<std::size_t>(1, lines / 8); ++pad)
        if (spread_apart((lines + pad) * LINE, n_chunks)) return (lines + pad) * LINE;
    return lines * LINE;
}

}  // namespace

bool kernel_path_available(KernelPath path) {
    switch (path) {
    case KernelPath::Reference:
    case KernelPath::Portable:
        return true;
    case KernelPath::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case KernelPath::Avx512:
        return kernel_path_available(KernelPath::Avx2) && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512dq");
    }
    return false;
}

KernelPath best_kernel_path() {
    if (kernel_path_available(KernelPath::Avx512)) return KernelPath::Avx512;
    return kernel_path_available(KernelPath::Avx2) ? KernelPath::Avx2 : KernelPath::Portable;
}

const char* kernel_path_name(KernelPath path) {
    switch (path) {
    case KernelPath::Reference:
        return "reference";
    case KernelPath::Portable:
        return "portable";
    case KernelPath::Avx2:
        return "avx2";
    case KernelPath::Avx512:
        return "avx512";
    }
    return "?";
}

std::size_t network_state_bytes(const Network& net) {
    const std::size_t P = net.nPatterns > 0 ? std::size_t(net.nPatterns) : 0;
    const std::size_t N = net.nOutputNodes > 0 ? std::size_t(net.nOutputNodes) : 0;
    const std::size_t I = net.nInputNodes > 0 ? std::size_t(net.nInputNodes) : 0;
    const std::size_t floats = P * I + 2 * P * N + N * I + P + N;
    const std::size_t rows = 3 * P + N;
    return floats * sizeof(float) + rows * sizeof(float*);
}

FastEngine::FastEngine(KernelPath path, int threads, const EngineTuning& tuning)
    : path_(kernel_path_available(path) ? path : best_kernel_path()),
      threads_(threads < 1 ? 1 : threads),
      tuning_(tuning),
      passes_(path_ == KernelPath::Avx512 ? &avx512_passes
              : path_ == KernelPath::Avx2 ? &avx2_passes
                                          : &portable_passes) {
    if (tuning_.thread_min_work < 1) tuning_.thread_min_work = 1;
}

FastEngine::~FastEngine() { release(); }

void FastEngine::release() {
    std::free(lay_.w);
    std::free(lay_.row);
    std::free(lay_.col);
    lay_ = Interleaved{};
    n_chunks_ = 0;
    pending_ = PendingUpdate{};
    begun_ = false;
    synced_ = true;
    mode_ = EngineMode::RowTable;
    threads_in_use_ = 0;
    backward_ = false;
    ahead_.release();
    ahead_on_threads_.release();
    net_ = nullptr;
}

namespace {

// How many chunks the blocks of a map go in on this many threads: the
// thread pool gives thread k chunks k, k + threads, ..., and chunks differ
// by a block at most, the larger ones first, so every share is as large as
// the largest must be. Two or more per thread, of about a group each,
// when the share has the blocks: a thread that loses its processor then
// holds up only the chunk it is in, and the others take the rest.
int chunk_count(int threads, int n_blocks) {
    if (threads <= 1) return 1;
    const int share = (n_blocks + threads - 1) / threads;
    const int per_thread = std::max(std::min(2, share), share / GROUP_BLOCKS);
    return std::min(n_blocks, threads * per_thread);
}

}  // namespace

bool FastEngine::is_owned_for(int threads, int n_blocks) const {
    // From two groups a share on, the split's chunks hold a group each and
    // lose nothing to the owned share, while a thread that loses its
    // processor holds up a smaller part of the step.
    return tuning_.is_share_owned && threads > 1 && (n_blocks + threads - 1) / threads < 2 * GROUP_BLOCKS;
}

int FastEngine::chunks_for(int threads, int n_blocks) const {
    if (threads <= 1) return 1;
    return is_owned_for(threads, n_blocks) ? std::min(threads, n_blocks) : chunk_count(threads, n_blocks);
}

void FastEngine::set_chunks() {
    n_chunks_ = chunks_for(threads_in_use_, lay_.n_blocks);
    spread_ = n_chunks_ > 1 && spread_apart(lay_.block_floats, n_chunks_);
}

void FastEngine::run_chunks(void (*job)(FastEngine&, int c, void* slot), bool backward, int n_jobs) {
    ++step_;
    if (n_jobs == 0) n_jobs = n_chunks_;
    if (threads_in_use_ <= 1 || !pool_) {
        ThreadBest one{};
        for (int i = 0; i < n_jobs; ++i) job(*this, backward ? n_jobs - 1 - i : i, &one);
        return;
    }
    struct Call {
        FastEngine* self;
        void (*job)(FastEngine&, int, void*);
    } call{this, job};
    pool_->run(
        threads_in_use_, n_jobs,
        [](void* arg, int c, void* slot) {
            auto* call = static_cast<Call*>(arg);
            call->job(*call->self, c, slot);
        },
        &call, backward);
}

void FastEngine::sweep_chunk(FastEngine& f, int c, void* slot) {
    RangeWinner r;
    const Chunk k = f.chunk(c);
    f.passes_->sweep(f.lay_, f.pending_, f.x_, f.out_, f.dist_, k.b0, k.b1, k.step, f.backward_, r);
    fold(slot, f.step_, r);
}

int FastEngine::most_threads(long work, int n_blocks) const {
    long used = 1;
    if (threads_ > 1 && (tuning_.is_thread_count_timed || work >= tuning_.parallel_min_work)) {
        used = tuning_.is_thread_count_timed ? threads_ : work / tuning_.thread_min_work;
        if (used > threads_) used = threads_;
        if (used > n_blocks) used = n_blocks;
        if (used < 1) used = 1;
        // A step lasts as long as the largest share of blocks takes: no
        // more threads than shares of that size need.
        const long share = (n_blocks + used - 1) / used;
        used = (n_blocks + share - 1) / share;
    }
    return int(used);
}

void FastEngine::copy_in_chunk(FastEngine& f, int c, void*) {
    const Interleaved& lay = f.lay_;
    const int L = lay.lanes;
    const MATRIX Weights = f.net_->Weights;
    const Chunk k = f.chunk(c);
    for (int b = k.b0; b < k.b1; b += k.step) {
        float* w = lay.w + std::size_t(b) * lay.block_floats;
        for (int l = 0; l < L; ++l) {
            const int n = L * b + l;
            const float* row = n < lay.n_nodes ? Weights[n] : nullptr;
            for (int j = 0; j < lay.n_inputs; ++j) w[std::size_t(j) * L + l] = row ? row[j] : 0.0f;
        }
    }
}

// The first pattern swept over the copy into rows of its own, so the
// network's rows stay as they are; an update of the whole map at rate 0.5
// when asked. The updates move the copy, which the caller makes again.
class FastEngine::TimedMap final : public TimedSweeps {
public:
    explicit TimedMap(FastEngine& f) : f_(f), out_(std::size_t(f.lay_.n_blocks) * f.lay_.lanes), dist_(out_.size()) {
        f_.x_ = f_.net_->out0[0];
        f_.out_ = out_.data();
        f_.dist_ = dist_.data();
        whole_.active = true;
        whole_.x = f_.x_;
        whole_.eta = 0.5;
        whole_.sq = Square{0, f_.lay_.side - 1, 0, f_.lay_.side - 1};
    }
    double sweep_seconds(int threads, bool has_whole_update) override {
        using Clock = std::chrono::steady_clock;
        f_.threads_in_use_ = threads;
        f_.set_chunks();
        f_.pending_ = has_whole_update ? whole_ : PendingUpdate{};
        const auto start = Clock::now();
        f_.run_chunks(sweep_chunk);
        const auto end = Clock::now();
        f_.pending_ = PendingUpdate{};
        return std::chrono::duration<double>(end - start).count();
    }
    void start_threads() override {
        if (!f_.pool_) f_.pool_ = std::make_unique<ThreadPool>(f_.threads_);
    }

private:
    FastEngine& f_;
    std::vector<float> out_, dist_;
    PendingUpdate whole_;
};

bool FastEngine::allocate_copy(const Network& net, int most) {
    const int N = net.nOutputNodes;
    const int lanes = passes_->lanes;
    const int n_blocks = (N + lanes - 1) / lanes;
    // The blocks are spaced for the chunks of most threads (set_chunks).
    const std::size_t block_floats = padded_block_floats(net.nInputNodes, lanes, chunks_for(most, n_blocks));
    if (copy_bytes(n_blocks, block_floats, lanes) <= tuning_.copy_max_bytes) {
        lay_.w = static_cast<float*>(aligned_block(std::size_t(n_blocks) * block_floats * sizeof(float)));
        lay_.row = static_cast<int32_t*>(aligned_block(std::size_t(n_blocks) * lanes * sizeof(int32_t)));
        lay_.col = static_cast<int32_t*>(aligned_block(std::size_t(n_blocks) * lanes * sizeof(int32_t)));
    }
    if (!lay_.w || !lay_.row || !lay_.col) {
        std::free(lay_.w);
        std::free(lay_.row);
        std::free(lay_.col);
        lay_ = Interleaved{};
        return false;
    }
    lay_.n_blocks = n_blocks;
    lay_.block_floats = block_floats;
    lay_.n_inputs = net.nInputNodes;
    lay_.n_nodes = N;
    lay_.side = net.Side;
    lay_.lanes = lanes;
    for (int n = 0; n < n_blocks * lanes; ++n) {
        lay_.row[n] = n < N ? n / net.Side : FAR;
        lay_.col[n] = n < N ? n % net.Side : FAR;
    }
    return true;
}

void FastEngine::fill_copy(const Network& net, int most) {
    const bool is_timed = tuning_.is_thread_count_timed && most > 1 && net.nPatterns > 0;
    // A small copy is made on one thread: the map may well stay on one, and
    // then needs no pool.
    threads_in_use_ =
        is_timed && copy_bytes(lay_.n_blocks, lay_.block_floats, lay_.lanes) <= SMALL_COPY_BYTES ? 1 : most;
    set_chunks();
    if (threads_in_use_ > 1 && !pool_) pool_ = std::make_unique<ThreadPool>(threads_);

    // Each thread copies its own blocks, which so start out in its cache.
    run_chunks(copy_in_chunk);
    if (!is_timed) return;
    // Timed once per shape of map: a run file that trains several maps of
    // one shape, or a caller that trains one map again, takes the count
    // already found.
    const MapShape shape{lay_.n_blocks, lay_.n_inputs};
    const bool is_new_shape = timed_shape_ != shape;
    if (is_new_shape) {
        TimedMap timed(*this);
        timed_threads_ = measured_threads(most, lay_.n_blocks, timed);
        timed_shape_ = shape;
    }
    threads_in_use_ = timed_threads_;
    set_chunks();
    // The timing moved the copy; each thread copies its blocks again.
    if (is_new_shape) run_chunks(copy_in_chunk);
}

EngineMode FastEngine::mode_for(std::size_t copy_weight_bytes) const {
    if (threads_in_use_ > 1) {
        // An owned share sweeps its pattern in about the time the winner's
        // owner takes to apply the update and sweep the block it moved
        // (whose sums are one chain each), which sweeping ahead waits for at
        // every step: it gains only on the chunks of large maps.
        if (is_owned_for(threads_in_use_, lay_.n_blocks)) return EngineMode::OwnedShares;
        return copy_weight_bytes >= tuning_.ahead_on_threads_min_bytes ? EngineMode::SweepAheadOnThreads
                                                                       : EngineMode::SplitOverThreads;
    }
    if (copy_weight_bytes >= tuning_.ahead_min_bytes) return EngineMode::SweepAhead;
    if (copy_weight_bytes <= tuning_.direct_max_bytes) return EngineMode::UpdateAtOnce;
    return EngineMode::UpdateInNextSweep;
}

void FastEngine::begin(Network& net) {
    // Steps taken without train() (which brackets them) leave the weights
    // here; they go back before a new training starts on the same network.
    if (begun_ && net_ == &net) sync(net);
    release();
    begun_ = true;
    net_ = &net;
    if (path_ == KernelPath::Reference) return;
    const int N = net.nOutputNodes;
    if (N <= 0 || net.nInputNodes <= 0 || net.Side <= 0) return;  // nothing to copy: the row table serves
    // Threads: as many as have enough of the step to do, by the fixed rule,
    // or as many as sweep the map fastest, at most most.
    const int most = most_threads(long(N) * net.nInputNodes, (N + passes_->lanes - 1) / passes_->lanes);
    // Any map takes the copy that memory can hold: it costs one more set of
    // weights, and the row table is many times slower. Short of memory for
    // the copy, the map trains in the row table instead.
    if (!allocate_copy(net, most)) return;
    fill_copy(net, most);
    mode_ = mode_for(std::size_t(lay_.n_blocks) * lay_.block_floats * sizeof(float));
    if (mode_ == EngineMode::SweepAhead) ahead_.begin(lay_);
    if (mode_ == EngineMode::SweepAheadOnThreads && !begin_ahead_on_threads()) mode_ = EngineMode::SplitOverThreads;
}

bool FastEngine::begin_ahead_on_threads() {
    std::vector<int32_t> blocks, first;
    blocks.reserve(std::size_t(lay_.n_blocks));
    for (int c = 0; c < n_chunks_; ++c) {
        first.push_back(int32_t(blocks.size()));
        const Chunk k = chunk(c);
        for (int b = k.b0; b < k.b1; b += k.step) blocks.push_back(b);
    }
    first.push_back(int32_t(blocks.size()));
    return ahead_on_threads_.begin(lay_, std::move(blocks), std::move(first));
}

int16_t FastEngine::present(Network& net, int16_t p) {
    if (!begun_ || net_ != &net) begin(net);
    switch (mode_) {
    case EngineMode::RowTable:
        return row_table_engine_.present(net, p);
    case EngineMode::UpdateAtOnce:
    case EngineMode::UpdateInNextSweep:
        return sweep_applying_pending(net, p);
    case EngineMode::SplitOverThreads:
        return sweep_on_threads_applying_pending(net, p);
    case EngineMode::OwnedShares:
        return sweep_owned_shares(net, p);
    case EngineMode::SweepAhead:
        if (ahead_.is_plain_sweep()) return sweep_applying_pending(net, p);
        return ahead_.present(net, p, *passes_, lay_, pending_);
    case EngineMode::SweepAheadOnThreads:
        if (!ahead_on_threads_.is_plain_sweep()) return sweep_ahead_on_threads(net, p);
        return sweep_on_threads_applying_pending(net, p);
    }
    return 0;
}

void FastEngine::update(Network& net, int16_t p, const Square& sq) {
    if (!begun_ || net_ != &net) begin(net);
    switch (mode_) {
    case EngineMode::RowTable:
        row_table_engine_.update(net, p, sq);
        return;
    case EngineMode::UpdateAtOnce:
        // Nothing is ever pending here: the update goes in where its square lies.
        if (is_empty(sq)) return;
        update_at_once(*passes_, lay_, net, p, sq);
        synced_ = false;
        return;
    case EngineMode::SweepAhead:
        if (ahead_.update(net, p, sq, *passes_, lay_, pending_)) {
            if (!is_empty(sq)) synced_ = false;
            return;
        }
        // A square too large: the plain sweep takes it.
        defer_to_next_sweep(net, p, sq);
        return;
    case EngineMode::SweepAheadOnThreads:
        // Two updates with no step between: the first goes in now, and the
        // rows swept ahead do not follow it.
        if (pending_.active) ahead_on_threads_.forget();
        ahead_on_threads_.take_square(lay_, sq);
        defer_to_next_sweep(net, p, sq);
        return;
    case EngineMode::UpdateInNextSweep:
    case EngineMode::SplitOverThreads:
    case EngineMode::OwnedShares:
        defer_to_next_sweep(net, p, sq);
        return;
    }
}

int16_t FastEngine::sweep_applying_pending(Network& net, int16_t p) {
    // One chunk, the whole map: no hand-over, no merge.
    RangeWinner r;
    passes_->sweep(lay_, pending_, net.out0[p], net.out2[p], net.Euclidea[p], 0, lay_.n_blocks, 1, backward_, r);
    backward_ = !backward_;
    pending_.active = false;
    // A NaN breaks the order of distances; the sequential rule decides.
    if (r.nan || r.index < 0) return nearest_node(net.Euclidea[p], lay_.n_nodes);
    return int16_t(r.index);
}

int16_t FastEngine::sweep_on_threads(Network& net, int16_t p, void (*job)(FastEngine&, int c, void* slot), int n_jobs) {
    x_ = net.out0[p];
    out_ = net.out2[p];
    dist_ = net.Euclidea[p];
    // Each thread's share goes the other way at every step, as on one thread.
    run_chunks(job, backward_, n_jobs);
    backward_ = !backward_;
    pending_.active = false;
    return merge_thread_bests();
}

int16_t FastEngine::sweep_on_threads_applying_pending(Network& net, int16_t p) {
    return sweep_on_threads(net, p, sweep_chunk, n_chunks_);
}

int16_t FastEngine::sweep_owned_shares(Network& net, int16_t p) {
    // A square no wider than half a block costs its owners half a block of
    // the update in double on their own, where on the sweep's way it would
    // cost a whole one; wider ones cost the same both ways, and the sweep's
    // way reads the blocks once.
    is_pending_apart_ = pending_.active && pending_.sq.right - pending_.sq.left + 1 <= lay_.lanes / 2;
    // A wide square makes the step long, and its blocks cost as much one
    // at a time as side by side: each share goes in two halves, so that a
    // thread that loses its processor holds up half its share at most.
    is_halved_ = pending_.active && !is_pending_apart_;
    return sweep_on_threads(net, p, owned_sweep_chunk, is_halved_ ? 2 * n_chunks_ : n_chunks_);
}

void FastEngine::owned_sweep_chunk(FastEngine& f, int c, void* slot) {
    RangeWinner r;
    const Chunk k = f.is_halved_ ? f.half_chunk(c) : f.chunk(c);
    if (f.is_pending_apart_) {
        f.passes_->apply(f.lay_, f.pending_, k.b0, k.b1, k.step);
        f.passes_->sweep(f.lay_, PendingUpdate{}, f.x_, f.out_, f.dist_, k.b0, k.b1, k.step, f.backward_, r);
    } else {
        f.passes_->sweep(f.lay_, f.pending_, f.x_, f.out_, f.dist_, k.b0, k.b1, k.step, f.backward_, r);
    }
    fold(slot, f.step_, r);
}

int16_t FastEngine::sweep_ahead_on_threads(Network& net, int16_t p) {
    ahead_on_threads_.present_step(net, p);
    dist_ = net.Euclidea[p];  // where the merge finds the row when it must scan it
    run_chunks(ahead_chunk);
    pending_.active = false;
    return merge_thread_bests();
}

void FastEngine::ahead_chunk(FastEngine& f, int c, void* slot) {
    RangeWinner r;
    f.ahead_on_threads_.chunk_step(c, *f.passes_, f.lay_, f.pending_, r);
    fold(slot, f.step_, r);
}

int16_t FastEngine::merge_thread_bests() {
    // Each thread's nearest node; which thread swept which chunk does not
    // matter, the rule picks the same node in any order.
    ThreadBest all{step_, 0.0f, -1, false};
    for (int k = 0; k < threads_in_use_; ++k) {
        const auto& t = *static_cast<const ThreadBest*>(pool_->slot(k));
        if (t.step == step_) fold(&all, step_, RangeWinner{t.min, t.index, t.nan});
    }
    const bool nan = all.nan;
    const int32_t Winner = all.index;
    // A NaN breaks the order of distances; the sequential rule decides.
    if (nan || Winner < 0) return nearest_node(dist_, lay_.n_nodes);
    return int16_t(Winner);
}

void FastEngine::defer_to_next_sweep(Network& net, int16_t p, const Square& sq) {
    // Two updates with no sweep between: the first goes in now.
    apply_pending();
    if (is_empty(sq)) return;  // an empty square changes nothing
    pending_.active = true;
    pending_.x = net.out0[p];
    pending_.eta = double(net.eta);
    pending_.sq = sq;
    synced_ = false;
    for (int v = sq.top; v <= sq.bottom; ++v)
        for (int h = sq.left; h <= sq.right; ++h) net.Dead[net.Side * v + h] = 0.0f;
}

void FastEngine::apply_pending() {
    if (!pending_.active) return;
    run_chunks([](FastEngine& f, int c, void*) {
        const Chunk k = f.chunk(c);
        f.passes_->apply(f.lay_, f.pending_, k.b0, k.b1, k.step);
    });
    pending_.active = false;
}

void FastEngine::sync(Network& net) {
    if (!begun_ || net_ != &net) return;
    // The update sync applies is not followed by the rows swept ahead.
    ahead_on_threads_.forget();
    if (mode_ != EngineMode::RowTable && !synced_) {
        run_chunks([](FastEngine& f, int c, void*) {
            const Interleaved& lay = f.lay_;
            const int L = lay.lanes;
            const Chunk k = f.chunk(c);
            f.passes_->apply(lay, f.pending_, k.b0, k.b1, k.step);
            const MATRIX Weights = f.net_->Weights;
            for (int b = k.b0; b < k.b1; b += k.step) {
                const float* w = lay.w + std::size_t(b) * lay.block_floats;
                for (int l = 0; l < L && L * b + l < lay.n_nodes; ++l) {
                    float* row = Weights[L * b + l];
                    for (int j = 0; j < lay.n_inputs; ++j) row[j] = w[std::size_t(j) * L + l];
                }
            }
        });
        pending_.active = false;
        synced_ = true;
    }
    if (pool_) pool_->park();
}

void FastEngine::finish(Network& net) {
    if (!begun_ || net_ != &net) return;
    sync(net);
    release();
}
