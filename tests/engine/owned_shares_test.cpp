// Maps on several threads, each thread owning one share of blocks for the
// whole training (EngineMode::OwnedShares) where the shares are small, and
// larger shares split in chunks that sweep one pattern a step or several
// ahead (EngineMode::SweepAheadOnThreads), against the reference passes;
// and the sweep of shares whose last lone block joins the group before it.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine_support.h"
#include "engine/fast_engine.h"
#include "engine/passes.h"
#include "engine/reference_passes.h"

namespace {

using engine_test::EngineNet;
using engine_test::StateBits;

// A map, the radius of its first interval's squares (whose steps all take
// them) and of the later steps in turn: square widths of one node, of a
// few, just past half a block of 16 lanes, and empty ones (radius -1).
struct Schedule {
    const char* name;
    int16_t Side, nInputNodes, nPatterns, nIterations;
    int first_radius;
    int32_t T1;
    std::vector<int> later_radii;
    long esc_at = 0;  // step after which training stops; 0: none
};

const Schedule schedules[] = {
    // 529 nodes: 34 blocks of 16 and 67 of 8, over thread counts that
    // divide neither.
    {"side_23_wide_then_small", 23, 24, 9, 3, 30, 12, {1, 0, 1, 4, -1, 1}},
    // Radius 4 is 9 nodes wide, more than half of a 16-lane block.
    {"side_37_medium_squares", 37, 20, 7, 2, 9, 5, {4, 1, 3, 0}},
    // 81 nodes: fewer blocks than some thread counts.
    {"side_9_many_inputs", 9, 40, 6, 3, 10, 4, {1, 0}},
    // Few inputs: on 8-lane blocks and 13 threads the shares are blocks in
    // a row, not spread over the map.
    {"side_13_few_inputs", 13, 3, 6, 3, 14, 5, {1, 0, 2}},
    // Esc in the middle of an iteration, while the squares are small.
    {"side_26_esc_mid_iteration", 26, 19, 8, 3, 27, 6, {1, 2, 0}, 19},
};

void PrintTo(const Schedule& s, std::ostream* os) { *os << s.name; }

struct TrainedRun {
    StateBits end;
    std::vector<StateBits> looks;
    std::vector<EngineMode> modes;
    std::vector<int> threads;
};

// Steps through the schedule as the training loop does; the weights are
// looked at in the middle of each iteration and at its end.
TrainedRun train(const Schedule& s, StepEngine& engine, const FastEngine* fast) {
    EngineNet t(s.nPatterns, s.nInputNodes, s.Side);
    Network& net = t.net;
    std::mt19937 gen(uint32_t(77 + s.Side));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int n = 0; n < net.nOutputNodes; ++n)
        for (int j = 0; j < net.nInputNodes; ++j) net.Weights[n][j] = u(gen);
    for (int p = 0; p < net.nPatterns; ++p)
        for (int j = 0; j < net.nInputNodes; ++j) net.out0[p][j] = u(gen);
    TrainedRun r;
    auto look = [&] {
        engine.sync(net);
        r.looks.push_back(engine_test::state_bits(net));
        r.modes.push_back(fast ? fast->mode() : EngineMode::RowTable);
        r.threads.push_back(fast ? fast->threads_in_use() : 0);
    };
    engine.begin(net);
    long step = 0;
    bool stopped = false;
    for (int q = 0; q < s.nIterations && !stopped; ++q) {
        for (int16_t p = 0; p < net.nPatterns && !stopped; ++p, ++step) {
            const int16_t Winner = engine.present(net, p);
            net.Ganadoras[p] = float(Winner);
            const bool is_first = step < s.T1;
            const int radius = is_first ? s.first_radius : s.later_radii[std::size_t(step) % s.later_radii.size()];
            net.eta = float(is_first ? 0.4 * (1.0 - double(step) / s.T1) : 0.05 + 0.01 * double(step % 3));
            engine.update(net, p, engine_test::square_around(Winner, net.Side, radius));
            stopped = step + 1 == s.esc_at;
            if (!stopped && p == net.nPatterns / 2) look();
        }
        if (!stopped) look();
    }
    engine.finish(net);
    r.end = engine_test::state_bits(net);
    return r;
}

