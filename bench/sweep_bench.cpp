// Where the time of a step on many threads goes: each thread sweeps blocks
// of its own, which it allocated and filled itself (so they sit in its own
// cache), with and without an update carried into the sweep, with and
// without the pool handing out each sweep.
//
// BM_SweepShare arguments:
// - threads: how many threads sweep at once;
// - blocks: blocks of 16 nodes x 784 inputs per thread; 0 gives each thread
//   its share of a 32 x 32 map (64 blocks over the threads);
// - update: 0 none, 1 a 3 x 3 square in each thread's blocks, 2 all of them,
//   3 the square of 1 applied on its own before the sweep;
// - handoff: 0 the threads sweep on their own, each timing its sweeps;
//   1 the pool hands out every sweep and the caller times each step.
//
// Figures: us_per_step (median step; without the hand-off, the median
// sweep of the slowest thread), us_sweep (median of the slowest sweep of
// each step; without the hand-off, of each thread's median sweep),
// ns_per_block (a sweep, any thread's, per block), slowest_ns_per_block
// (us_sweep per block), ns_per_node_input (the step over all the threads'
// nodes x inputs) and thread_spread (the slowest thread's median sweep
// over the fastest's: the same blocks, each in its own thread's cache, so
// what differs is the processor).

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "driver/program_environment.h"
#include "engine/fast_engine.h"
#include "engine/passes.h"
#include "engine/thread_pool.h"
#include "net/random.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SWEEP_INPUTS = 784;
constexpr int SWEEP_SIDE = 32;
constexpr int SWEEP_PATTERNS = 16;
constexpr int SWEEPS = 4000;

const StepPasses& best_passes() {
    switch (best_kernel_path()) {
    case KernelPath::Avx512:
        return avx512_passes;
    case KernelPath::Avx2:
        return avx2_passes;
    default:
        return portable_passes;
    }
}

// One thread's blocks and rows, allocated and written by that thread.
struct OwnBlocks {
    Interleaved lay;
    std::vector<float> out, dist;
    std::vector<std::vector<float>> patterns;

    OwnBlocks(int n_blocks, int lanes) {
        lay.n_blocks = n_blocks;
        lay.n_inputs = SWEEP_INPUTS;
        lay.lanes = lanes;
        lay.n_nodes = n_blocks * lanes;
        lay.side = SWEEP_SIDE;
        lay.block_floats = std::size_t(SWEEP_INPUTS) * lanes;
        const std::size_t floats = std::size_t(n_blocks) * lay.block_floats;
        lay.w = static_cast<float*>(std::aligned_alloc(64, floats * sizeof(float)));
        lay.row = static_cast<int32_t*>(std::aligned_alloc(64, std::size_t(lay.n_nodes) * sizeof(int32_t) + 64));
        lay.col = static_cast<int32_t*>(std::aligned_alloc(64, std::size_t(lay.n_nodes) * sizeof(int32_t) + 64));
        RandomSource rng;
        for (std::size_t i = 0; i < floats; ++i) lay.w[i] = float(rng.rand() / 32767.0) * 0.05f;
        for (int n = 0; n < lay.n_nodes; ++n) {
            lay.row[n] = n / SWEEP_SIDE;
            lay.col[n] = n % SWEEP_SIDE;
        }
        out.assign(std::size_t(lay.n_nodes), 0.0f);
        dist.assign(std::size_t(lay.n_nodes), 0.0f);
        patterns.assign(SWEEP_PATTERNS, std::vector<float>(SWEEP_INPUTS));
        for (auto& x : patterns)
            for (float& v : x) v = float(rng.rand() / 32767.0) * 0.05f;
    }
    ~OwnBlocks() {
        std::free(lay.w);
        std::free(lay.row);
        std::free(lay.col);
    }
    OwnBlocks(const OwnBlocks&) = delete;
    OwnBlocks& operator=(const OwnBlocks&) = delete;

