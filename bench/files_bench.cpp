// The files and the whole process: how fast the results file is written
// (to a real file, synced and put in place, and to /dev/null, which leaves
// the formatting and the copying), how fast the 784-input pattern file is
// read, and the wall time, processor time and peak memory of the built
// program on the benchmark workloads, started as a user starts it
// (headless, keys from an empty standard input, every file on the disk).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_support.h"
#include "net/activations.h"
#include "net/patterns.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

BenchFolder& folder() {
    static BenchFolder f{"files"};
    return f;
}

double peak_rss_of_process_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

// A pattern file of random components written as the program writes numbers.
std::string pattern_file(int nInputNodes, int nPatterns) {
    const std::string name =
        folder().path("p" + std::to_string(nInputNodes) + "x" + std::to_string(nPatterns) + ".txt");
    if (fs::exists(name)) return name;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    FILE* fp = std::fopen(name.c_str(), "w");
    for (int p = 0; p < nPatterns; ++p)
        for (int i = 0; i < nInputNodes; ++i)
            std::fprintf(fp, "%f%c", double(unit(rng)), i + 1 < nInputNodes ? ' ' : '\n');
    std::fclose(fp);
    return name;
}

// Arguments: side, inputs, patterns, iterations; random weights from a
// fixed seed, the patterns from a file. Registered first: a child's peak
// memory as the system counts it starts from this process's own peak at
// the start (the child shares its memory until it runs the program), which
// is small only before the other benchmarks have run.
void BM_WholeProcess(benchmark::State& state) {
    const int side = int(state.range(0)), inputs = int(state.range(1)), patterns = int(state.range(2));
    const std::string tag = std::to_string(side) + "_" + std::to_string(inputs);
    const std::string runs = folder().path("runs" + tag + ".txt");
    std::ofstream(runs) << "1\n"
                        << folder().path("r" + tag) << " " << pattern_file(inputs, patterns) << " RAMDOM "
                        << folder().path("w" + tag) << " " << patterns << " " << state.range(3) << " " << inputs << " "
                        << side * side << " 0.5 " << folder().path("d" + tag) << "\n";
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&quiet, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    std::string seed = "MORVANE_SEED=1", display = "MORVANE_DISPLAY=headless";
    char* env[] = {seed.data(), display.data(), nullptr};
    std::string program = MORVANE_BINARY;
    char* argv[] = {program.data(), const_cast<char*>(runs.c_str()), nullptr};

    double wall = 0.0, cpu = 0.0, peak = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv, env) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        int status = 0;
        rusage ru{};
        wait4(pid, &status, 0, &ru);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
        cpu +=
            double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
        peak = std::max(peak, double(ru.ru_maxrss) / 1024.0);
    }
    posix_spawn_file_actions_destroy(&quiet);
    const double n = double(state.iterations());
    state.counters["wall_s"] = wall / n;
    state.counters["cpu_s"] = cpu / n;
    state.counters["peak_rss_MB"] = peak;
    state.counters["results_MB"] = double(fs::file_size(folder().path("r" + tag))) / 1e6;
}
BENCHMARK(BM_WholeProcess)
    ->ArgNames({"side", "inputs", "patterns", "iterations"})
    ->Args({10, 2, 1000, 200})
    ->Args({40, 3, 10000, 2})
    ->Args({32, 784, 2000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Arguments: 0 a file in the temporary folder, 1 /dev/null.
void BM_WriteResults(benchmark::State& state) {
    BenchNet b(40, 3, 10000);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> distance(0.0f, 2.0f);
    for (int p = 0; p < b.net.nPatterns; ++p)
        for (int j = 0; j < b.net.nOutputNodes; ++j) b.net.out2[p][j] = distance(rng);
    const std::string file = state.range(0) == 0 ? folder().path("results.txt") : "/dev/null";
    writeactivations(b.net, folder().path("size.txt").c_str());
    const double bytes = double(fs::file_size(folder().path("size.txt")));
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        writeactivations(b.net, file.c_str());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["MB"] = bytes / 1e6;
    state.counters["MB_per_s"] = bytes * double(state.iterations()) / seconds / 1e6;
    state.counters["peak_rss_MB"] = peak_rss_of_process_mb();
}
BENCHMARK(BM_WriteResults)->ArgName("devnull")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadPatterns784(benchmark::State& state) {
    const std::string file = pattern_file(784, 2000);
    BenchNet b(32, 784, 2000);
    RandomSource rng;
    double seconds = 0.0;
    for (auto _ : state) {
        b.net.nPatterns = 2000;
        const auto start = std::chrono::steady_clock::now();
        readpatterns(b.net, rng, file.c_str());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double bytes = double(fs::file_size(file)), values = 784.0 * 2000.0;
    state.counters["MB_per_s"] = bytes * double(state.iterations()) / seconds / 1e6;
    state.counters["ns_per_value"] = seconds * 1e9 / (values * double(state.iterations()));
}
BENCHMARK(BM_ReadPatterns784)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
