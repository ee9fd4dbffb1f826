// What a window costs while training: the same training with the report
// window drawn every T2 iterations, once with keys from the window (which
// pumps its events and repaints at a bounded rate) and once with keys that
// touch no display. Needs a display (run under Xvfb on a server); without one
// the window case is skipped.
//
// Arguments of BM_TrainShown: side, inputs, patterns, iterations, window (0/1).

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>

#include "bench_support.h"
#include "display/progress_window.h"
#include "driver/settings.h"
#include "driver/training.h"
#include "engine/fast_engine.h"
#include "platform/display_backend.h"
#include "platform/graphics.h"
#include "platform/scripted_keys.h"

namespace {

// Draws the report window as the program does; the panel never opens.
class ReportOnly : public Monitor {
public:
    explicit ReportOnly(Graphics& g) : g_(g) {}
    void dibiteraciones(int16_t n, int16_t q, float eta) override { ::dibiteraciones(g_, n, q, eta); }
    void DisplayNet(const Network&) override {}
    void ResetScreen() override {}

private:
    Graphics& g_;
};

void BM_TrainShown(benchmark::State& state) {
    const auto Side = int16_t(state.range(0));
    const auto nInputNodes = int16_t(state.range(1));
    const auto nPatterns = int16_t(state.range(2));
    const auto nIterations = int16_t(state.range(3));
    const bool window = state.range(4) != 0;

    auto g = std::make_unique<Graphics>();
    initscreen(*g);
    OpenedDisplay opened;
    std::unique_ptr<KeySource> keys;
    if (window) {
        std::string reason;
        if (!open_display("window", *g, opened, reason)) {
            state.SkipWithError(("no window: " + reason).c_str());
            for (auto _ : state) {
            }
            return;
        }
        keys = std::move(opened.keys);
    } else {
        keys = std::make_unique<ScriptedKeys>();
    }
    BenchNet b(Side, nInputNodes, nPatterns);
    ReportOnly monitor(*g);
    FastEngine fast(best_kernel_path(), 1);

    double seconds = 0.0;
    for (auto _ : state) {
        Settings s;
        s.T2 = 1;  // the report every iteration: the most the screen changes
        start_run(b.net, s, nIterations);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(train(b.net, s, monitor, *keys, fast));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double steps = double(state.iterations()) * nIterations * nPatterns;
    state.counters["ns_per_step"] = seconds * 1e9 / steps;
}

BENCHMARK(BM_TrainShown)
    ->ArgNames({"side", "inputs", "patterns", "iterations", "window"})
    ->Args({10, 2, 1000, 5000, 0})
    ->Args({10, 2, 1000, 5000, 1})
    ->Args({32, 64, 1000, 200, 0})
    ->Args({32, 64, 1000, 200, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