    // The update of kind 0, 1 or 2 (see the arguments) at pattern i.
    PendingUpdate update(int kind, int i) const {
        PendingUpdate u;
        if (kind == 0) return u;
        u.active = true;
        u.x = patterns[std::size_t(i % SWEEP_PATTERNS)].data();
        u.eta = 0.001;
        const int rows = (lay.n_nodes + SWEEP_SIDE - 1) / SWEEP_SIDE;
        if (kind == 1)
            u.sq = Square{5, 7, std::min(1, rows - 1), std::min(3, rows - 1)};
        else
            u.sq = Square{0, SWEEP_SIDE - 1, 0, rows - 1};
        return u;
    }
    // Sweep i, with the update of kind `kind` on the way, in `pieces`
    // calls of blocks in a row; its seconds.
    double sweep(const StepPasses& passes, int kind, int i, int pieces = 1) {
        // Kind 3: the square of kind 1, applied on its own before the sweep.
        const PendingUpdate u = update(kind == 3 ? 0 : kind, i);
        RangeWinner best;
        const float* x = patterns[std::size_t((i + 1) % SWEEP_PATTERNS)].data();
        const auto start = Clock::now();
        if (kind == 3) passes.apply(lay, update(1, i), 0, lay.n_blocks, 1);
        for (int c = 0; c < pieces; ++c)
            passes.sweep(lay, u, x, out.data(), dist.data(), lay.n_blocks * c / pieces, lay.n_blocks * (c + 1) / pieces,
                         1, (i & 1) != 0, best);
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(best);
        return s;
    }
};

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The threads sweep on their own; each thread's median sweep.
std::vector<double> free_sweeps(int threads, int blocks, int kind) {
    const StepPasses& passes = best_passes();
    std::vector<double> medians(std::size_t(threads), 0.0);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> team;
    for (int k = 0; k < threads; ++k)
        team.emplace_back([&, k] {
            OwnBlocks own(blocks, passes.lanes);
            std::vector<double> seconds(SWEEPS);
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 50; ++i) own.sweep(passes, kind, i);  // warm
            for (int i = 0; i < SWEEPS; ++i) seconds[std::size_t(i)] = own.sweep(passes, kind, i);
            medians[std::size_t(k)] = median_of(seconds);
        });
    while (ready.load() < threads) std::this_thread::yield();
    go.store(true);
    for (auto& t : team) t.join();
    return medians;
}

struct PoolRun {
    std::vector<std::unique_ptr<OwnBlocks>> own;
    std::vector<double> chunk_seconds;  // of the current step, by chunk
    const StepPasses* passes = nullptr;
    int blocks = 0, kind = 0, i = 0;
};

struct PooledTimes {
    double step, slowest_sweep, any_sweep, spread;
};

// The slowest of the medians over the fastest.
double spread_of(const std::vector<double>& medians) {
    const auto [lo, hi] = std::minmax_element(medians.begin(), medians.end());
    return medians.empty() || *lo <= 0.0 ? 0.0 : *hi / *lo;
}

// Each step the pool hands out one chunk per thread; the medians of the
// step, of the slowest chunk's sweep in it and of every chunk's sweep.
PooledTimes pooled_sweeps(int threads, int blocks, int kind) {
    ThreadPool pool(threads);
    PoolRun run;
    run.passes = &best_passes();
    run.blocks = blocks;
    run.kind = kind;
    run.own.resize(std::size_t(threads));
    run.chunk_seconds.assign(std::size_t(threads), 0.0);
    // Each chunk's blocks made by the thread that owns the chunk.
    pool.run(
        threads, threads,
        [](void* arg, int c, void*) {
            auto& r = *static_cast<PoolRun*>(arg);
            r.own[std::size_t(c)] = std::make_unique<OwnBlocks>(r.blocks, r.passes->lanes);
        },
        &run);
    auto job = [](void* arg, int c, void*) {
        auto& r = *static_cast<PoolRun*>(arg);
        r.chunk_seconds[std::size_t(c)] = r.own[std::size_t(c)]->sweep(*r.passes, r.kind, r.i);
    };
    std::vector<double> steps(SWEEPS), sweeps(SWEEPS), every;
    every.reserve(std::size_t(SWEEPS) * std::size_t(threads));
    std::vector<std::vector<double>> by_chunk(static_cast<std::size_t>(threads), std::vector<double>(SWEEPS));
    for (int i = -50; i < SWEEPS; ++i) {
        run.i = i < 0 ? i + 50 : i;
        const auto start = Clock::now();
        pool.run(threads, threads, job, &run);
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        if (i < 0) continue;
        steps[std::size_t(i)] = s;
        sweeps[std::size_t(i)] = *std::max_element(run.chunk_seconds.begin(), run.chunk_seconds.end());
        every.insert(every.end(), run.chunk_seconds.begin(), run.chunk_seconds.end());
        for (std::size_t c = 0; c < by_chunk.size(); ++c) by_chunk[c][std::size_t(i)] = run.chunk_seconds[c];
    }
    // Thread k sweeps chunk k at every step (nobody takes over a chunk that moves).
    std::vector<double> medians;
    for (const auto& v : by_chunk) medians.push_back(median_of(v));
    return {median_of(steps), median_of(sweeps), median_of(every), spread_of(medians)};
}

