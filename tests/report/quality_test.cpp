#include "report/quality.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "net/net_fixture.h"
#include "report/report_tables.h"
#include "report/svg.h"

namespace {

// A Side x Side map allocated as a run allocates it.
struct TestNet : AllocatedNetwork {
    TestNet(int16_t nPatterns, int16_t nInputNodes, int16_t Side)
        : AllocatedNetwork(nPatterns, nInputNodes, int16_t(Side * Side)) {
        net.Side = Side;
    }
};

struct SecondCase {
    const char* what;
    std::vector<float> dist;
    int16_t winner;
    int16_t second;
};

class SecondNearestTest : public testing::TestWithParam<SecondCase> {};

TEST_P(SecondNearestTest, WinnerRuleOverTheOtherNodes) {
    const SecondCase& c = GetParam();
    EXPECT_EQ(second_nearest(c.dist.data(), int(c.dist.size()), c.winner), c.second) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SecondNearestTest,
    testing::Values(SecondCase{"tie for second goes to the highest index", {0.0f, 2.0f, 5.0f, 2.0f}, 0, 3},
                    SecondCase{"an equal distance to the winner's is second", {1.0f, 1.0f, 3.0f}, 1, 0},
                    SecondCase{"the winner is passed over even when last", {4.0f, 3.0f, 0.5f}, 2, 1},
                    SecondCase{"a single node has no second", {0.0f}, 0, -1},
                    SecondCase{"first node second when nearest of the rest", {1.0f, 0.0f, 2.0f, 3.0f}, 1, 0}));

TEST(GridNeighbours, ChebyshevDistanceOneOnTheGrid) {
    struct Case {
        int a, b, side;
        bool neighbours;
    };
    const Case cases[] = {
        {0, 1, 3, true},  {0, 3, 3, true},  {0, 4, 3, true},  // right, below, diagonal
        {4, 0, 3, true},  {4, 8, 3, true},  {2, 4, 3, true},  // diagonals both ways
        {0, 2, 3, false}, {0, 8, 3, false},                   // two columns apart, far corner
        {2, 3, 3, false}, {5, 6, 3, false},                   // next index, but across the row end
        {4, 4, 3, false},                                     // a node is not its own neighbour
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid_neighbours(c.a, c.b, c.side), c.neighbours) << c.a << " " << c.b << " on " << c.side;
}

// A 2 x 2 map with exact weights and its figures worked out by hand.
TEST(MeasureMap, FiguresOfASmallMapByHand) {
    TestNet t(3, 2, 2);
    Network& net = t.net;
    const float w[4][2] = {{0, 0}, {3, 0}, {0, 4}, {3, 4}};
    for (int n = 0; n < 4; ++n) net.Weights[n][0] = w[n][0], net.Weights[n][1] = w[n][1];
    const float dist[3][4] = {{1, 4, 9, 16}, {0, 1, 1, 4}, {25, 9, 16, 0}};
    for (int p = 0; p < 3; ++p)
        for (int n = 0; n < 4; ++n) net.Euclidea[p][n] = dist[p][n];
    net.Dead[0] = 0.0f, net.Dead[1] = 0.0f, net.Dead[2] = 1.0f, net.Dead[3] = 0.0f;
    const int16_t winners[3] = {0, 0, 3};
    const MapQuality q = measure_map(net, winners);
    EXPECT_DOUBLE_EQ(q.quantization_error, (1.0 + 0.0 + 0.0) / 3);
    EXPECT_DOUBLE_EQ(q.mean_squared_distance, 1.0 / 3);
    EXPECT_TRUE(q.topographic_defined);
    EXPECT_EQ(q.topographic_faults, 0);  // on a 2 x 2 map every pair of nodes are neighbours
    EXPECT_EQ(q.hits, (std::vector<int>{2, 0, 0, 1}));
    EXPECT_EQ(q.unhit_nodes, 2);
    EXPECT_EQ(q.dead_nodes, 1);
    // Node 0: neighbours at 3, 4 and 5 (the diagonal).
    EXPECT_DOUBLE_EQ(q.umatrix[0], 4.0);
    EXPECT_DOUBLE_EQ(q.umatrix[3], 4.0);
}

// A map large enough to share the work out to three threads (each must have
// over 2^20 multiply-adds), with patterns and nodes that do not split evenly:
// the same figures, pattern by pattern, on any number of threads.
TEST(MeasureMap, ThreadsChangeNothing) {
    TestNet t(3073, 192, 64);
    std::srand(11);
    for (int n = 0; n < t.net.nOutputNodes; ++n)
        for (int j = 0; j < t.net.nInputNodes; ++j) t.net.Weights[n][j] = float(std::rand() % 1000) / 999.0f;
    std::vector<int16_t> winners(3073);
    for (int p = 0; p < 3073; ++p) {
        for (int n = 0; n < t.net.nOutputNodes; ++n) t.net.Euclidea[p][n] = float((p * 7919 + n * 104729) % 50);
        winners[p] = int16_t(std::rand() % t.net.nOutputNodes);
    }
    const MapQuality one = measure_map(t.net, winners.data(), 1);
    for (const int threads : {2, 3}) {
        const MapQuality many = measure_map(t.net, winners.data(), threads);
        EXPECT_EQ(one.second, many.second) << threads << " threads";
        EXPECT_EQ(one.umatrix, many.umatrix) << threads << " threads";
        EXPECT_EQ(one.topographic_faults, many.topographic_faults) << threads << " threads";
    }
    EXPECT_EQ(std::count(one.second.begin(), one.second.end(), int16_t(-1)), 0);
    EXPECT_GT(one.topographic_faults, 0);
}

TEST(MeasureMap, OneNodeHasNoTopographicError) {
    TestNet t(2, 1, 1);
    t.net.Euclidea[0][0] = 4.0f;
    t.net.Euclidea[1][0] = 0.0f;
    const int16_t winners[2] = {0, 0};
    const MapQuality q = measure_map(t.net, winners);
    EXPECT_FALSE(q.topographic_defined);
    EXPECT_DOUBLE_EQ(q.quantization_error, 1.0);
    EXPECT_DOUBLE_EQ(q.umatrix[0], 0.0);
}

TEST(ReportText, NumbersInTheirShortestRoundTripText) {
    struct Case {
        double v;
        const char* text;
    };
    for (const Case& c :
         {Case{0.34, "0.34"}, Case{0.1 + 0.2, "0.30000000000000004"}, Case{1.0 / 3.0, "0.3333333333333333"},
          Case{0.0, "0"}, Case{-2.5, "-2.5"}, Case{1e-300, "1e-300"}, Case{5e-324, "5e-324"},
          Case{123456789.0, "123456789"}, Case{1.7976931348623157e308, "1.7976931348623157e+308"}}) {
        EXPECT_EQ(double_text(c.v), c.text);
        EXPECT_EQ(std::strtod(double_text(c.v).c_str(), nullptr), c.v) << double_text(c.v);
    }
    // The next double up needs 16 digits, still fewer than 17.
    EXPECT_EQ(double_text(std::nextafter(0.34, 1.0)), "0.3400000000000001");
    EXPECT_EQ(float_text(0.2f), "0.2");
    EXPECT_EQ(float_text(0.5f), "0.5");
    EXPECT_EQ(float_text(1.401e-45f), "1e-45");
    for (const float v : {0.2f, 0.1f, 1e-8f, 3.4e38f, std::nextafter(0.1f, 1.0f), 16777217.0f, -7.25f, 1.401e-45f})
        EXPECT_EQ(std::strtof(float_text(v).c_str(), nullptr), v) << float_text(v);
}

TEST(ReportText, NamesAreEscapedForThePage) { EXPECT_EQ(escape_text("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;"); }

}  // namespace
