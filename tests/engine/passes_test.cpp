#include "engine/passes.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_support.h"
#include "engine/fast_engine.h"
#include "engine/reference_passes.h"
#include "net/winner_rule.h"

// Each set of vector passes against the reference passes, call by call, on
// maps of random weights and random squares: the layout is built here from
// its description in passes.h, so the passes are checked against that
// contract rather than against the engine that uses them.

namespace {

using engine_test::Bits;
using engine_test::EngineNet;

struct PassSet {
    KernelPath path;
    const StepPasses* passes;
};
const PassSet pass_sets[] = {
    {KernelPath::Portable, &portable_passes}, {KernelPath::Avx2, &avx2_passes}, {KernelPath::Avx512, &avx512_passes}};
void PrintTo(const PassSet& s, std::ostream* os) { *os << kernel_path_name(s.path); }

// The weights of net in the interleaved layout of `lanes` nodes per block,
// each block extra_lines cache lines longer than it needs.
class Layout {
public:
    Layout(const Network& net, int lanes, int extra_lines) {
        constexpr std::size_t LINE = 64 / sizeof(float);
        lay.lanes = lanes;
        lay.n_nodes = net.nOutputNodes;
        lay.n_inputs = net.nInputNodes;
        lay.side = net.Side;
        lay.n_blocks = (lay.n_nodes + lanes - 1) / lanes;
        lay.block_floats = ((std::size_t(lay.n_inputs) * lanes + LINE - 1) / LINE + extra_lines) * LINE;
        const std::size_t lanes_total = std::size_t(lay.n_blocks) * lanes;
        lay.w = static_cast<float*>(std::aligned_alloc(64, lay.n_blocks * lay.block_floats * sizeof(float)));
        lay.row = static_cast<int32_t*>(std::aligned_alloc(64, (lanes_total * sizeof(int32_t) + 63) / 64 * 64));
        lay.col = static_cast<int32_t*>(std::aligned_alloc(64, (lanes_total * sizeof(int32_t) + 63) / 64 * 64));
        for (std::size_t f = 0; f < lay.n_blocks * lay.block_floats; ++f) lay.w[f] = 0.0f;
        for (int n = 0; n < int(lanes_total); ++n) {
            lay.row[n] = n < lay.n_nodes ? n / lay.side : FAR;
            lay.col[n] = n < lay.n_nodes ? n % lay.side : FAR;
            for (int j = 0; n < lay.n_nodes && j < lay.n_inputs; ++j) *at(n, j) = net.Weights[n][j];
        }
    }
    ~Layout() {
        std::free(lay.w);
        std::free(lay.row);
        std::free(lay.col);
    }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    float* at(int n, int j) const {
        return lay.w + std::size_t(n / lay.lanes) * lay.block_floats + std::size_t(j) * lay.lanes + n % lay.lanes;
    }
    Bits weight_bits() const {
        Bits b;
        for (int n = 0; n < lay.n_nodes; ++n)
            for (int j = 0; j < lay.n_inputs; ++j) engine_test::append_bits(b, at(n, j), 1);
        return b;
    }

    Interleaved lay;
};

Bits weight_bits(const Network& net) {
    Bits b;
    for (int n = 0; n < net.nOutputNodes; ++n) engine_test::append_bits(b, net.Weights[n], net.nInputNodes);
    return b;
}

Bits row_bits(const float* row, int n) {
    Bits b;
    engine_test::append_bits(b, row, n);
    return b;
}

// Maps with a last block part full and with none, 1 to 4 inputs (whose
// loops are unrolled), more than the plain sweep takes (16), and a column
// count that is not a multiple of a block.
struct MapCase {
    int16_t Side, nInputNodes;
    bool has_ties;  // weights and patterns from a few values: equal distances
};
const MapCase map_cases[] = {{1, 3, false}, {3, 1, true},   {4, 2, false},  {5, 4, true},   {8, 5, false},
                             {9, 16, true}, {7, 17, false}, {12, 33, true}, {20, 3, false}, {6, 64, false}};

void fill_random(Network& net, std::mt19937& gen, bool has_ties) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> few(0, 2);
    auto value = [&] { return has_ties ? 0.5f * float(few(gen)) : u(gen); };
    for (int n = 0; n < net.nOutputNodes; ++n)
        for (int j = 0; j < net.nInputNodes; ++j) net.Weights[n][j] = value();
    for (int p = 0; p < net.nPatterns; ++p)
        for (int j = 0; j < net.nInputNodes; ++j) net.out0[p][j] = value();
}

