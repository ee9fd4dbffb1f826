/*
 * Checks the numbers behind the report: the second-nearest node, grid neighbours, map quality, the
 * learning curve and the text that numbers and names become. The map figures come from networks
 * whose squared distances, winners and weights are set by hand. The curve tests run train with an
 * observer that passes the end of each iteration to record_iteration, then compare the points with
 * a second network stepped by hand or with counts known from the key script. Both networks must
 * start from the same seed, or their distances cannot agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/driver_support.h"
#include "driver/kernels.h"
#include "driver/training.h"
#include "report/learning_curve.h"
#include "report/quality.h"
#include "report/run_report.h"
#include "report/svg.h"

namespace {

using driver_test::RecordingMonitor;
using driver_test::StepKeys;
using driver_test::TestNet;

// One row of distances, indexed by node, with the winner already chosen; second is the expected
// index, or -1 when there is no other node.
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

// In the first row nodes 1 and 3 both lie at 2 and node 3 is expected, so a scan in rising order
// has to let an equal distance replace the one it holds.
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
    // Node n is at row n / side and column n % side. On side 3, nodes 2 and 3 are at (0, 2) and
    // (1, 0): consecutive indices, but two columns apart.
    const Case cases[] = {
        {0, 1, 3, true},   {0, 3, 3, true},  {0, 4, 3, true},   // right, below, diagonal
        {4, 0, 3, true},   {4, 8, 3, true},  {2, 4, 3, true},   // diagonals both ways
        {0, 2, 3, false},  {0, 8, 3, false},                     // two columns apart, far corner
        {2, 3, 3, false},  {5, 6, 3, false},                     // next index, but across the row end
        {4, 4, 3, false},                                        // a node is not its own neighbour
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid_neighbours(c.a, c.b, c.side), c.neighbours) << c.a << " " << c.b << " on " << c.side;
}

// A 2 x 2 map with exact weights and its figures worked out by hand.
TEST(MeasureMap, FiguresOfASmallMapByHand) {
    TestNet t(3, 2, 2);
    Network& net = t.net;
    const float w[4][2] = {{0, 0}, {3, 0}, {0, 4}, {3, 4}};
    // The nodes are the corners of a 3 by 4 rectangle, so the distances between them are the whole
    // numbers 3, 4 and 5.
    for (int n = 0; n < 4; ++n) net.Weights[n][0] = w[n][0], net.Weights[n][1] = w[n][1];
    // Squared distances, set by hand and not derived from the weights above; the winners' cells
    // are 1, 0 and 0.
    const float dist[3][4] = {{1, 4, 9, 16}, {0, 1, 1, 4}, {25, 9, 16, 0}};
    for (int p = 0; p < 3; ++p)
        for (int n = 0; n < 4; ++n) net.Euclidea[p][n] = dist[p][n];
    // Dead is independent of the hits: nodes 1 and 2 win nothing, yet only node 2 is marked dead.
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
    // Node 3 has neighbours at 4 (node 1), 3 (node 2) and 5 (node 0), again a mean of 4.
    EXPECT_DOUBLE_EQ(q.umatrix[3], 4.0);
}

TEST(MeasureMap, OneNodeHasNoTopographicError) {
    TestNet t(2, 1, 1);
    t.net.Euclidea[0][0] = 4.0f;
    t.net.Euclidea[1][0] = 0.0f;
    const int16_t winners[2] = {0, 0};
    const MapQuality q = measure_map(t.net, winners);
    EXPECT_FALSE(q.topographic_defined);
    // The mean of the roots, (2 + 0) / 2 = 1; the mean of the squares would be 2.
    EXPECT_DOUBLE_EQ(q.quantization_error, 1.0);
    // With no neighbours to average, the figure is 0 and not 0 / 0.
    EXPECT_DOUBLE_EQ(q.umatrix[0], 0.0);
}

// Takes the curve as the report does.
class CurveObserver : public IterationObserver {
public:
    LearningCurve curve;
    // Reads eta0 and the radius when the iteration ends, so a change made during its steps already
    // shows in its point.
    void iteration_done(const Network& net, const Settings& s, int16_t presented) override {
        record_iteration(curve, net, presented, s.eta0, neighborhood_radius(net, s));
    }
};

// Reseeding makes two networks of the same size identical, as the draws come in the same order:
// weights first, then patterns.
void fill(TestNet& t, unsigned seed) {
    std::srand(seed);
    for (int n = 0; n < t.net.nOutputNodes; ++n)
        for (int j = 0; j < t.net.nInputNodes; ++j) t.net.Weights[n][j] = float(std::rand() % 1000) / 1000.0f;
    for (int p = 0; p < t.net.nPatterns; ++p)
        for (int j = 0; j < t.net.nInputNodes; ++j) t.net.out0[p][j] = float(std::rand() % 1000) / 1000.0f;
}

// The mean of the distances each pattern had to its winner when it was
// presented, followed step by step, is what the curve holds at the end of
// each iteration, with the fast passes as with the reference ones.
TEST(LearningCurve, MeanDistanceOfThePresentationsPerIteration) {
    for (const KernelPath path : {KernelPath::Reference, KernelPath::Portable}) {
        std::vector<double> expected;
        {
            TestNet t(7, 3, 4);
            fill(t, 3);
            Settings s;
            s.T1 = 10;
            s.Neighborhood0 = 2;
            StepKeys keys({});
            double sum = 0.0;
            t.net.t = 0;
            // The loop counters are the network's own p and q, which the step works from. sum is
            // cleared only after the iteration's mean has been stored.
            for (t.net.q = 0; t.net.q < 3; ++t.net.q, sum = 0.0) {
                for (t.net.p = 0; t.net.p < t.net.nPatterns; ++t.net.p) {
                    training_step(t.net, s, keys, reference_kernels);
                    const int16_t p = t.net.p;
                    // Taken straight after the step, because later patterns move the weights and a
                    // distance measured at the end would differ. Ganadoras holds the winner as a
                    // float, hence the cast.
                    sum += std::sqrt(double(t.net.Euclidea[p][int(t.net.Ganadoras[p])]));
                }
                expected.push_back(sum / t.net.nPatterns);
            }
        }
        TestNet t(7, 3, 4);
        fill(t, 3);
        t.net.nIterations = 3;
        t.net.M = 3;
        Settings s;
        s.T1 = 10;
        s.Neighborhood0 = 2;
        RecordingMonitor monitor;
        StepKeys keys({});
        FastKernels fast(path, 1);
        CurveObserver observer;
        EXPECT_EQ(train(t.net, s, monitor, keys, fast.kernels(), &observer), Outcome::Completed);
        ASSERT_EQ(observer.curve.points.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const CurvePoint& c = observer.curve.points[i];
            EXPECT_EQ(c.iteration, i);
            EXPECT_EQ(c.presented, 7);
            // EXPECT_DOUBLE_EQ allows 4 units in the last place, so the fast path has to reproduce
            // the reference distances almost bit for bit.
            EXPECT_DOUBLE_EQ(c.mean_distance, expected[i]) << kernel_path_name(path) << " iteration " << i;
        }
        // 21 steps: the first interval of 10 ends in iteration 1, and the
        // radius with it.
        EXPECT_EQ(observer.curve.points[0].radius, 3);
        // Iteration 1 covers steps 8 to 14, so the tenth step falls inside it.
        EXPECT_EQ(observer.curve.points[1].radius, 1);
        EXPECT_FLOAT_EQ(observer.curve.points[0].eta0, 0.3f);
        EXPECT_FLOAT_EQ(observer.curve.points[1].eta0, float(0.2 * double(0.3f)));
    }
}

TEST(LearningCurve, EscRecordsThePartialIteration) {
    TestNet t(5, 2, 2);
    fill(t, 5);
    t.net.nIterations = 4;
    t.net.M = 4;
    Settings s;
    RecordingMonitor monitor;
    // Iteration 0 takes 5 steps, so the eighth is the third of iteration 1. The pattern at which
    // Esc arrives is counted, giving presented 3.
    StepKeys keys({{8, 27}});  // Esc at the 8th step: pattern 2 of iteration 1
    CurveObserver observer;
    EXPECT_EQ(train(t.net, s, monitor, keys, reference_kernels, &observer), Outcome::Esc);
    ASSERT_EQ(observer.curve.points.size(), 2u);
    EXPECT_EQ(observer.curve.points[0].presented, 5);
    EXPECT_EQ(observer.curve.points[1].iteration, 1);
    EXPECT_EQ(observer.curve.points[1].presented, 3);
}

TEST(ReportText, FloatsInTheirShortestExactText) {
    EXPECT_EQ(float_text(0.2f), "0.2");
    EXPECT_EQ(float_text(0.5f), "0.5");
    // The text must read back to the same float, even for the neighbour of 0.1f. The literal
    // 16777217.0f is itself rounded to 16777216, the nearest float.
    for (const float v : {0.2f, 0.1f, 1e-8f, 3.4e38f, std::nextafter(0.1f, 1.0f), 16777217.0f, -7.25f})
        EXPECT_EQ(std::strtof(float_text(v).c_str(), nullptr), v) << float_text(v);
}

TEST(ReportText, NamesAreEscapedForThePage) {
    // The ampersands that the escapes bring in must not be escaped again.
    EXPECT_EQ(escape_text("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
}

}  // namespace
