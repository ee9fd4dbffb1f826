#pragma once
// Shared pieces of the engine tests (and of the driver's tests of the fast
// engine under the training loop): a network allocated as a run allocates
// it, the maps and data the fast passes must meet, the network state as
// bits to compare, and the neighbourhood square of a step.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/fast_engine.h"
#include "engine/step_engine.h"
#include "net/net_fixture.h"
#include "net/network.h"

namespace engine_test {

// A Side x Side map allocated as a run allocates it, every node dead.
struct EngineNet : AllocatedNetwork {
    EngineNet(int16_t nPatterns, int16_t nInputNodes, int16_t Side)
        : AllocatedNetwork(nPatterns, nInputNodes, int16_t(Side * Side)) {
        net.Side = Side;
        net.nIterations = 1;
        net.M = 1;
        for (int n = 0; n < net.nOutputNodes; ++n) net.Dead[n] = 1.0f;
    }
};

enum class Data {
    Random,           // weights and patterns spread over [-1, 1]
    Equal,            // every weight vector and every pattern the same
    NodesOnPatterns,  // several nodes exactly on each pattern: ties at distance 0
    NaNPattern,       // one pattern component is NaN
    WideExponents,    // magnitudes from 2^-60 to 2^60: differences and products that round in double
    FusionProbe,      // an update whose float result differs when its multiply and add are fused
};

// Weights and patterns of the kind asked for, the same for the same shape.
inline void fill(Network& net, Data data) {
    std::mt19937 gen(uint32_t(1000 + 31 * net.Side + net.nInputNodes));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> e(-60, 60);
    for (int n = 0; n < net.nOutputNodes; ++n)
        for (int j = 0; j < net.nInputNodes; ++j) net.Weights[n][j] = data == Data::Equal ? 0.25f : u(gen);
    for (int p = 0; p < net.nPatterns; ++p)
        for (int j = 0; j < net.nInputNodes; ++j) net.out0[p][j] = data == Data::Equal ? 0.5f : u(gen);
    if (data == Data::NodesOnPatterns) {
        // Nodes p, p + 3, p + 6, ... hold pattern p exactly.
        for (int n = 0; n < net.nOutputNodes; ++n)
            for (int j = 0; j < net.nInputNodes; ++j) net.Weights[n][j] = net.out0[(n % 3) % net.nPatterns][j];
    }
    if (data == Data::NaNPattern) net.out0[net.nPatterns / 2][1] = std::nanf("");
    if (data == Data::FusionProbe) {
        // With eta 0.75: the product rounds to an even double, the sum lands
        // just above a float midpoint; fused, the sum lands on it and rounds down.
        for (int n = 0; n < net.nOutputNodes; ++n) net.Weights[n][0] = -5 * 0x1p-55f;
        for (int p = 0; p < net.nPatterns; ++p) net.out0[p][0] = 1.0f + 3 * 0x1p-23f;
    }
    if (data == Data::WideExponents) {
        for (int n = 0; n < net.nOutputNodes; ++n)
            for (int j = 0; j < net.nInputNodes; ++j) net.Weights[n][j] = std::ldexp(u(gen), e(gen));
        for (int p = 0; p < net.nPatterns; ++p)
            for (int j = 0; j < net.nInputNodes; ++j) net.out0[p][j] = std::ldexp(u(gen), e(gen));
    }
}

// A map, its data and a schedule short enough that later learning time
// intervals, with radius 1, come within it.
struct Fixture {
    const char* name;
    int16_t Side, nInputNodes, nPatterns, nIterations;
    float eta0;
    float NeighborSize;  // 2.0: the first interval's square covers the whole map
    int32_t T1;          // steps of the first interval
    Data data;
    long esc_at = 0;  // step after which training stops (Esc); 0: none
};
inline void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

inline const Fixture fixtures[] = {
    {"ties_equal_vectors", 5, 3, 6, 3, 0.3f, 2.0f, 7, Data::Equal},
    {"ties_equal_vectors_inputs_2", 6, 2, 5, 3, 0.3f, 0.5f, 4, Data::Equal},
    {"nodes_10x10_inputs_2", 10, 2, 12, 3, 0.3f, 0.5f, 8, Data::Random},
    {"side_1", 1, 4, 5, 3, 0.3f, 0.5f, 4, Data::Random},
    {"nodes_3x3_inputs_5", 3, 5, 8, 4, 0.5f, 2.0f, 5, Data::Random},
    {"nodes_7x7_inputs_3", 7, 3, 12, 4, 0.4f, 1.0f, 9, Data::Random},
    {"nodes_8x8_inputs_8", 8, 8, 7, 3, 0.3f, 2.0f, 8, Data::Random},
    {"nodes_13x13_inputs_5", 13, 5, 10, 3, 0.3f, 2.0f, 8, Data::Random},
    {"nodes_12x12_inputs_17", 12, 17, 9, 3, 0.3f, 0.6f, 10, Data::Random},
    {"nodes_on_patterns", 11, 4, 3, 3, 0.3f, 2.0f, 4, Data::NodesOnPatterns},
    {"huge_rate_to_inf_and_nan", 9, 5, 10, 4, 3e37f, 2.0f, 6, Data::Random},
    {"huge_rate_wide_map", 12, 6, 6, 5, 1e38f, 2.0f, 5, Data::Random},
    {"nan_in_a_pattern", 10, 3, 5, 3, 0.3f, 0.5f, 6, Data::NaNPattern},
    {"empty_squares_then_radius_1", 9, 3, 6, 3, 0.3f, -1.0f, 5, Data::Random},
    {"wide_exponents", 10, 7, 8, 4, 0.3f, 2.0f, 6, Data::WideExponents},
    {"update_not_fused", 3, 1, 3, 1, 0.75f, 2.0f, 1000, Data::FusionProbe},
    {"esc_in_mid_iteration", 12, 5, 8, 3, 0.3f, 2.0f, 6, Data::Random, 13},
    // 64 nodes fill every block of 8 and of 16: the last of the tied nodes
    // lies in a full block, in a lane shared with earlier tied nodes.
    {"ties_in_full_blocks", 8, 4, 3, 3, 0.3f, 2.0f, 4, Data::NodesOnPatterns},
    // Enough chunks for every thread of a large machine, with a tail.
    {"nodes_41x41_inputs_20", 41, 20, 6, 2, 0.3f, 0.3f, 4, Data::Random},
    // Chunks of 16-lane blocks spread over the map, with a cache line
    // between blocks; 8-lane blocks, 4 KiB apart, go in runs instead.
    {"nodes_32x32_inputs_16", 32, 16, 5, 2, 0.3f, 0.3f, 4, Data::Random},
    // Maps whose radius-1 squares are small enough to sweep patterns ahead:
    // ties at distance 0 after a first interval of empty squares; a NaN
    // pattern; Esc between the steps of patterns swept together.
    {"ties_on_a_large_map", 40, 20, 6, 3, 0.3f, -1.0f, 3, Data::NodesOnPatterns},
    {"nan_on_a_large_map", 40, 20, 9, 2, 0.3f, 0.3f, 4, Data::NaNPattern},
    {"esc_on_a_large_map", 40, 20, 9, 3, 0.3f, 0.3f, 4, Data::Random, 21},
};

// The clipped square of radius r around node winner of a map of side
// side; empty when r is negative enough.
inline Square square_around(int winner, int side, int r) {
    const int h = winner % side, v = winner / side;
    return Square{std::max(h - r, 0), std::min(h + r, side - 1), std::max(v - r, 0), std::min(v + r, side - 1)};
}

using Bits = std::vector<uint32_t>;

inline void append_bits(Bits& out, const float* v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(std::bit_cast<uint32_t>(v[i]));
}

// The network state a step leaves, bit for bit.
struct StateBits {
    Bits weights, out2, euclidea, ganadoras, dead;
};

inline StateBits state_bits(const Network& net) {
    StateBits b;
    for (int n = 0; n < net.nOutputNodes; ++n) append_bits(b.weights, net.Weights[n], net.nInputNodes);
    for (int p = 0; p < net.nPatterns; ++p) {
        append_bits(b.out2, net.out2[p], net.nOutputNodes);
        append_bits(b.euclidea, net.Euclidea[p], net.nOutputNodes);
    }
    append_bits(b.ganadoras, net.Ganadoras, net.nPatterns);
    append_bits(b.dead, net.Dead, net.nOutputNodes);
    return b;
}

inline std::string fmt_float(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    return buf;
}

// The first element where two bit vectors differ, for the message.
inline std::string first_difference(const Bits& a, const Bits& b) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "element " + std::to_string(i) + ": " + fmt_float(std::bit_cast<float>(a[i])) + " and " +
                   fmt_float(std::bit_cast<float>(b[i]));
    return "none";
}

#define EXPECT_SAME_BITS(a, b, what) \
    EXPECT_TRUE((a) == (b)) << what << " differ at " << engine_test::first_difference(a, b)

inline void expect_same_state(const StateBits& ref, const StateBits& got, const std::string& when) {
    EXPECT_SAME_BITS(ref.weights, got.weights, "weights" << when);
    EXPECT_SAME_BITS(ref.out2, got.out2, "activations" << when);
    EXPECT_SAME_BITS(ref.euclidea, got.euclidea, "distances" << when);
    EXPECT_SAME_BITS(ref.ganadoras, got.ganadoras, "winners" << when);
    EXPECT_SAME_BITS(ref.dead, got.dead, "dead flags" << when);
}

// The vector paths, and why one cannot run here (for a skipped test).
inline const KernelPath vector_paths[] = {KernelPath::Portable, KernelPath::Avx2, KernelPath::Avx512};

inline std::string not_here(KernelPath path) {
    const char* needs = path == KernelPath::Avx512 ? "AVX-512 F and DQ"
                        : path == KernelPath::Avx2 ? "AVX2 and FMA"
                                                   : "?";
    return std::string(kernel_path_name(path)) + " skipped: this processor lacks " + needs;
}

}  // namespace engine_test
