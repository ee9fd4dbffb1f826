// Training speed in memory: no files, no screen, no keys. Eight tables:
//
// - BM_Train: the three workloads with the reference passes, then with each
//   fast path on one thread and on all of them, in the same process, so the
//   speed-ups hold on a noisy machine;
// - BM_Threads: the best path on 32 x 32 and 64 x 64 maps of 784 inputs on
//   exactly 1, 2, 4, 8 and 15 threads;
// - BM_Phase: the 32 x 32 map of 784 inputs with small squares only and
//   with wide squares only, on one thread and on all of them;
// - BM_MapSize: the vector paths on maps from 8 x 8 to 127 x 127 of 784
//   inputs, on one thread and on all of them;
// - BM_OwnedVsChunked: the map on exactly so many threads with one share
//   per thread and with smaller chunks, alternately;
// - BM_AheadOnThreads: likewise, each share sweeping patterns ahead and
//   each step sweeping its pattern alone;
// - BM_HandOff: what handing out a step and collecting it costs, with no
//   arithmetic;
// - BM_SideBySide: several copies of the program's training at once, in
//   processes of their own, each with its threads, against one alone.
//
// Each reports the time of one training step (one pattern presentation),
// of one node x input component of a presentation (the second training of
// the network; the first is cold_ns_per_node_input), the threads the map
// used, the speed-up over the first run of the same workload (the
// reference, or one thread), whether every result is bit-identical to that
// run's, and the peak resident memory of the process so far.
//
// Arguments of BM_Train, BM_Threads and BM_MapSize: side, inputs, patterns,
// iterations, kernel (0 reference, 1 portable, 2 avx2, 3 avx512), threads (0: every processor, the count
// chosen as the program does; else exactly that many where the map has
// chunks enough).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench_support.h"
#include "display/monitor.h"
#include "driver/program_environment.h"
#include "driver/run_setup.h"
#include "driver/settings.h"
#include "driver/training.h"
#include "engine/fast_engine.h"
#include "engine/thread_pool.h"
#include "net/network.h"
#include "net/random.h"
#include "platform/scripted_keys.h"

namespace {

// FNV-1a over the bits of everything training writes.
uint64_t result_hash(const Network& net) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const float* v, int n) {
        for (int i = 0; i < n; ++i) {
            h ^= std::bit_cast<uint32_t>(v[i]);
            h *= 1099511628211ull;
        }
    };
    for (int n = 0; n < net.nOutputNodes; ++n) add(net.Weights[n], net.nInputNodes);
    for (int p = 0; p < net.nPatterns; ++p) {
        add(net.out2[p], net.nOutputNodes);
        add(net.Euclidea[p], net.nOutputNodes);
    }
    add(net.Ganadoras, net.nPatterns);
    add(net.Dead, net.nOutputNodes);
    return h;
}

double peak_rss_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Every kernel the benchmark compares: a new one is one more entry.
const KernelPath kernels[] = {KernelPath::Reference, KernelPath::Portable, KernelPath::Avx2, KernelPath::Avx512};

// Side, inputs, patterns, iterations, the first interval's length (0: the program's).
using Workload = std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t>;
// The first run of each workload, which the others compare with.
struct FirstRun {
    double nsPerStep;
    uint64_t hash;
};
std::map<Workload, FirstRun> first_runs;

// An engine on the given kernel: on every processor with the thread count
// the program would choose, or on exactly `threads` threads.
FastEngine make_engine(KernelPath path, int threads) {
    if (threads == 0) return FastEngine(path, default_thread_count());
    return FastEngine(path, threads, {.is_thread_count_timed = false});
}