// A square of the map: often small (the later intervals' radius 1, or one
// node), sometimes the whole map, sometimes empty.
Square random_square(std::mt19937& gen, int side) {
    std::uniform_int_distribution<int> node(0, side * side - 1), kind(0, 5);
    const int k = kind(gen);
    if (k == 0) return Square{0, side - 1, 0, side - 1};
    if (k == 1) return Square{2, 1, 0, side - 1};
    return engine_test::square_around(node(gen), side, k == 2 ? 0 : k == 3 ? side / 3 + 1 : 1);
}

// The nearest node of blocks b0, b0 + step, ... below b1 of a finished row,
// by the winner rule; -1 when there is none.
int32_t nearest_of_blocks(const float* dist, const Interleaved& lay, int b0, int b1, int step) {
    float MinimunDistance = 0.0f;
    int32_t Winner = -1;
    for (int b = b0; b < b1; b += step)
        for (int n = b * lay.lanes; n < (b + 1) * lay.lanes && n < lay.n_nodes; ++n)
            if (is_new_nearest(Winner < 0, dist[n], MinimunDistance)) {
                MinimunDistance = dist[n];
                Winner = n;
            }
    return Winner;
}

class PassesTest : public ::testing::TestWithParam<PassSet> {
protected:
    void SetUp() override {
        if (!kernel_path_available(GetParam().path)) GTEST_SKIP() << engine_test::not_here(GetParam().path);
    }
    const StepPasses& passes() const { return *GetParam().passes; }
};

// A sweep with an update carried into it gives the weights, activations,
// distances and nearest node of the reference update followed by the
// reference passes; over the whole map and over chunks of blocks, either way.
TEST_P(PassesTest, SweepIsUpdateThenActivationsAndFindwinner) {
    std::mt19937 gen(7);
    for (const MapCase& m : map_cases) {
        for (int extra_lines : {0, 1}) {
            SCOPED_TRACE(std::to_string(m.Side) + " x " + std::to_string(m.Side) + " of " +
                         std::to_string(m.nInputNodes) + ", extra lines " + std::to_string(extra_lines));
            EngineNet t(4, m.nInputNodes, m.Side);
            Network& net = t.net;
            fill_random(net, gen, m.has_ties);
            Layout copy(net, passes().lanes, extra_lines);
            const Interleaved& lay = copy.lay;
            std::vector<float> out(std::size_t(lay.n_blocks) * lay.lanes), dist(out.size());
            for (int round = 0; round < 6; ++round) {
                const int16_t p = int16_t(round % net.nPatterns), pu = int16_t((round + 1) % net.nPatterns);
                PendingUpdate u;
                if (round % 3 != 2) {
                    u.active = true;
                    u.sq = random_square(gen, m.Side);
                    if (is_empty(u.sq)) u.sq = Square{0, 0, 0, 0};
                    u.x = net.out0[pu];
                    u.eta = net.eta = float(0.125 * (round + 1));
                    update(net, pu, u.sq);
                }
                activations(net, p);
                const int16_t Winner = findwinner(net, p);
                // Chunks of blocks: all at once, both ways; every third block
                // from three starts.
                const bool backward = round % 2 == 1;
                const int step = round < 3 ? 1 : 3;
                for (int b0 = 0; b0 < step; ++b0) {
                    RangeWinner best;
                    passes().sweep(lay, u, net.out0[p], out.data(), dist.data(), b0, lay.n_blocks, step, backward,
                                   best);
                    if (step == 1) {
                        EXPECT_FALSE(best.nan);
                        EXPECT_EQ(best.index, Winner) << "round " << round;
                    } else {
                        EXPECT_EQ(best.index, nearest_of_blocks(net.Euclidea[p], lay, b0, lay.n_blocks, step))
                            << "round " << round << " from block " << b0;
                    }
                }
                EXPECT_SAME_BITS(weight_bits(net), copy.weight_bits(), "weights, round " << round);
                EXPECT_SAME_BITS(row_bits(net.out2[p], lay.n_nodes), row_bits(out.data(), lay.n_nodes),
                                 "activations, round " << round);
                EXPECT_SAME_BITS(row_bits(net.Euclidea[p], lay.n_nodes), row_bits(dist.data(), lay.n_nodes),
                                 "distances, round " << round);
            }
        }
    }
}