void BM_SweepShare(benchmark::State& state) {
    const int threads = int(state.range(0));
    if (threads > default_thread_count()) {
        state.SkipWithError("more threads than processors");
        for (auto _ : state) {
        }
        return;
    }
    const int lanes = best_passes().lanes;
    const int map_blocks = SWEEP_SIDE * SWEEP_SIDE / lanes;
    const int blocks = state.range(1) > 0 ? int(state.range(1)) : (map_blocks + threads - 1) / threads;
    const int kind = int(state.range(2));
    const bool is_pooled = state.range(3) != 0;
    double step = 0.0, sweep = 0.0, any = 0.0, spread = 0.0;
    for (auto _ : state) {
        if (is_pooled) {
            const PooledTimes t = pooled_sweeps(threads, blocks, kind);
            step = t.step;
            sweep = t.slowest_sweep;
            any = t.any_sweep;
            spread = t.spread;
        } else {
            const std::vector<double> m = free_sweeps(threads, blocks, kind);
            step = *std::max_element(m.begin(), m.end());
            sweep = any = median_of(m);
            spread = spread_of(m);
        }
    }
    state.counters["us_per_step"] = step * 1e6;
    state.counters["us_sweep"] = sweep * 1e6;
    state.counters["ns_per_block"] = any * 1e9 / blocks;
    state.counters["slowest_ns_per_block"] = sweep * 1e9 / blocks;
    state.counters["ns_per_node_input"] = step * 1e9 / (double(threads) * blocks * lanes * SWEEP_INPUTS);
    state.counters["thread_spread"] = spread;
}

void sweep_shares(benchmark::internal::Benchmark* bm) {
    for (int64_t blocks : {0, 4})
        for (int64_t kind : {0, 1, 2})
            for (int64_t handoff : {0, 1})
                for (int64_t threads : {1, 2, 8, 13, 15}) bm->Args({threads, blocks, kind, handoff});
}

// One thread's blocks swept in one call or in several: how much a chunk
// too small for the four blocks side by side costs. Arguments: blocks,
// pieces, update.
void BM_SweepPieces(benchmark::State& state) {
    const StepPasses& passes = best_passes();
    OwnBlocks own(int(state.range(0)), passes.lanes);
    const int pieces = int(state.range(1)), kind = int(state.range(2));
    std::vector<double> seconds(SWEEPS);
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) own.sweep(passes, kind, i, pieces);
        for (int i = 0; i < SWEEPS; ++i) seconds[std::size_t(i)] = own.sweep(passes, kind, i, pieces);
    }
    const double s = median_of(seconds);
    state.counters["us_sweep"] = s * 1e6;
    state.counters["ns_per_block"] = s * 1e9 / double(state.range(0));
}

BENCHMARK(BM_SweepPieces)
    ->ArgNames({"blocks", "pieces", "update"})
    ->ArgsProduct({{4, 5, 8}, {1, 2}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(BM_SweepShare)
    ->ArgNames({"threads", "blocks", "update", "handoff"})
    ->Apply(sweep_shares)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same sweep (four blocks, each updated on the way: the wide steps'
// work) on each processor in turn, alone, the thread pinned there (only
// here: the program pins nothing). Figures: the fastest, median and
// slowest processor's median sweep in microseconds, and slowest over
// fastest. On a machine whose processors run at one speed the spread is
// about 1; a step on every processor waits for the slowest.
void BM_ProcessorSpeeds(benchmark::State& state) {
    const std::vector<int> cpus = allowed_processors();
    std::vector<double> medians;
    for (auto _ : state) {
        for (const int cpu : cpus) {
            double m = -1.0;
            std::thread one([&] {
                if (!pin_to(cpu)) return;
                OwnBlocks own(4, best_passes().lanes);
                std::vector<double> seconds(400);
                for (int i = 0; i < 50; ++i) own.sweep(best_passes(), 2, i);
                for (int i = 0; i < 400; ++i) seconds[std::size_t(i)] = own.sweep(best_passes(), 2, i);
                m = median_of(seconds);
            });
            one.join();
            if (m > 0.0) medians.push_back(m);
        }
    }
    std::sort(medians.begin(), medians.end());
    state.counters["processors"] = double(medians.size());
    if (medians.empty()) return;
    state.counters["fastest_us"] = medians.front() * 1e6;
    state.counters["median_us"] = medians[medians.size() / 2] * 1e6;
    state.counters["slowest_us"] = medians.back() * 1e6;
    state.counters["spread"] = medians.back() / medians.front();
}

BENCHMARK(BM_ProcessorSpeeds)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
