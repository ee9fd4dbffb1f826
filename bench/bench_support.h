#pragma once
// What the benchmarks share: a network allocated as a run does, filled with
// random unit-length weights and patterns, a monitor that shows nothing, a
// scratch folder and the start of a run.

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "display/monitor.h"
#include "driver/run_setup.h"
#include "driver/settings.h"
#include "net/network.h"
#include "net/random.h"
#include "net/vector_arith.h"

namespace {

// The processors this process may run on.
inline std::vector<int> allowed_processors() {
    cpu_set_t allowed;
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
    return cpus;
}

// Pins the calling thread to processor cpu (benchmarks only: the program
// pins nothing); false when the system refuses.
inline bool pin_to(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

class NoMonitor : public Monitor {
public:
    void dibiteraciones(int16_t, int16_t, float) override {}
    void DisplayNet(const Network&) override {}
    void ResetScreen() override {}
};

// Random weights and patterns, every vector of unit length, allocated as a run does.
struct BenchNet {
    Network net;
    BenchNet(int16_t Side, int16_t nInputNodes, int16_t nPatterns) {
        net.Side = Side;
        net.nOutputNodes = int16_t(Side * Side);
        net.nInputNodes = nInputNodes;
        net.nPatterns = nPatterns;
        allocate_network(net);
        RandomSource rng;
        fill_weights(rng);
        for (int p = 0; p < nPatterns; ++p) {
            for (int j = 0; j < nInputNodes; ++j) net.out0[p][j] = float(rng.rand() / 32767.0);
            scale_to_unit_length(net.out0[p], nInputNodes);
        }
    }
    ~BenchNet() { release_network(net, net.nPatterns); }
    // The weights the network was made with, again (they come first from
    // a fresh source).
    void reset_weights() {
        RandomSource rng;
        fill_weights(rng);
    }

private:
    void fill_weights(RandomSource& rng) {
        for (int i = 0; i < net.nOutputNodes; ++i) {
            for (int j = 0; j < net.nInputNodes; ++j) net.Weights[i][j] = float(rng.rand() / 32767.0);
            scale_to_unit_length(net.Weights[i], net.nInputNodes);
        }
    }
};

// A folder of its own for a benchmark's files, removed at the end.
struct BenchFolder {
    std::filesystem::path dir;
    explicit BenchFolder(const std::string& what)
        : dir(std::filesystem::temp_directory_path() / ("morvane_bench_" + what + "_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir);
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

// A fresh schedule and fresh dead flags, as a run starts: the wide first
// interval first.
[[maybe_unused]] void start_run(Network& net, Settings& s, int16_t nIterations) {
    net.nIterations = nIterations;
    net.M = nIterations;
    prepare_training(net, s);
}

}  // namespace
