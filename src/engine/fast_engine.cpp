#include "engine/fast_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/thread_pool.h"
#include "net/winner_rule.h"

namespace {

constexpr int GROUP_BLOCKS = 4;  // blocks the vector passes take side by side

// A sweep this short on one thread is not worth handing out: handing out a
// step and merging its results takes about as long.
constexpr double MEASURE_MIN_SECONDS = 1e-6;
// The time the thread counts of one map are given, in sweeps of it on one thread.
constexpr double MEASURE_SECONDS = 2e-3;
// Once a count is this much slower than the fastest so far, fewer threads
// are not timed.
constexpr double MEASURE_DROP = 1.5;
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
    used_ = 0;
    direct_ = false;
    backward_ = false;
    ahead_ = false;
    aheadNext_ = false;
    swept_ = Ahead{};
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

void FastEngine::set_chunks() {
    n_chunks_ = chunk_count(used_, lay_.n_blocks);
    spread_ = n_chunks_ > 1 && spread_apart(lay_.block_floats, n_chunks_);
}

void FastEngine::run_chunks(void (*job)(FastEngine&, int c, void* slot), bool backward) {
    ++step_;
    if (used_ <= 1 || !pool_) {
        ThreadBest one{};
        for (int i = 0; i < n_chunks_; ++i) job(*this, backward ? n_chunks_ - 1 - i : i, &one);
        return;
    }
    struct Call {
        FastEngine* self;
        void (*job)(FastEngine&, int, void*);
    } call{this, job};
    pool_->run(
        used_, n_chunks_,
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

std::vector<int> thread_counts_to_time(int most, int n_blocks) {
    std::vector<int> counts;
    for (int k = most; k >= 1;) {
        counts.push_back(k);
        if (k == 1) break;
        const int want = std::max(1, std::min(k - 1, k * 3 / 4));
        const int share = (n_blocks + want - 1) / want;
        k = (n_blocks + share - 1) / share;
    }
    return counts;
}

int fastest_thread_count(const std::vector<std::pair<int, double>>& times) {
    double best = 0.0;
    for (const auto& [threads, seconds] : times)
        if (best == 0.0 || seconds < best) best = seconds;
    int chosen = 0;
    for (const auto& [threads, seconds] : times)
        if (seconds <= MEASURE_TIE * best && (chosen == 0 || threads < chosen)) chosen = threads;
    return chosen == 0 ? 1 : chosen;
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

int FastEngine::measured_threads(int most, int n_blocks) {
    using Clock = std::chrono::steady_clock;
    const std::size_t n = std::size_t(lay_.n_blocks) * lay_.lanes;
    std::vector<float> out(n), dist(n);
    x_ = net_->out0[0];
    out_ = out.data();
    dist_ = dist.data();
    // Training has steps of both kinds: a sweep with a small square to
    // apply (after the first interval), and one that takes an update of
    // most of the map on its way (in it). A timed round is one of each, the
    // second with an update of the whole map: the wide steps gain the most
    // from threads, the small ones tell what handing out a step costs. The
    // update moves the copy, which the caller makes again.
    PendingUpdate whole;
    whole.active = true;
    whole.x = x_;
    whole.eta = 0.5;
    whole.sq = Square{0, lay_.side - 1, 0, lay_.side - 1};
    auto sweep_time = [this](int threads, const PendingUpdate& u) {
        used_ = threads;
        set_chunks();
        pending_ = u;
        const auto start = Clock::now();
        run_chunks(sweep_chunk);
        const auto end = Clock::now();
        pending_ = PendingUpdate{};
        return std::chrono::duration<double>(end - start).count();
    };
    auto round_time = [&](int threads) { return sweep_time(threads, PendingUpdate{}) + sweep_time(threads, whole); };
    const double one = std::min(sweep_time(1, PendingUpdate{}), sweep_time(1, PendingUpdate{}));
    if (one < MEASURE_MIN_SECONDS) return 1;
    if (!pool_) pool_ = std::make_unique<ThreadPool>(threads_);
    const int reps = int(std::clamp(MEASURE_SECONDS / round_time(1), 3.0, 9.0));
    // Each count on its own, after a sweep that brings each thread's part of
    // the map into its cache, as at every step of training; from the most
    // threads down, until fewer are much slower than the fastest so far.
    std::vector<std::pair<int, double>> medians;
    double best = 0.0;
    for (int k : thread_counts_to_time(most, n_blocks)) {
        round_time(k);
        std::vector<double> times;
        for (int rep = 0; rep < reps; ++rep) times.push_back(round_time(k));
        std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
        const double median = times[std::size_t(reps / 2)];
        medians.emplace_back(k, median);
        if (best == 0.0 || median < best) best = median;
        if (median > MEASURE_DROP * best) break;
    }
    return fastest_thread_count(medians);
}

void FastEngine::begin(Network& net) {
    // Steps taken without train() (which brackets them) leave the weights
    // here; they go back before a new training starts on the same network.
    if (begun_ && net_ == &net) sync(net);
    release();
    begun_ = true;
    net_ = &net;
    const int N = net.nOutputNodes;
    const int I = net.nInputNodes;
    if (path_ == KernelPath::Reference) return;
    if (N <= 0 || I <= 0 || net.Side <= 0) return;  // nothing to copy: the row table serves
    // Any map takes the copy that memory can hold: it costs one more set of
    // weights, and the row table is many times slower.
    const int lanes = passes_->lanes;
    const int n_blocks = (N + lanes - 1) / lanes;
    // Threads: as many as have enough of the step to do, by the fixed rule,
    // or as many as sweep the map fastest, at most most. The blocks are
    // spaced for the chunks of most threads (set_chunks).
    const int most = most_threads(long(N) * I, n_blocks);
    const std::size_t block_floats = padded_block_floats(I, lanes, chunk_count(most, n_blocks));
    if (copy_bytes(n_blocks, block_floats, lanes) <= tuning_.copy_max_bytes) {
        lay_.w = static_cast<float*>(aligned_block(std::size_t(n_blocks) * block_floats * sizeof(float)));
        lay_.row = static_cast<int32_t*>(aligned_block(std::size_t(n_blocks) * lanes * sizeof(int32_t)));
        lay_.col = static_cast<int32_t*>(aligned_block(std::size_t(n_blocks) * lanes * sizeof(int32_t)));
    }
    if (!lay_.w || !lay_.row || !lay_.col) {
        // Short of memory for the copy: train in the row table instead.
        release();
        begun_ = true;
        net_ = &net;
        return;
    }
    lay_.n_blocks = n_blocks;
    lay_.block_floats = block_floats;
    lay_.n_inputs = I;
    lay_.n_nodes = N;
    lay_.side = net.Side;
    lay_.lanes = lanes;
    for (int n = 0; n < n_blocks * lanes; ++n) {
        lay_.row[n] = n < N ? n / net.Side : FAR;
        lay_.col[n] = n < N ? n % net.Side : FAR;
    }

    const bool measure = tuning_.is_thread_count_timed && most > 1 && net.nPatterns > 0;
    // A small copy is made on one thread: the map may well stay on one, and
    // then needs no pool.
    used_ = measure && copy_bytes(n_blocks, block_floats, lanes) <= SMALL_COPY_BYTES ? 1 : most;
    set_chunks();
    if (used_ > 1 && !pool_) pool_ = std::make_unique<ThreadPool>(threads_);

    // Each thread copies its own blocks, which so start out in its cache.
    run_chunks(copy_in_chunk);
    if (measure) {
        // Timed once per shape of map: a run file that trains several maps
        // of one shape, or a caller that trains one map again, takes the
        // count already found.
        const MeasuredFor shape{n_blocks, I};
        const bool timed = measuredFor_ != shape;
        if (timed) {
            measuredCount_ = measured_threads(most, n_blocks);
            measuredFor_ = shape;
        }
        used_ = measuredCount_;
        set_chunks();
        // The timing moved the copy; each thread copies its blocks again.
        if (timed) run_chunks(copy_in_chunk);
    }
    const std::size_t weight_bytes = std::size_t(n_blocks) * block_floats * sizeof(float);
    direct_ = used_ == 1 && weight_bytes <= tuning_.direct_max_bytes;
    ahead_ = used_ == 1 && weight_bytes >= tuning_.ahead_min_bytes;
    // Until a square too large comes: patterns presented with no update
    // between them (the report's last presentation) are swept ahead too.
    aheadNext_ = ahead_;
    if (ahead_) {
        const std::size_t n = std::size_t(n_blocks) * lanes;
        aheadRows_.resize(2 * MANY_PATTERNS * n);
        for (int i = 0; i < MANY_PATTERNS; ++i) {
            swept_.out[i] = aheadRows_.data() + 2 * std::size_t(i) * n;
            swept_.dist[i] = swept_.out[i] + n;
        }
        allBlocks_.resize(std::size_t(n_blocks));
        for (int b = 0; b < n_blocks; ++b) allBlocks_[std::size_t(b)] = b;
        moved_.reserve(std::size_t(n_blocks));
    }
}

bool FastEngine::small_square(const Square& sq) const {
    // Each row of the square meets a run of blocks; together at most a
    // quarter of the map.
    const long rows = sq.bottom - sq.top + 1;
    const long per_row = (sq.right - sq.left) / lay_.lanes + 2;
    return 4 * rows * per_row <= lay_.n_blocks;
}

void FastEngine::apply_pending() {
    if (!pending_.active) return;
    run_chunks([](FastEngine& f, int c, void*) {
        const Chunk k = f.chunk(c);
        f.passes_->apply(f.lay_, f.pending_, k.b0, k.b1, k.step);
    });
    pending_.active = false;
}

int16_t FastEngine::present_ahead(Network& net, int16_t p) {
    Ahead& a = swept_;
    if (!(a.count > 0 && p == a.next && p < a.first + a.count)) {
        // The weights as they are now, for this pattern and the next few of
        // the iteration.
        apply_pending();
        const int k = std::clamp(net.nPatterns - p, 1, MANY_PATTERNS);
        for (int i = 0; i < k; ++i) a.x[i] = net.out0[p + i];
        passes_->many(lay_, k, a.x, a.out, a.dist, allBlocks_.data(), lay_.n_blocks);
        a.first = p;
        a.count = k;
    }
    const int i = p - a.first;
    std::memcpy(net.out2[p], a.out[i], std::size_t(lay_.n_nodes) * sizeof(float));
    std::memcpy(net.Euclidea[p], a.dist[i], std::size_t(lay_.n_nodes) * sizeof(float));
    a.next = p + 1;
    RangeWinner r;
    passes_->nearest(lay_, a.dist[i], r);
    // A NaN breaks the order of distances; the sequential rule decides.
    if (r.nan || r.index < 0) return nearest_node(net.Euclidea[p], lay_.n_nodes);
    return int16_t(r.index);
}

bool FastEngine::update_ahead(Network& net, int16_t p, const Square& sq) {
    if (sq.left > sq.right || sq.top > sq.bottom) {
        aheadNext_ = true;  // an empty square changes nothing
        return true;
    }
    if (!small_square(sq)) {
        swept_.count = 0;
        aheadNext_ = false;
        return false;
    }
    aheadNext_ = true;
    apply_pending();
    apply_now(net, p, sq);
    // The patterns still to come, again over the blocks of each row of the square.
    const int L = lay_.lanes;
    Ahead& a = swept_;
    const int i0 = a.next - a.first;
    const int k = a.count - i0;
    if (a.count == 0 || k <= 0) return true;
    moved_.clear();
    for (int v = sq.top; v <= sq.bottom; ++v) {
        const int r1 = (v * lay_.side + sq.right) / L;
        for (int r = (v * lay_.side + sq.left) / L; r <= r1; ++r)
            if (moved_.empty() || moved_.back() < r) moved_.push_back(r);
    }
    passes_->many(lay_, k, a.x + i0, a.out + i0, a.dist + i0, moved_.data(), int(moved_.size()));
    return true;
}

int16_t FastEngine::present(Network& net, int16_t p) {
    if (!begun_ || net_ != &net) begin(net);
    if (used_ == 0) return rows_.present(net, p);
    if (aheadNext_) return present_ahead(net, p);
    if (used_ == 1) {
        // One chunk, the whole map: no hand-over, no merge.
        RangeWinner r;
        passes_->sweep(lay_, pending_, net.out0[p], net.out2[p], net.Euclidea[p], 0, lay_.n_blocks, 1, backward_, r);
        backward_ = !backward_;
        pending_.active = false;
        if (r.nan || r.index < 0) return nearest_node(net.Euclidea[p], lay_.n_nodes);
        return int16_t(r.index);
    }
    x_ = net.out0[p];
    out_ = net.out2[p];
    dist_ = net.Euclidea[p];
    // Each thread's share goes the other way at every step, as on one thread.
    run_chunks(sweep_chunk, backward_);
    backward_ = !backward_;
    pending_.active = false;

    // Each thread's nearest node; which thread swept which chunk does not
    // matter, the rule picks the same node in any order.
    ThreadBest all{step_, 0.0f, -1, false};
    for (int k = 0; k < used_; ++k) {
        const auto& t = *static_cast<const ThreadBest*>(pool_->slot(k));
        if (t.step == step_) fold(&all, step_, RangeWinner{t.min, t.index, t.nan});
    }
    const bool nan = all.nan;
    const int32_t Winner = all.index;
    // A NaN breaks the order of distances; the sequential rule decides.
    if (nan || Winner < 0) return nearest_node(dist_, lay_.n_nodes);
    return int16_t(Winner);
}

void FastEngine::update(Network& net, int16_t p, const Square& sq) {
    if (!begun_ || net_ != &net) begin(net);
    if (used_ == 0) {
        rows_.update(net, p, sq);
        return;
    }
    if (ahead_ && update_ahead(net, p, sq)) return;
    // Two updates with no sweep between: the first goes in now.
    apply_pending();
    if (sq.left > sq.right || sq.top > sq.bottom) return;  // an empty square changes nothing
    if (direct_) {
        // A small map on one thread: at once.
        apply_now(net, p, sq);
        return;
    }
    // The next sweep applies it on its way over the weights.
    pending_.active = true;
    pending_.x = net.out0[p];
    pending_.eta = double(net.eta);
    pending_.sq = sq;
    synced_ = false;
    for (int v = sq.top; v <= sq.bottom; ++v)
        for (int h = sq.left; h <= sq.right; ++h) net.Dead[net.Side * v + h] = 0.0f;
}

void FastEngine::apply_now(Network& net, int16_t p, const Square& sq) {
    // Over only the blocks between the square's first and last node; the
    // pass clears their dead flags too.
    PendingUpdate u;
    u.active = true;
    u.x = net.out0[p];
    u.eta = double(net.eta);
    u.sq = sq;
    u.dead = net.Dead;
    const int b0 = (sq.top * lay_.side + sq.left) / lay_.lanes;
    const int b1 = (sq.bottom * lay_.side + sq.right) / lay_.lanes + 1;
    passes_->apply(lay_, u, b0 > 0 ? b0 : 0, b1 < lay_.n_blocks ? b1 : lay_.n_blocks, 1);
    synced_ = false;
}

void FastEngine::sync(Network& net) {
    if (!begun_ || net_ != &net) return;
    if (used_ > 0 && !synced_) {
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
