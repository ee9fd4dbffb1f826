// Training speed of the reference step, in memory: no files, no screen, no
// keys. Reports the time of one training step (one pattern presentation)
// and of one node x input component of a presentation.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>

#include "driver/monitor.h"
#include "driver/runs.h"
#include "driver/settings.h"
#include "driver/training.h"
#include "net/network.h"
#include "net/random.h"
#include "platform/keyboard.h"

namespace {

class NoMonitor : public Monitor {
public:
    void dibiteraciones(int16_t, int16_t, float) override {}
    void DisplayNet(const Network&) override {}
    void ResetScreen() override {}
};

void unit_length(float* v, int n) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum += double(v[j]) * double(v[j]);
    const double d = std::sqrt(sum);
    if (d > 0.0)
        for (int j = 0; j < n; ++j) v[j] = float(double(v[j]) / d);
}

// Random weights and patterns, every vector of unit length, allocated as a run does.
struct BenchNet {
    Network net;
    BenchNet(int16_t Side, int16_t nInputNodes, int16_t nPatterns) {
        net.Side = Side;
        net.nOutputNodes = int16_t(Side * Side);
        net.nInputNodes = nInputNodes;
        net.nPatterns = nPatterns;
        AllocateMatrix(&net.out0, nPatterns, nInputNodes);
        AllocateMatrix(&net.out2, nPatterns, net.nOutputNodes);
        AllocateMatrix(&net.Weights, net.nOutputNodes, nInputNodes);
        AllocateMatrix(&net.Euclidea, nPatterns, net.nOutputNodes);
        AllocateVector(&net.Ganadoras, nPatterns);
        AllocateVector(&net.Dead, net.nOutputNodes);
        RandomSource rng;
        for (int i = 0; i < net.nOutputNodes; ++i) {
            for (int j = 0; j < nInputNodes; ++j) net.Weights[i][j] = float(rng.rand() / 32767.0);
            unit_length(net.Weights[i], nInputNodes);
        }
        for (int p = 0; p < nPatterns; ++p) {
            for (int j = 0; j < nInputNodes; ++j) net.out0[p][j] = float(rng.rand() / 32767.0);
            unit_length(net.out0[p], nInputNodes);
        }
    }
    ~BenchNet() { release_network(net, net.nPatterns); }
};

// Arguments: Side, nInputNodes, nPatterns, nIterations.
void BM_Train(benchmark::State& state) {
    const auto Side = int16_t(state.range(0));
    const auto nInputNodes = int16_t(state.range(1));
    const auto nPatterns = int16_t(state.range(2));
    const auto nIterations = int16_t(state.range(3));
    BenchNet b(Side, nInputNodes, nPatterns);
    NoMonitor monitor;
    ScriptedKeys keys;
    double seconds = 0.0;
    for (auto _ : state) {
        // A fresh schedule each time: the wide first interval, as a run starts.
        Settings s;
        s.Neighborhood0 = initial_neighborhood(Side, s.NeighborSize);
        b.net.nIterations = nIterations;
        b.net.M = nIterations;
        b.net.t = 0;
        b.net.q = 0;
        for (int n = 0; n < b.net.nOutputNodes; ++n) b.net.Dead[n] = 1.0f;
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = train(b.net, s, monitor, keys);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(outcome);
        benchmark::ClobberMemory();
    }
    const double steps = double(state.iterations()) * nIterations * nPatterns;
    const double units = steps * b.net.nOutputNodes * nInputNodes;
    state.counters["ns_per_step"] = seconds * 1e9 / steps;
    state.counters["ns_per_node_input"] = seconds * 1e9 / units;
}

BENCHMARK(BM_Train)
    ->ArgNames({"side", "inputs", "patterns", "iterations"})
    ->Args({10, 2, 1000, 20})
    ->Args({40, 3, 10000, 2})
    ->Args({32, 784, 2000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