// The figures of BM_Train for a first learning time interval of T1 steps
// (0: the program's).
void train_figures(benchmark::State& state, int32_t T1) {
    const auto Side = int16_t(state.range(0));
    const auto nInputNodes = int16_t(state.range(1));
    const auto nPatterns = int16_t(state.range(2));
    const auto nIterations = int16_t(state.range(3));
    const auto path = KernelPath(state.range(4));
    if (!kernel_path_available(path)) {
        state.SkipWithError("this processor cannot run the path");
        for (auto _ : state) {
        }
        return;
    }
    BenchNet b(Side, nInputNodes, nPatterns);
    NoMonitor monitor;
    ScriptedKeys keys;
    FastEngine fast = make_engine(path, int(state.range(5)));
    // The pool starts once per program, and the thread count is chosen
    // once per map; both before the clock starts.
    fast.begin(b.net);
    const int used = fast.threads_in_use();
    fast.finish(b.net);

    // The first training of a network writes its rows of activations and
    // distances for the first time, and the system maps their pages as it
    // goes (on a 64 x 64 map, 8 pages a step), which a training of more than
    // a moment pays only once. That training is timed on its own (cold_...);
    // the figures are those of a second one from the same weights.
    auto timed_training = [&] {
        Settings s;
        if (T1 > 0) s.T1 = T1;
        start_run(b.net, s, nIterations);
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = train(b.net, s, monitor, keys, fast);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(outcome);
        benchmark::ClobberMemory();
        return t;
    };
    double seconds = 0.0, coldSeconds = 0.0;
    uint64_t coldHash = 0;
    for (auto _ : state) {
        coldSeconds += timed_training();
        coldHash = result_hash(b.net);
        b.reset_weights();
        seconds += timed_training();
    }
    const double steps = double(state.iterations()) * nIterations * nPatterns;
    const double units = steps * b.net.nOutputNodes * nInputNodes;
    const double nsPerStep = seconds * 1e9 / steps;
    state.counters["ns_per_step"] = nsPerStep;
    state.counters["ns_per_node_input"] = seconds * 1e9 / units;
    state.counters["cold_ns_per_node_input"] = coldSeconds * 1e9 / units;
    state.counters["threads"] = used;
    state.counters["state_MB"] = double(network_state_bytes(b.net)) / (1 << 20);
    state.counters["peak_rss_MB"] = peak_rss_mb();

    // Only a single training from the initial weights compares.
    const Workload w{Side, nInputNodes, nPatterns, nIterations, T1};
    // Both trainings start from the same weights: the same results.
    const uint64_t hash = state.iterations() == 1 && result_hash(b.net) == coldHash ? coldHash : 0;
    if (auto it = first_runs.find(w); it == first_runs.end()) {
        first_runs[w] = {nsPerStep, hash};
    } else {
        state.counters["speedup"] = it->second.nsPerStep / nsPerStep;
        state.counters["identical"] = hash != 0 && hash == it->second.hash ? 1 : 0;
    }
}

void BM_Train(benchmark::State& state) { train_figures(state, 0); }

// BM_Train with the first interval's length as a seventh argument: 1 gives
// every step but the first a square of radius 1, a length past the last
// step gives every step the wide square.
void BM_Phase(benchmark::State& state) { train_figures(state, int32_t(state.range(6))); }

const char* const train_args[] = {"side", "inputs", "patterns", "iterations", "kernel", "threads", "t1"};

void workloads(benchmark::internal::Benchmark* bm) {
    const std::tuple<int64_t, int64_t, int64_t, int64_t> loads[] = {
        {10, 2, 1000, 200}, {40, 3, 10000, 2}, {32, 784, 2000, 1}};
    for (const auto& [side, inputs, patterns, iterations] : loads)
        for (KernelPath path : kernels)
            for (int64_t threads : {1, 0}) {
                if (path == KernelPath::Reference && threads == 0) continue;
                bm->Args({side, inputs, patterns, iterations, int64_t(path), threads});
            }
}

void thread_sweep(benchmark::internal::Benchmark* bm) {
    for (int64_t side : {32, 64})
        for (int64_t threads : {1, 2, 4, 8, 15, 0})
            bm->Args({side, 784, side == 32 ? 2000 : 500, 1, int64_t(best_kernel_path()), threads});
}

// 32 x 32 x 784 in each phase alone, on one thread and on all of them.
void phases(benchmark::internal::Benchmark* bm) {
    for (int64_t t1 : {1, 32000})
        for (int64_t threads : {1, 0}) bm->Args({32, 784, 2000, 2, int64_t(best_kernel_path()), threads, t1});
}

// Every vector path: the reference and portable ones would take minutes.
void map_sizes(benchmark::internal::Benchmark* bm) {
    for (int64_t side : {8, 16, 24, 32, 48, 64, 80, 96, 112, 127})
        for (KernelPath path : kernels) {
            if (path == KernelPath::Reference || path == KernelPath::Portable) continue;
            for (int64_t threads : {1, 0}) bm->Args({side, 784, 500, side <= 32 ? 4 : 1, int64_t(path), threads});
        }
}

