// What the map quality report costs. BM_TrainObserved: training with the
// learning curve taken at every iteration end (observed 1) and without it
// (observed 0), in the same process. BM_CurvePoint: the curve's record of
// one iteration alone, and its share of an iteration of training. BM_ReportRun: one run's report on a
// trained map (every pattern presented again with the final weights, the
// figures, the pictures, the page and tables written to a scratch folder),
// against the time of a training iteration of the same map: the first one,
// and one after the first learning time interval.
// BM_PrincipalPlane: the patterns' first two principal components alone, on
// unit-length patterns of uniform noise (no leading pair: the iteration runs
// to its last pass) or of a few strong directions over noise (as real data).
//
// Arguments of BM_TrainObserved: side, inputs, patterns, iterations, observed.
// Arguments of BM_ReportRun: side, inputs, patterns.
// Arguments of BM_PrincipalPlane: inputs, patterns, structured.

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench_support.h"
#include "driver/program.h"
#include "driver/program_environment.h"
#include "driver/report_session.h"
#include "driver/settings.h"
#include "driver/training.h"
#include "engine/fast_engine.h"
#include "platform/scripted_keys.h"
#include "report/learning_curve.h"
#include "report/projection.h"

namespace {

void BM_TrainObserved(benchmark::State& state) {
    const auto Side = int16_t(state.range(0));
    const auto nInputNodes = int16_t(state.range(1));
    const auto nPatterns = int16_t(state.range(2));
    const auto nIterations = int16_t(state.range(3));
    const bool observed = state.range(4) != 0;
    BenchNet b(Side, nInputNodes, nPatterns);
    NoMonitor monitor;
    ScriptedKeys keys;
    FastEngine fast(kernel_path_from_environment(), default_thread_count());
    fast.begin(b.net);  // the thread pool starts before the clock does
    fast.finish(b.net);
    double seconds = 0.0;
    for (auto _ : state) {
        ReportSession report("unused");  // only its curve is taken; nothing is written
        Settings s;
        start_run(b.net, s, nIterations);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(train(b.net, s, monitor, keys, fast, observed ? &report : nullptr));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_iteration"] = seconds * 1e3 / (double(state.iterations()) * nIterations);
}

BENCHMARK(BM_TrainObserved)
    ->ArgNames({"side", "inputs", "patterns", "iterations", "observed"})
    ->Args({10, 2, 1000, 200, 0})
    ->Args({10, 2, 1000, 200, 1})
    ->Args({32, 784, 2000, 3, 0})
    ->Args({32, 784, 2000, 3, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The curve's own cost, apart from the noise of training: one record at an
// iteration end, against an iteration of the same map.
void BM_CurvePoint(benchmark::State& state) {
    const auto Side = int16_t(state.range(0));
    const auto nInputNodes = int16_t(state.range(1));
    const auto nPatterns = int16_t(state.range(2));
    BenchNet b(Side, nInputNodes, nPatterns);
    NoMonitor monitor;
    ScriptedKeys keys;
    FastEngine fast(kernel_path_from_environment(), default_thread_count());
    Settings s;
    const int16_t iterations = 20;
    start_run(b.net, s, iterations);
    const auto t0 = std::chrono::steady_clock::now();
    train(b.net, s, monitor, keys, fast);
    const double iteration = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / iterations;
    LearningCurve curve;
    const auto t1 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        record_iteration(curve, b.net, b.net.nPatterns, s.eta0, 1);
        if (curve.points.size() > 4096) curve.points.clear();
        benchmark::DoNotOptimize(curve.points.back());
    }
    const double record =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count() / double(state.iterations());
    state.counters["iteration_us"] = iteration * 1e6;
    state.counters["record_us"] = record * 1e6;
    state.counters["percent_of_iteration"] = 100.0 * record / iteration;
}

BENCHMARK(BM_CurvePoint)->ArgNames({"side", "inputs", "patterns"})->Args({10, 2, 1000})->Args({32, 784, 2000});

void BM_ReportRun(benchmark::State& state) {
    const auto Side = int16_t(state.range(0));
    const auto nInputNodes = int16_t(state.range(1));
    const auto nPatterns = int16_t(state.range(2));
    BenchNet b(Side, nInputNodes, nPatterns);
    // The program's own state around the bench's network, as a run has it;
    // the network stays the bench's to release.
    Program prog{read_training_environment()};
    prog.net = b.net;
    prog.runFileName = "bench.run";
    std::snprintf(prog.rec.szWeightsOut, sizeof prog.rec.szWeightsOut, "bench.weights");
    NoMonitor monitor;
    ScriptedKeys keys;
    Settings& s = prog.s;
    // The first iteration (the wide neighbourhood of the first interval for
    // half of it), then two with the smallest one.
    start_run(prog.net, s, 1);
    const auto t0 = std::chrono::steady_clock::now();
    train(prog.net, s, monitor, keys, prog.fast);
    const auto t1 = std::chrono::steady_clock::now();
    prog.net.nIterations = 3;
    const Outcome outcome = train(prog.net, s, monitor, keys, prog.fast);
    const auto t2 = std::chrono::steady_clock::now();
    const double first = std::chrono::duration<double>(t1 - t0).count();
    const double later = std::chrono::duration<double>(t2 - t1).count() / 2;

    const BenchFolder folder{"report"};
    double seconds = 0.0;
    for (auto _ : state) {
        ReportSession report(folder.dir.string());
        report.run_starts(prog);
        const auto start = std::chrono::steady_clock::now();
        report.run_ended(prog, 0, outcome);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (report.failed()) state.SkipWithError("the report could not be written");
    }
    // The page must stay quick to open: its size is part of the figure.
    std::error_code ec;
    const auto page = std::filesystem::file_size(folder.dir / "index.html", ec);
    state.counters["page_kB"] = ec ? -1.0 : double(page) / 1e3;
    prog.net = Network{};
    const double report = seconds / double(state.iterations());
    state.counters["report_ms"] = report * 1e3;
    state.counters["first_iteration_ms"] = first * 1e3;
    state.counters["later_iteration_ms"] = later * 1e3;
    state.counters["report_per_later_iteration"] = report / later;
}

BENCHMARK(BM_ReportRun)
    ->ArgNames({"side", "inputs", "patterns"})
    ->Args({10, 2, 1000})
    ->Args({32, 784, 2000})
    ->Args({127, 64, 2000})
    ->Args({127, 784, 2000})
    ->Args({10, 16383, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_PrincipalPlane(benchmark::State& state) {
    const int inputs = int(state.range(0)), patterns = int(state.range(1));
    const bool structured = state.range(2) != 0;
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<std::vector<float>> directions(8, std::vector<float>(static_cast<std::size_t>(inputs)));
    for (auto& d : directions)
        for (float& v : d) v = uniform(gen) - 0.5f;
    std::vector<std::vector<float>> rows(static_cast<std::size_t>(patterns),
                                         std::vector<float>(static_cast<std::size_t>(inputs)));
    std::vector<const float*> pointers;
    for (auto& r : rows) {
        for (float& v : r) v = uniform(gen);
        if (structured)
            for (std::size_t k = 0; k < directions.size(); ++k) {
                const float c = (uniform(gen) - 0.5f) * 8.0f / float(k + 1);
                for (int j = 0; j < inputs; ++j) r[std::size_t(j)] += c * directions[k][std::size_t(j)];
            }
        scale_to_unit_length(r.data(), inputs);
        pointers.push_back(r.data());
    }
    PrincipalPlane plane;
    for (auto _ : state) {
        plane = principal_plane(pointers.data(), patterns, inputs);
        benchmark::DoNotOptimize(plane.variance);
    }
    state.counters["passes"] = plane.passes;
    state.counters["converged"] = plane.converged;
    state.counters["method"] = double(int(plane.method));
    state.counters["share_1"] = plane.share(0);
}

// Method: 1 the covariance, 2 the Gram matrix, 3 the block iteration.
BENCHMARK(BM_PrincipalPlane)
    ->ArgNames({"inputs", "patterns", "structured"})
    ->Args({64, 1797, 1})
    ->Args({256, 2000, 0})
    ->Args({784, 2000, 0})
    ->Args({784, 2000, 1})
    ->Args({784, 32767, 1})
    ->Args({16383, 200, 0})
    ->Args({16383, 1000, 0})
    ->Args({16383, 1000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
