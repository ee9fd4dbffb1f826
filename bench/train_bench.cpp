// Training speed in memory: no files, no screen, no keys. Each workload
// runs first with the reference passes, then with each fast path on one
// thread and on all of them, in the same process, so the speed-up holds on
// a noisy machine. Reports the time of one training step (one pattern
// presentation), of one node x input component of a presentation, the
// speed-up over the reference, whether every result is bit-identical to the
// reference's, and the peak resident memory of the process so far.
//
// Arguments of BM_Train: side, inputs, patterns, iterations, kernel
// (0 reference, 1 portable, 2 avx2, 3 avx512), threads (0: every processor).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>

#include "bench_support.h"
#include "display/monitor.h"
#include "driver/fast/fast_engine.h"
#include "driver/fast/thread_pool.h"
#include "driver/runs.h"
#include "driver/settings.h"
#include "driver/training.h"
#include "net/network.h"
#include "net/random.h"
#include "platform/keyboard.h"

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

using Workload = std::tuple<int64_t, int64_t, int64_t, int64_t>;
struct ReferenceRun {
    double nsPerStep;
    uint64_t hash;
};
std::map<Workload, ReferenceRun> reference_runs;

void BM_Train(benchmark::State& state) {
    const auto Side = int16_t(state.range(0));
    const auto nInputNodes = int16_t(state.range(1));
    const auto nPatterns = int16_t(state.range(2));
    const auto nIterations = int16_t(state.range(3));
    const auto path = KernelPath(state.range(4));
    const int threads = state.range(5) == 0 ? default_thread_count() : int(state.range(5));
    if (!kernel_path_available(path)) {
        state.SkipWithError("this processor cannot run the path");
        for (auto _ : state) {
        }
        return;
    }
    BenchNet b(Side, nInputNodes, nPatterns);
    NoMonitor monitor;
    ScriptedKeys keys;
    FastEngine fast(path, threads);
    // The pool starts once per program; start it before the clock does.
    fast.begin(b.net);
    const int used = fast.threads_in_use();
    fast.finish(b.net);

    double seconds = 0.0;
    for (auto _ : state) {
        Settings s;
        start_run(b.net, s, nIterations);
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = train(b.net, s, monitor, keys, fast);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(outcome);
        benchmark::ClobberMemory();
    }
    const double steps = double(state.iterations()) * nIterations * nPatterns;
    const double units = steps * b.net.nOutputNodes * nInputNodes;
    const double nsPerStep = seconds * 1e9 / steps;
    state.counters["ns_per_step"] = nsPerStep;
    state.counters["ns_per_node_input"] = seconds * 1e9 / units;
    state.counters["threads"] = used;
    state.counters["state_MB"] = double(network_state_bytes(b.net)) / (1 << 20);
    state.counters["peak_rss_MB"] = peak_rss_mb();

    // Only a single training from the initial weights compares with the reference.
    const Workload w{Side, nInputNodes, nPatterns, nIterations};
    const uint64_t hash = state.iterations() == 1 ? result_hash(b.net) : 0;
    if (path == KernelPath::Reference) {
        reference_runs[w] = {nsPerStep, hash};
    } else if (auto it = reference_runs.find(w); it != reference_runs.end()) {
        state.counters["speedup"] = it->second.nsPerStep / nsPerStep;
        state.counters["identical"] = hash != 0 && hash == it->second.hash ? 1 : 0;
    }
}

void workloads(benchmark::internal::Benchmark* bm) {
    const int64_t paths[] = {int64_t(KernelPath::Reference), int64_t(KernelPath::Portable), int64_t(KernelPath::Avx2),
                             int64_t(KernelPath::Avx512)};
    // The three workloads, then maps of growing size, whose copy leaves the
    // second-level cache, then the third.
    const Workload loads[] = {{10, 2, 1000, 200}, {40, 3, 10000, 2}, {32, 784, 2000, 1},
                              {64, 784, 500, 1},  {90, 784, 500, 1},  {127, 784, 500, 1}};
    for (const auto& [side, inputs, patterns, iterations] : loads)
        for (int64_t path : paths)
            for (int64_t threads : {1, 0}) {
                if (path == int64_t(KernelPath::Reference) && threads == 0) continue;
                bm->Args({side, inputs, patterns, iterations, path, threads});
            }
}

BENCHMARK(BM_Train)
    ->ArgNames({"side", "inputs", "patterns", "iterations", "kernel", "threads"})
    ->Apply(workloads)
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