BENCHMARK(BM_Train)
    ->Name("BM_Train")
    ->ArgNames({train_args, train_args + 6})
    ->Apply(workloads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_Train)
    ->Name("BM_Threads")
    ->ArgNames({train_args, train_args + 6})
    ->Apply(thread_sweep)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_Phase)
    ->Name("BM_Phase")
    ->ArgNames({train_args, train_args + 7})
    ->Apply(phases)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_Train)
    ->Name("BM_MapSize")
    ->ArgNames({train_args, train_args + 6})
    ->Apply(map_sizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// --- two ways of working the map, alternately ------------------------------

constexpr int16_t PAIRED_PATTERNS = 500;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The figures of one map trained on the same threads by two engines,
// alternately in one process, so that both meet the same load of a busy
// machine: the median of each over the rounds, and whether every result of
// the second was bit-identical to the first's.
struct PairedFigures {
    double first_s, second_s;
    int threads;
    bool is_identical;
};

// Side, threads (exactly) and t1 (see BM_Phase) from the state's arguments.
PairedFigures paired_trainings(benchmark::State& state, const EngineTuning& first, const EngineTuning& second) {
    constexpr int ROUNDS = 9;
    const auto Side = int16_t(state.range(0));
    const int threads = int(state.range(1));
    const auto T1 = int32_t(state.range(2));
    BenchNet b(Side, 784, PAIRED_PATTERNS);
    NoMonitor monitor;
    ScriptedKeys keys;
    FastEngine engines[2] = {FastEngine(best_kernel_path(), threads, first),
                             FastEngine(best_kernel_path(), threads, second)};
    engines[0].begin(b.net);
    const int used = engines[0].threads_in_use();
    engines[0].finish(b.net);
    engines[1].begin(b.net);
    engines[1].finish(b.net);
    std::vector<double> seconds[2];
    uint64_t hashes[2] = {0, 0};
    bool is_identical = true;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round)
            for (int k = 0; k < 2; ++k) {
                b.reset_weights();
                Settings s;
                s.T1 = T1;
                start_run(b.net, s, 1);
                const auto start = std::chrono::steady_clock::now();
                train(b.net, s, monitor, keys, engines[k]);
                seconds[k].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                hashes[k] = result_hash(b.net);
                if (k == 1) is_identical = is_identical && hashes[0] == hashes[1];
            }
    }
    return {median(seconds[0]), median(seconds[1]), used, is_identical};
}

// The counters of paired_trainings' figures, each engine's under its name.
void paired_counters(benchmark::State& state, const PairedFigures& f, const std::string& first,
                     const std::string& second) {
    const double units = double(PAIRED_PATTERNS) * double(state.range(0)) * double(state.range(0)) * 784;
    state.counters[first + "_ns_per_node_input"] = f.first_s * 1e9 / units;
    state.counters[second + "_ns_per_node_input"] = f.second_s * 1e9 / units;
    state.counters[first + "_us_per_step"] = f.first_s * 1e6 / PAIRED_PATTERNS;
    state.counters[second + "_us_per_step"] = f.second_s * 1e6 / PAIRED_PATTERNS;
    state.counters[second + "_over_" + first] = f.second_s / f.first_s;
    state.counters["threads"] = f.threads;
    state.counters["identical"] = f.is_identical ? 1 : 0;
}

// One share per thread (OwnedShares) against smaller chunks
// (SplitOverThreads), each sweeping one pattern a step; chunked_over_owned
// > 1 means the owned shares are faster. Shares of eight blocks or more are
// split either way: there the two engines run the same code, and their
// figures show the noise. Arguments: side, threads (exactly), t1.
void BM_OwnedVsChunked(benchmark::State& state) {
    const PairedFigures f = paired_trainings(
        state, {.is_thread_count_timed = false, .ahead_on_threads_min_bytes = SIZE_MAX},
        {.is_thread_count_timed = false, .is_share_owned = false, .ahead_on_threads_min_bytes = SIZE_MAX});
    paired_counters(state, f, "owned", "chunked");
}

void owned_vs_chunked(benchmark::internal::Benchmark* bm) {
    for (int64_t t1 : {1, 32000}) {
        for (int64_t threads : {2, 4, 8, 13, 15}) bm->Args({32, threads, t1});
        bm->Args({64, 15, t1});
    }
}

BENCHMARK(BM_OwnedVsChunked)
    ->ArgNames({"side", "threads", "t1"})
    ->Apply(owned_vs_chunked)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Chunks sweeping patterns ahead while the squares are small