// A NaN in the pattern is reported, not ranked: the caller scans the row.
TEST_P(PassesTest, SweepReportsANaN) {
    for (const MapCase& m : map_cases) {
        EngineNet t(1, m.nInputNodes, m.Side);
        std::mt19937 gen(11);
        fill_random(t.net, gen, false);
        t.net.out0[0][m.nInputNodes - 1] = std::nanf("");
        Layout copy(t.net, passes().lanes, 0);
        std::vector<float> out(std::size_t(copy.lay.n_blocks) * copy.lay.lanes), dist(out.size());
        for (bool has_update : {false, true}) {
            PendingUpdate u;
            u.active = has_update;
            u.sq = Square{0, 0, 0, 0};
            u.x = t.net.out0[0];
            u.eta = 0.0;
            RangeWinner best;
            passes().sweep(copy.lay, u, t.net.out0[0], out.data(), dist.data(), 0, copy.lay.n_blocks, 1, false, best);
            EXPECT_TRUE(best.nan) << m.Side << " x " << m.Side << " of " << m.nInputNodes;
            passes().nearest(copy.lay, dist.data(), best);
            EXPECT_TRUE(best.nan);
        }
    }
}

// An update applied alone, over chunks of blocks that together cover the
// map, is the reference update: the weights, and the dead flags cleared.
TEST_P(PassesTest, ApplyIsTheReferenceUpdate) {
    std::mt19937 gen(3);
    for (const MapCase& m : map_cases) {
        SCOPED_TRACE(std::to_string(m.Side) + " x " + std::to_string(m.Side) + " of " + std::to_string(m.nInputNodes));
        EngineNet ref(2, m.nInputNodes, m.Side), got(2, m.nInputNodes, m.Side);
        fill_random(ref.net, gen, m.has_ties);
        Layout copy(ref.net, passes().lanes, 1);
        for (int round = 0; round < 8; ++round) {
            const Square sq = random_square(gen, m.Side);
            if (is_empty(sq)) continue;
            ref.net.eta = float(0.1 * (round + 1));
            update(ref.net, int16_t(round % 2), sq);
            PendingUpdate u;
            u.active = true;
            u.x = ref.net.out0[round % 2];
            u.eta = double(ref.net.eta);
            u.sq = sq;
            u.dead = got.net.Dead;
            const int step = 1 + round % 3;
            for (int b0 = 0; b0 < step; ++b0) passes().apply(copy.lay, u, b0, copy.lay.n_blocks, step);
            EXPECT_SAME_BITS(weight_bits(ref.net), copy.weight_bits(), "weights, round " << round);
            EXPECT_SAME_BITS(row_bits(ref.net.Dead, m.Side * m.Side), row_bits(got.net.Dead, m.Side * m.Side),
                             "dead flags, round " << round);
        }
    }
}