class OwnedSharesTest : public ::testing::TestWithParam<std::tuple<Schedule, KernelPath, int, bool>> {};

TEST_P(OwnedSharesTest, TrainsBitForBitLikeTheReference) {
    const auto& [s, path, threads, is_ahead] = GetParam();
    if (!kernel_path_available(path)) GTEST_SKIP() << engine_test::not_here(path);
    ReferenceEngine reference;
    const TrainedRun ref = train(s, reference, nullptr);
    FastEngine fast(path, threads,
                    {.is_thread_count_timed = false, .ahead_on_threads_min_bytes = is_ahead ? 0 : SIZE_MAX});
    const TrainedRun got = train(s, fast, &fast);
    engine_test::expect_same_state(ref.end, got.end, " at the end");
    ASSERT_EQ(ref.looks.size(), got.looks.size());
    for (std::size_t i = 0; i < ref.looks.size(); ++i) {
        engine_test::expect_same_state(ref.looks[i], got.looks[i], " at look " + std::to_string(i));
        // Every map here has blocks for two threads at least; shares under
        // two groups of four blocks are owned, larger ones split.
        const int n_blocks = (s.Side * s.Side + fast.lanes() - 1) / fast.lanes();
        const int used = got.threads[i];
        if (threads > 1) {
            EXPECT_GT(used, 1);
            const bool is_small_share = (n_blocks + used - 1) / used < 8;
            EXPECT_EQ(got.modes[i], is_small_share ? EngineMode::OwnedShares
                                    : is_ahead     ? EngineMode::SweepAheadOnThreads
                                                   : EngineMode::SplitOverThreads);
        } else {
            EXPECT_NE(got.modes[i], EngineMode::OwnedShares);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schedules, OwnedSharesTest,
                         ::testing::Combine(::testing::ValuesIn(schedules),
                                            ::testing::ValuesIn(engine_test::vector_paths),
                                            ::testing::Values(1, 2, 13, 15, 16), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    kernel_path_name(std::get<1>(info.param)) + "_x" +
                                    std::to_string(std::get<2>(info.param)) +
                                    (std::get<3>(info.param) ? "_ahead" : "_one_pattern");
                         });

const StepPasses* passes_of(KernelPath path) {
    switch (path) {
    case KernelPath::Avx512:
        return &avx512_passes;
    case KernelPath::Avx2:
        return &avx2_passes;
    default:
        return &portable_passes;
    }
}

// A sweep over blocks whose count leaves a lone one after the groups of
// four (5, 9, 21, 25 blocks of 16 lanes), from every start, every third
// block, both ways, with nothing pending and with an update that takes the
// last five blocks or not: the weights, activations, distances and nearest
// node of the reference passes.
TEST(OwnedSharesSweep, LoneLastBlockSweepsLikeTheReference) {
    for (KernelPath path : engine_test::vector_paths) {
        if (!kernel_path_available(path)) continue;
        const StepPasses& passes = *passes_of(path);
        for (int n_blocks : {5, 9, 21, 25})
            for (int16_t inputs : {17, 33}) {
                SCOPED_TRACE(std::string(kernel_path_name(path)) + ", " + std::to_string(n_blocks) + " blocks of " +
                             std::to_string(inputs));
                const int L = passes.lanes;
                // A last block with padding lanes.
                const int n_nodes = n_blocks * L - 3;
                const int16_t Side = 20;  // rows enough for the nodes of every case
                EngineNet t(2, inputs, Side);
                Network& net = t.net;
                net.nOutputNodes = int16_t(n_nodes);
                std::mt19937 gen(uint32_t(n_blocks + inputs));
                std::uniform_real_distribution<float> u(-1.0f, 1.0f);
                Interleaved lay;
                lay.n_blocks = n_blocks;
                lay.n_inputs = inputs;
                lay.n_nodes = n_nodes;
                lay.side = Side;
                lay.lanes = L;
                lay.block_floats = (std::size_t(inputs) * L + 15) / 16 * 16;
                lay.w = static_cast<float*>(std::aligned_alloc(64, n_blocks * lay.block_floats * sizeof(float)));
                std::vector<int32_t> row(std::size_t(n_blocks) * L), col(row.size());
                for (std::size_t f = 0; f < n_blocks * lay.block_floats; ++f) lay.w[f] = 0.0f;
                for (int n = 0; n < n_blocks * L; ++n) {
                    row[std::size_t(n)] = n < n_nodes ? n / Side : FAR;
                    col[std::size_t(n)] = n < n_nodes ? n % Side : FAR;
                    for (int j = 0; n < n_nodes && j < inputs; ++j) {
                        const float w = u(gen);
                        net.Weights[n][j] = w;
                        lay.w[std::size_t(n / L) * lay.block_floats + std::size_t(j) * L + n % L] = w;
                    }
                }
                lay.row = row.data();
                lay.col = col.data();
                for (int j = 0; j < inputs; ++j) {
                    net.out0[0][j] = u(gen);
                    net.out0[1][j] = u(gen);
                }
                const std::vector<float> before(lay.w, lay.w + n_blocks * lay.block_floats);
                auto at = [&](int n, int j) {
                    return std::size_t(n / L) * lay.block_floats + std::size_t(j) * L + n % L;
                };
                // Nothing pending; an update of two nodes of the first block,
                // away from the last five blocks when there are nine or more;
                // one of the last node.
                const int last_row = (n_nodes - 1) / Side, last_col = (n_nodes - 1) % Side;
                const Square squares[] = {{1, 2, 0, 0}, {1, 2, 0, 0}, {last_col, last_col, last_row, last_row}};
                for (int kind = 0; kind < 3; ++kind) {
                    SCOPED_TRACE("update " + std::to_string(kind));
                    for (int n = 0; n < n_nodes; ++n)
                        for (int j = 0; j < inputs; ++j) net.Weights[n][j] = before[at(n, j)];
                    PendingUpdate pending;
                    if (kind > 0) {
                        pending.active = true;
                        pending.x = net.out0[1];
                        pending.eta = net.eta = 0.3f;
                        pending.sq = squares[kind];
                        update(net, 1, pending.sq);
                    }
                    activations(net, 0);
                    const int16_t Winner = findwinner(net, 0);
                    for (int step : {1, 3})
                        for (int b0 = 0; b0 < step; ++b0)
                            for (bool backward : {false, true}) {
                                std::copy(before.begin(), before.end(), lay.w);
                                std::vector<float> out(std::size_t(n_blocks) * L, -7.0f), dist(out.size(), -7.0f);
                                RangeWinner best;
                                passes.sweep(lay, pending, net.out0[0], out.data(), dist.data(), b0, n_blocks, step,
                                             backward, best);
                                int32_t nearest = -1;
                                for (int b = b0; b < n_blocks; b += step)
                                    for (int n = b * L; n < (b + 1) * L && n < n_nodes; ++n) {
                                        EXPECT_EQ(std::bit_cast<uint32_t>(out[std::size_t(n)]),
                                                  std::bit_cast<uint32_t>(net.out2[0][n]))
                                            << "activation of node " << n << ", step " << step << " from " << b0;
                                        EXPECT_EQ(std::bit_cast<uint32_t>(dist[std::size_t(n)]),
                                                  std::bit_cast<uint32_t>(net.Euclidea[0][n]))
                                            << "distance of node " << n << ", step " << step << " from " << b0;
                                        for (int j = 0; j < inputs; ++j)
                                            ASSERT_EQ(std::bit_cast<uint32_t>(lay.w[at(n, j)]),
                                                      std::bit_cast<uint32_t>(net.Weights[n][j]))
                                                << "weight " << j << " of node " << n;
                                        if (nearest < 0 || net.Euclidea[0][n] <= net.Euclidea[0][nearest]) nearest = n;
                                    }
                                EXPECT_FALSE(best.nan);
                                EXPECT_EQ(best.index, nearest) << "step " << step << " from " << b0;
                                if (step == 1) {
                                    EXPECT_EQ(best.index, Winner);
                                }
                            }
                }
                net.nOutputNodes = int16_t(Side * Side);
                std::free(lay.w);
            }
    }
}

}  // namespace