// (SweepAheadOnThreads), whatever the size of the map, against one pattern
// a step (SplitOverThreads); plain_over_ahead > 1 means sweeping ahead is
// faster (the program sweeps ahead from AHEAD_ON_THREADS_MIN_BYTES on). With
// wide squares only (t1 32000), and where the shares are owned (under eight
// blocks: 32 x 32 on 13 threads), both engines run the same code: their
// figures show the noise. Arguments: side, threads (exactly), t1.
void BM_AheadOnThreads(benchmark::State& state) {
    const PairedFigures f = paired_trainings(state, {.is_thread_count_timed = false, .ahead_on_threads_min_bytes = 0},
                                             {.is_thread_count_timed = false, .ahead_on_threads_min_bytes = SIZE_MAX});
    paired_counters(state, f, "ahead", "plain");
}

void ahead_on_threads(benchmark::internal::Benchmark* bm) {
    for (int64_t t1 : {1, 32000}) {
        for (int64_t threads : {2, 4, 8, 13}) bm->Args({32, threads, t1});
        for (int64_t threads : {8, 15}) bm->Args({48, threads, t1});
        for (int64_t threads : {8, 15}) bm->Args({64, threads, t1});
        bm->Args({96, 15, t1});
    }
}

BENCHMARK(BM_AheadOnThreads)
    ->ArgNames({"side", "threads", "t1"})
    ->Apply(ahead_on_threads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// --- hand-off ---------------------------------------------------------------

// What a step costs beyond its arithmetic: the caller hands out one empty
// chunk per thread and waits until every thread has reported. Median and
// 90th percentile over many steps, in microseconds.
void BM_HandOff(benchmark::State& state) {
    const int threads = int(state.range(0));
    if (threads > default_thread_count()) {
        state.SkipWithError("more threads than processors");
        for (auto _ : state) {
        }
        return;
    }
    ThreadPool pool(threads);
    std::vector<double> micros(20000);
    for (auto _ : state) {
        for (double& us : micros) {
            const auto start = std::chrono::steady_clock::now();
            pool.run(
                threads, threads, [](void*, int, void*) {}, nullptr);
            us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p90_us"] = micros[micros.size() * 9 / 10];
}

BENCHMARK(BM_HandOff)
    ->ArgName("threads")
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(11)
    ->Arg(13)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The floor under every hand-off: how long one cache line takes to go from
// one processor to another and back. Two threads pinned to processors a
// and b (only here: the program pins nothing) pass a counter back and
// forth; per pair, the median round trip; over the pairs, the smallest,
// the median and the largest, in nanoseconds. A step on threads takes two
// crossings at least (the job out, the reports back).
double round_trip_ns(int a, int b) {
    constexpr int TRIPS = 4000;
    alignas(64) std::atomic<int> word{0};
    std::atomic<bool> pinned{true};
    std::thread other([&] {
        if (!pin_to(b)) pinned = false;
        for (int i = 0; i < TRIPS; ++i) {
            while (word.load(std::memory_order_acquire) != 2 * i + 1) {
            }
            word.store(2 * i + 2, std::memory_order_release);
        }
    });
    if (!pin_to(a)) pinned = false;
    std::vector<double> trips(TRIPS);
    for (int i = 0; i < TRIPS; ++i) {
        const auto start = std::chrono::steady_clock::now();
        word.store(2 * i + 1, std::memory_order_release);
        while (word.load(std::memory_order_acquire) != 2 * i + 2) {
        }
        trips[std::size_t(i)] =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    other.join();
    return pinned ? median(trips) : -1.0;
}

void BM_RoundTrip(benchmark::State& state) {
    const std::vector<int> cpus = allowed_processors();
    if (cpus.size() < 2) {
        state.SkipWithError("one processor");
        for (auto _ : state) {
        }
        return;
    }
    std::vector<double> pairs;
    for (auto _ : state) {
        cpu_set_t before;
        pthread_getaffinity_np(pthread_self(), sizeof before, &before);
        for (std::size_t i = 0; i < cpus.size(); ++i)
            for (std::size_t j = i + 1; j < cpus.size(); ++j)
                if (const double ns = round_trip_ns(cpus[i], cpus[j]); ns >= 0.0) pairs.push_back(ns);
        pthread_setaffinity_np(pthread_self(), sizeof before, &before);
    }
    std::sort(pairs.begin(), pairs.end());
    state.counters["pairs"] = double(pairs.size());
    if (pairs.empty()) return;
    state.counters["min_ns"] = pairs.front();
    state.counters["median_ns"] = pairs[pairs.size() / 2];
    state.counters["max_ns"] = pairs.back();
}

BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- side by side -----------------------------------------------------------

// Several trainings at once, as a shell loop or a job runner starts them: in
// processes of their own, each with `threads` threads at most, all started
// together; every round each trains the 32 x 32 map of 784 inputs once. A
// run finishes within a few percent of one alone unless the processes,
// between them, ask for more threads than there are processors.
constexpr int SIDE_ROUNDS = 5;

// Seconds of each round, in a process of its own; copies of them start together.
std::vector<double> train_side_by_side(int copies, int threads) {
    int ready[2], go[2], done[2];
    if (pipe(ready) != 0 || pipe(go) != 0 || pipe(done) != 0) return {};
    std::vector<pid_t> children;
    for (int c = 0; c < copies; ++c) {
        const pid_t pid = fork();
        if (pid < 0) break;
        if (pid == 0) {
            BenchNet b(32, 784, 2000);
            NoMonitor monitor;
            ScriptedKeys keys;
            FastEngine fast(best_kernel_path(), threads);
            fast.begin(b.net);
            fast.finish(b.net);
            char byte = 'r';
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            for (int round = 0; round < SIDE_ROUNDS; ++round) {
                if (read(go[0], &byte, 1) != 1) _exit(1);
                Settings s;
                start_run(b.net, s, 1);
                const auto start = std::chrono::steady_clock::now();
                train(b.net, s, monitor, keys, fast);
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (write(done[1], &seconds, sizeof seconds) != sizeof seconds) _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    std::vector<double> slowest;
    char byte;
    bool ok = true;
    for (std::size_t c = 0; c < children.size() && ok; ++c) ok = read(ready[0], &byte, 1) == 1;
    for (int round = 0; round < SIDE_ROUNDS && ok; ++round) {
        for (std::size_t c = 0; c < children.size(); ++c) ok = ok && write(go[1], "g", 1) == 1;
        double worst = 0.0;
        for (std::size_t c = 0; c < children.size() && ok; ++c) {
            double seconds = 0.0;
            ok = read(done[0], &seconds, sizeof seconds) == sizeof seconds;
            worst = std::max(worst, seconds);
        }
        if (ok) slowest.push_back(worst);
    }
    for (int fd : {ready[0], ready[1], go[0], go[1], done[0], done[1]}) close(fd);
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    if (!ok || int(children.size()) != copies) return {};
    return slowest;
}

std::map<int64_t, double> alone_seconds;  // by threads

// Arguments: copies, threads of each.
void BM_SideBySide(benchmark::State& state) {
    const int copies = int(state.range(0));
    const int threads = int(state.range(1));
    std::vector<double> rounds;
    for (auto _ : state) rounds = train_side_by_side(copies, threads);
    if (rounds.empty()) {
        state.SkipWithError("could not start the processes");
        return;
    }
    const double seconds = median(rounds);
    if (copies == 1) alone_seconds[threads] = seconds;
    state.counters["slowest_ms"] = seconds * 1e3;
    state.counters["threads_per_processor"] = double(copies * threads) / default_thread_count();
    if (auto it = alone_seconds.find(threads); it != alone_seconds.end())
        state.counters["vs_alone"] = seconds / it->second;
}

void side_by_side(benchmark::internal::Benchmark* bm) {
    const int64_t P = default_thread_count();
    // Each count alone first, then beside as many copies as the processors
    // hold, then twice as many threads as processors.
    std::vector<int64_t> counts{4, P / 3, P};
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    for (int64_t threads : counts) {
        if (threads < 1) continue;
        std::vector<int64_t> copies{1, P / threads, (2 * P + threads - 1) / threads};
        copies.erase(std::unique(copies.begin(), copies.end()), copies.end());
        for (int64_t n : copies) bm->Args({n, threads});
    }
}

BENCHMARK(BM_SideBySide)
    ->ArgNames({"copies", "threads"})
    ->Apply(side_by_side)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

// Half a second of work before the first figure: a processor that has been
// idle starts at a lower clock, which would weigh on the first, short
// workloads only.
static void warm_up_processor() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    volatile double x = 1.0;
    while (std::chrono::steady_clock::now() < until)
        for (int i = 0; i < 10000; ++i) x = x * 1.0000001 + 1e-9;
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    warm_up_processor();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