// Several patterns swept over a list of blocks give each pattern's rows as
// the reference passes do, on the nodes of those blocks and nowhere else.
TEST_P(PassesTest, ManyIsActivationsAndDistancesOfEachPattern) {
    std::mt19937 gen(5);
    for (const MapCase& m : map_cases) {
        SCOPED_TRACE(std::to_string(m.Side) + " x " + std::to_string(m.Side) + " of " + std::to_string(m.nInputNodes));
        EngineNet t(MANY_PATTERNS, m.nInputNodes, m.Side);
        Network& net = t.net;
        fill_random(net, gen, m.has_ties);
        Layout copy(net, passes().lanes, 0);
        const Interleaved& lay = copy.lay;
        for (int p = 0; p < MANY_PATTERNS; ++p) {
            activations(net, int16_t(p));
            findwinner(net, int16_t(p));
        }
        // Every block, the odd ones, the last one alone.
        std::vector<std::vector<int32_t>> lists(3);
        for (int b = 0; b < lay.n_blocks; ++b) {
            lists[0].push_back(b);
            if (b % 2 == 1) lists[1].push_back(b);
        }
        lists[2].push_back(lay.n_blocks - 1);
        const float UNTOUCHED = -7.0f;
        for (const auto& blocks : lists) {
            for (int k = 1; k <= MANY_PATTERNS; ++k) {
                std::vector<std::vector<float>> rows(
                    2 * k, std::vector<float>(std::size_t(lay.n_blocks) * lay.lanes, UNTOUCHED));
                const float* xs[MANY_PATTERNS];
                float* out[MANY_PATTERNS];
                float* dist[MANY_PATTERNS];
                for (int i = 0; i < k; ++i) {
                    xs[i] = net.out0[i];
                    out[i] = rows[2 * i].data();
                    dist[i] = rows[2 * i + 1].data();
                }
                passes().many(lay, k, xs, out, dist, blocks.data(), int(blocks.size()));
                for (int i = 0; i < k; ++i) {
                    for (int n = 0; n < lay.n_nodes; ++n) {
                        bool listed = false;
                        for (int32_t b : blocks) listed = listed || n / lay.lanes == b;
                        const float want_out = listed ? net.out2[i][n] : UNTOUCHED;
                        const float want_dist = listed ? net.Euclidea[i][n] : UNTOUCHED;
                        ASSERT_EQ(std::bit_cast<uint32_t>(out[i][n]), std::bit_cast<uint32_t>(want_out))
                            << "pattern " << i << " of " << k << ", node " << n;
                        ASSERT_EQ(std::bit_cast<uint32_t>(dist[i][n]), std::bit_cast<uint32_t>(want_dist))
                            << "pattern " << i << " of " << k << ", node " << n;
                    }
                }
            }
        }
    }
}

// The nearest node of a finished row is the winner rule's, ties included.
TEST_P(PassesTest, NearestIsTheWinnerRule) {
    std::mt19937 gen(9);
    std::uniform_int_distribution<int> few(0, 3);
    for (const MapCase& m : map_cases) {
        EngineNet t(1, m.nInputNodes, m.Side);
        Layout copy(t.net, passes().lanes, 0);
        std::vector<float> dist(std::size_t(copy.lay.n_blocks) * copy.lay.lanes, -1.0f);
        for (int round = 0; round < 20; ++round) {
            for (int n = 0; n < copy.lay.n_nodes; ++n) dist[std::size_t(n)] = float(few(gen)) + (round % 2 ? 0.5f : 0);
            RangeWinner best;
            passes().nearest(copy.lay, dist.data(), best);
            EXPECT_FALSE(best.nan);
            EXPECT_EQ(best.index, nearest_node(dist.data(), copy.lay.n_nodes)) << m.Side << " round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PassSets, PassesTest, ::testing::ValuesIn(pass_sets),
                         [](const auto& info) { return std::string(kernel_path_name(info.param.path)); });

}  // namespace
