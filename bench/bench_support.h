#pragma once
// What the benchmarks share: a network allocated as a run does, filled with
// random unit-length weights and patterns, a monitor that shows nothing,
// and the start of a run.

#include <cmath>
#include <cstdint>

#include "display/monitor.h"
#include "driver/runs.h"
#include "driver/settings.h"
#include "net/network.h"
#include "net/random.h"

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

// A fresh schedule and fresh dead flags, as a run starts: the wide first
// interval first.
void start_run(Network& net, Settings& s, int16_t nIterations) {
    s.Neighborhood0 = initial_neighborhood(net.Side, s.NeighborSize);
    net.nIterations = nIterations;
    net.M = nIterations;
    net.t = 0;
    net.q = 0;
    for (int n = 0; n < net.nOutputNodes; ++n) net.Dead[n] = 1.0f;
}

}  // namespace
