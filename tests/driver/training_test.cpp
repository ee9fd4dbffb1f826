/*
 * Checks training on small networks held in memory, from the search for one pattern's winner up to
 * whole runs with keys and reports. A test fills a TestNet and a Settings, then calls findwinner
 * or activations directly, training_step for one pattern, or train for the full loop with a key
 * source, a monitor and an engine. Training writes its progress back into both the net and the
 * Settings, so the tests read t, q, T1 and eta0 there afterwards, and the order of reports from
 * the monitor's recorded calls. Expected floats are mostly worked out with the same roundings as
 * the engine and compared for equality, so the order of operations and the casts in them matter.
 */
#include "driver/training.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

#include "driver_support.h"

namespace {

using driver_test::fmt_float;
using driver_test::RecordingMonitor;
using driver_test::StepKeys;
using driver_test::TestNet;

// Writes as many entries as are listed and leaves the rest of the row alone; the row must have
// room for them.
void set_row(float* row, std::initializer_list<float> values) {
    int j = 0;
    for (float v : values) row[j++] = v;
}

// Every node at (0, 1) but the winner at (1, 0), and every pattern (1, 0):
// the winner is the only node at distance 0 and, since an update moves it
// by exactly 0, stays the winner while the others creep closer slowly.
void force_winner(TestNet& t, int winner) {
    // Needs two input components. The loop also writes the winner's row, so that row must be set
    // after it.
    for (int n = 0; n < t.net.nOutputNodes; ++n) set_row(t.net.Weights[n], {0.0f, 1.0f});
    set_row(t.net.Weights[winner], {1.0f, 0.0f});
    for (int p = 0; p < t.net.nPatterns; ++p) set_row(t.net.out0[p], {1.0f, 0.0f});
}

// Node by node: component j of node n is at n * nInputNodes + j, which SquareTest relies on when
// it looks up old weights.
std::vector<float> all_weights(const Network& net) {
    std::vector<float> w;
    for (int n = 0; n < net.nOutputNodes; ++n)
        for (int j = 0; j < net.nInputNodes; ++j) w.push_back(net.Weights[n][j]);
    return w;
}

// Steps as the update kernel sees them, for the tests that follow the loop.
struct StepRecord {
    int p;
    // The rate in force for this update, after the schedule's decay, not the starting rate eta0.
    float eta;
    Square sq;
    // Whether at least one weight has a different value after the update; false when the step
    // changes nothing.
    bool weightsMoved;
};
// The reference engine, with every update logged.
class LoggingEngine final : public StepEngine {
public:
    std::vector<StepRecord> steps;

    void begin(Network& net) override { reference_.begin(net); }
    int16_t present(Network& net, int16_t p) override { return reference_.present(net, p); }
    void update(Network& net, int16_t p, const Square& sq) override {
        // The weights are copied before the real update and compared after it, which costs two
        // full copies a step; fine for the small nets here.
        const std::vector<float> before = all_weights(net);
        reference_.update(net, p, sq);
        steps.push_back({p, net.eta, sq, all_weights(net) != before});
    }
    void sync(Network& net) override { reference_.sync(net); }
    void finish(Network& net) override { reference_.finish(net); }

private:
    ReferenceEngine reference_;
};

// --- winner search and activations ---------------------------------------

struct WinnerCase {
    std::vector<std::vector<float>> weights;  // four nodes of two components
    int16_t winner;
};
void PrintTo(const WinnerCase& c, std::ostream* os) { *os << "winner " << c.winner; }

class FindWinnerTest : public ::testing::TestWithParam<WinnerCase> {};

TEST_P(FindWinnerTest, NearestNodeTiesToTheHighestIndex) {
    const WinnerCase& c = GetParam();
    TestNet t(1, 2, 2);
    set_row(t.net.out0[0], {1.0f, 0.0f});
    for (int n = 0; n < 4; ++n) set_row(t.net.Weights[n], {c.weights[n][0], c.weights[n][1]});
    EXPECT_EQ(findwinner(t.net, 0), c.winner);
    for (int n = 0; n < 4; ++n) {
        const float d0 = 1.0f - c.weights[n][0];
        const float d1 = 0.0f - c.weights[n][1];
        // Euclidea holds the squared distance, with no root taken, summed from component 0 up and
        // rounded once per term. The nested fmaf repeats that order, so the comparison can be
        // exact.
        EXPECT_EQ(t.net.Euclidea[0][n], std::fmaf(d1, d1, std::fmaf(d0, d0, 0.0f))) << "node " << n;
    }
}

// From the pattern (1, 0) the squared distances are 0 for {1, 0}, about 0.8 for {0.6, 0.8} and 2
// for {0, 1}. In the third case nodes 1 and 3 tie at 0.8 and node 3 wins; in the last all four tie
// and node 3 wins again.
INSTANTIATE_TEST_SUITE_P(Training, FindWinnerTest,
                         ::testing::Values(WinnerCase{{{1, 0}, {0, 1}, {0, 1}, {0.6f, 0.8f}}, 0},
                                           WinnerCase{{{0, 1}, {0, 1}, {0.6f, 0.8f}, {0, 1}}, 2},
                                           WinnerCase{{{0, 1}, {0.6f, 0.8f}, {0, 1}, {0.6f, 0.8f}}, 3},
                                           WinnerCase{{{0.6f, 0.8f}, {0.6f, 0.8f}, {0, 1}, {0, 1}}, 1},
                                           WinnerCase{{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}, 3}));

TEST(Training, WithoutInputComponentsTheLastNodeWins) {
    TestNet t(1, 1, 3);
    // Set after the net is built for one component. With nothing to sum, the nine distances are
    // all 0, and the tie goes to the highest index, 8.
    t.net.nInputNodes = 0;
    EXPECT_EQ(findwinner(t.net, 0), 8);
    activations(t.net, 0);
    for (int n = 0; n < 9; ++n) {
        EXPECT_EQ(t.net.Euclidea[0][n], 0.0f);
        EXPECT_EQ(t.net.out2[0][n], 0.0f);
    }
}

TEST(Training, ActivationIsARunningSumRoundedOncePerTerm) {
    // a * a is 1 + 2^-11 + 2^-24; as a float it is 1 + 2^-11. A fused sum keeps
    // the 2^-24 that a rounded product would lose.
    const float a = 1.0f + std::ldexp(1.0f, -12);
    const float rounded = a * a;
    TestNet t(1, 2, 1);
    // The first term brings the sum to -(1 + 2^-11). Adding the exact a * a cancels that and
    // leaves 2^-24; with a rounded product the result would be 0.
    set_row(t.net.Weights[0], {-rounded, a});
    set_row(t.net.out0[0], {1.0f, a});
    activations(t.net, 0);
    EXPECT_EQ(t.net.out2[0][0], std::ldexp(1.0f, -24));
}

TEST(Training, ActivationsAreDotProductsOfEveryNode) {
    TestNet t(2, 3, 2);
    for (int n = 0; n < 4; ++n) set_row(t.net.Weights[n], {float(n), 0.5f, -1.0f});
    set_row(t.net.out0[1], {2.0f, 4.0f, 1.0f});
    activations(t.net, 1);
    // The row (n, 0.5, -1) times (2, 4, 1) is 2n + 2 - 1, so node 3 gives 7. These values are
    // exact in a float, so equality holds whatever the rounding.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(t.net.out2[1][n], 2.0f * float(n) + 2.0f - 1.0f);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(t.net.out2[0][n], 0.0f);  // other patterns untouched
}

// --- the neighbourhood square ---------------------------------------------

struct SquareCase {
    int16_t Side;
    int16_t winner;
    int16_t Neighborhood0;  // radius Neighborhood0 + 1 in the first interval
    // The edges are inclusive columns and rows, after clipping to the map.
    Square expected;
    // Nodes in the clipped square, (right - left + 1) * (bottom - top + 1), or 0 when it is empty.
    int updated;
};
void PrintTo(const SquareCase& c, std::ostream* os) {
    *os << "side " << c.Side << " winner " << c.winner << " radius " << c.Neighborhood0 + 1;
}

class SquareTest : public ::testing::TestWithParam<SquareCase> {};

TEST_P(SquareTest, ClippedSquareIsUpdatedAndMarkedLive) {
    ReferenceEngine reference;
    const SquareCase& c = GetParam();
    TestNet t(1, 2, c.Side);
    force_winner(t, c.winner);
    const std::vector<float> before = all_weights(t.net);
    Settings s;
    s.Neighborhood0 = c.Neighborhood0;
    // The schedule is at its start, where the rate is eta0 itself, so each node in the square
    // moves half way to the pattern.
    s.eta0 = 0.5f;
    ScriptedKeys keys;
    // Calling training_step without train, the test chooses the pattern itself.
    t.net.p = 0;
    ASSERT_EQ(training_step(t.net, s, keys, reference), KeyAction::None);
    EXPECT_EQ(t.net.Ganadoras[0], float(c.winner));

    const Square sq = neighborhood_square(c.winner, c.Side, c.Neighborhood0 + 1);
    EXPECT_EQ(sq.left, c.expected.left);
    EXPECT_EQ(sq.right, c.expected.right);
    EXPECT_EQ(sq.top, c.expected.top);
    EXPECT_EQ(sq.bottom, c.expected.bottom);
    EXPECT_EQ(t.live(), c.updated);
    for (int n = 0; n < t.net.nOutputNodes; ++n) {
        // Nodes are numbered row by row. On side 5, node 14 is column 4, row 2: radius 1 gives
        // columns 3 to 5, clipped to 3 to 4, and rows 1 to 3, six nodes in all.
        const int h = n % c.Side, v = n / c.Side;
        const bool inside =
            h >= c.expected.left && h <= c.expected.right && v >= c.expected.top && v <= c.expected.bottom;
        // 0 marks a node as live, 1 as dead; nodes outside the square must keep their mark.
        EXPECT_EQ(t.net.Dead[n], inside ? 0.0f : 1.0f) << "node " << n;
        for (int j = 0; j < 2; ++j) {
            const float w = before[size_t(n * 2 + j)];
            const float x = t.net.out0[0][j];
            // The step is worked out in double and rounded to float once at the end. A node at (0,
            // 1) goes to (0.5, 0.5); the winner, already on the pattern, stays where it is.
            const float moved = float((double(x) - double(w)) * 0.5 + double(w));
            EXPECT_EQ(t.net.Weights[n][j], inside ? moved : w) << "node " << n << " component " << j;
        }
    }
}

// The last case has radius -4 around column 2, row 2: left is 2 + 4 = 6 and right is 2 - 4 = -2.
// Clipping must not pull these back into the map, or the square would stop being empty.
INSTANTIATE_TEST_SUITE_P(Training, SquareTest,
                         ::testing::Values(SquareCase{5, 0, 0, {0, 1, 0, 1}, 4},      // corner
                                           SquareCase{5, 4, 0, {3, 4, 0, 1}, 4},      // corner
                                           SquareCase{5, 24, 0, {3, 4, 3, 4}, 4},     // corner
                                           SquareCase{5, 2, 0, {1, 3, 0, 1}, 6},      // top edge
                                           SquareCase{5, 10, 0, {0, 1, 1, 3}, 6},     // left edge
                                           SquareCase{5, 14, 0, {3, 4, 1, 3}, 6},     // right edge
                                           SquareCase{5, 12, 0, {1, 3, 1, 3}, 9},     // inside
                                           SquareCase{10, 0, 5, {0, 6, 0, 6}, 49},    // radius 6 from a corner
                                           SquareCase{10, 55, 5, {0, 9, 0, 9}, 100},  // 13 x 13 clipped to the map
                                           SquareCase{10, 33, 2, {0, 6, 0, 6}, 49},
                                           SquareCase{1, 0, 0, {0, 0, 0, 0}, 1},
                                           // A negative term gives an empty square: nothing moves.
                                           SquareCase{5, 12, -5, {6, -2, 6, -2}, 0}));

TEST(Training, RadiusStaysWideForTheWholeFirstIntervalThenIsOne) {
    ReferenceEngine reference;
    TestNet t(1, 2, 10);
    force_winner(t, 55);
    Settings s;
    s.T1 = 4;
    s.eta0 = 0.01f;
    s.Neighborhood0 = 2;
    ScriptedKeys keys;
    for (int step = 1; step <= 8; ++step) {
        // Marks from earlier steps are wiped, so live() counts this step's square alone: 7 x 7 =
        // 49 at radius 3, then 3 x 3 = 9 at radius 1.
        t.all_dead();
        t.net.p = 0;
        ASSERT_EQ(training_step(t.net, s, keys, reference), KeyAction::None);
        EXPECT_EQ(t.net.Ganadoras[0], 55.0f);
        EXPECT_EQ(t.live(), step <= 4 ? 49 : 9) << "step " << step;
    }
    EXPECT_EQ(s.Neighborhood0, 0);
    // The first interval of 4 steps ended and the next is five times as long; steps 5 to 8 have
    // taken t to 4 of those 20.
    EXPECT_EQ(s.T1, 20);
    EXPECT_EQ(t.net.t, 4);
}

// --- the learning schedule ---------------------------------------------------

TEST(Training, ScheduleAcrossThreeIntervals) {
    ReferenceEngine reference;
    // One pattern per iteration, so iteration q ends after step q + 1.
    TestNet t(1, 2, 1);
    set_row(t.net.Weights[0], {1.0f, 0.0f});
    set_row(t.net.out0[0], {0.0f, 1.0f});
    // 1000 + 5000 + 25000 steps, so the run ends exactly with the third interval.
    t.net.nIterations = 31000;
    t.net.M = 31000;
    Settings s;
    // A report after every iteration, so calls[q] belongs to iteration q.
    s.T2 = 1;
    RecordingMonitor monitor;
    // With the net watched, each recorded call also carries the net's rate at that moment.
    monitor.watch = &t.net;
    ScriptedKeys keys;
    EXPECT_EQ(train(t.net, s, monitor, keys, reference), Outcome::Completed);
    ASSERT_EQ(monitor.calls.size(), 31000u);

    const float e0 = 0.3f;
    const float e1 = float(0.2 * double(e0));
    const float e2 = float(double(0.2f) * double(e1));
    const float e3 = float(double(0.2f) * double(e2));
    EXPECT_NEAR(e1, 0.06, 1e-8);
    EXPECT_NEAR(e2, 0.012, 2e-9);
    // Within an interval the rate falls in a straight line from eta0 towards 0. The product is
    // taken in double and rounded once: t = 999 of 1000 at 0.3 gives 0.0003.
    auto rate = [](int t, int T1, float eta0) { return float((1.0 - double(t) / double(T1)) * double(eta0)); };
    // eta0 is the Settings value at the time of the report, eta the rate the last step used. They
    // part at an interval's end: at q = 999 eta0 has already shrunk to e1, while eta still comes
    // from e0.
    auto expect = [&](int q, float eta0, float eta) {
        EXPECT_EQ(monitor.calls[size_t(q)],
                  "dib 31000 " + std::to_string(q) + " " + fmt_float(eta0) + " eta " + fmt_float(eta));
    };
    expect(0, e0, e0);
    expect(998, e0, rate(998, 1000, e0));
    expect(999, e1, rate(999, 1000, e0));  // the first interval ends with this step
    expect(1000, e1, e1);
    expect(5998, e1, rate(4998, 5000, e1));
    expect(5999, e2, rate(4999, 5000, e1));
    expect(6000, e2, e2);
    expect(30999, e3, rate(24999, 25000, e2));
    EXPECT_NEAR(rate(999, 1000, e0), 0.0003, 1e-9);
    EXPECT_NEAR(rate(4999, 5000, e1), 0.000012, 1e-10);
    EXPECT_NEAR(rate(24999, 25000, e2), 0.00000048, 1e-12);
    // 25000 * 5 no longer fits 16 bits; the interval keeps growing instead of wrapping.
    EXPECT_EQ(s.T1, 125000);
    EXPECT_EQ(s.eta0, e3);
    EXPECT_EQ(t.net.q, 31000);
    EXPECT_EQ(t.net.t, 0);  // 1000 + 5000 + 25000: the last step ended the third interval
}

TEST(Training, IntervalLengthSaturatesInsteadOfWrapping) {
    ReferenceEngine reference;
    TestNet t(1, 2, 1);
    Settings s;
    s.T1 = int32_t(1) << 30;
    s.T1f = 5;
    ScriptedKeys keys;
    // One step short of the interval's end, so a single call ends it. Five times 2^30 exceeds
    // INT32_MAX, and T1 must stop there.
    t.net.t = s.T1 - 1;
    t.net.p = 0;
    ASSERT_EQ(training_step(t.net, s, keys, reference), KeyAction::None);
    EXPECT_EQ(s.T1, INT32_MAX);
    EXPECT_EQ(t.net.t, 0);
    // Ending the longest interval must neither overflow t nor change T1.
    t.net.t = INT32_MAX - 1;
    ASSERT_EQ(training_step(t.net, s, keys, reference), KeyAction::None);
    EXPECT_EQ(s.T1, INT32_MAX);
    EXPECT_EQ(t.net.t, 0);
    // Two intervals have ended, so the rate has shrunk twice, from 0.3 to 0.06 to 0.012, with a
    // rounding to float each time.
    EXPECT_EQ(s.eta0, float(double(0.2f) * double(float(double(0.2f) * double(0.3f)))));
}

TEST(Training, ZeroShrinkFactorFinishesTheIterationWithoutLearning) {
    TestNet t(4, 2, 2);
    force_winner(t, 3);
    t.net.nIterations = 3;
    t.net.M = 3;
    Settings s;
    // Half an iteration of four patterns: two steps learn, at 0.3 and 0.15, then the interval ends
    // and the factor 0 makes eta0 zero. The other two patterns are still presented at rate 0, and
    // training stops before the next iteration.
    s.T1 = 2;
    s.etaShrink0 = 0.0f;
    s.T2 = 1;
    RecordingMonitor monitor;
    ScriptedKeys keys;
    LoggingEngine log;
    EXPECT_EQ(train(t.net, s, monitor, keys, log), Outcome::Completed);
    ASSERT_EQ(log.steps.size(), 4u);
    EXPECT_EQ(log.steps[0].eta, 0.3f);
    EXPECT_EQ(log.steps[1].eta, float(0.5 * double(0.3f)));
    EXPECT_TRUE(log.steps[1].weightsMoved);
    for (int k : {2, 3}) {
        EXPECT_EQ(log.steps[size_t(k)].eta, 0.0f);
        EXPECT_FALSE(log.steps[size_t(k)].weightsMoved);
    }
    EXPECT_EQ(t.live(), 4);  // a step at rate 0 still marks its square live
    EXPECT_EQ(t.net.q, 1);   // the first iteration not started
    EXPECT_EQ(monitor.calls, (std::vector<std::string>{"dib 3 0 0"}));
}

TEST(Training, NoStepWithoutIterationsOrPositiveRate) {
    struct Case {
        int16_t nIterations;
        float eta0;
    };
    // NaN is among the rates because it fails every ordered comparison: it must count as not
    // positive, just as 0 and -0.1 do.
    for (const Case c : {Case{0, 0.3f}, Case{-4, 0.3f}, Case{5, 0.0f}, Case{5, -0.1f}, Case{5, NAN}}) {
        TestNet t(2, 2, 2);
        t.net.nIterations = c.nIterations;
        Settings s;
        s.eta0 = c.eta0;
        RecordingMonitor monitor;
        ScriptedKeys keys{key::e};
        LoggingEngine log;
        EXPECT_EQ(train(t.net, s, monitor, keys, log), Outcome::Completed);
        EXPECT_TRUE(log.steps.empty());
        EXPECT_TRUE(monitor.calls.empty());
        EXPECT_EQ(t.net.q, 0);
        // The queued key is still there: a run without steps must not read the keyboard.
        EXPECT_EQ(keys.remaining(), 1u);
        EXPECT_EQ(t.live(), 0);
    }
}

// --- keys during training ---------------------------------------------------

TEST(Training, EscInTheMiddleOfAnIteration) {
    TestNet t(5, 2, 2);
    force_winner(t, 1);
    t.net.nIterations = 3;
    t.net.M = 3;
    Settings s;
    s.T2 = 1;
    RecordingMonitor monitor;
    // Each pair is a step, counted from 1, and the code it delivers. Step 8 is the third pattern
    // of the second iteration.
    StepKeys keys({{8, key::esc}});
    LoggingEngine log;
    EXPECT_EQ(train(t.net, s, monitor, keys, log), Outcome::Esc);
    std::vector<int> presented;
    for (const auto& st : log.steps) presented.push_back(st.p);
    // The step that reads Esc still does its update, so pattern 2 is the last one logged.
    EXPECT_EQ(presented, (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2}));
    EXPECT_EQ(t.net.q, 1);
    EXPECT_EQ(t.net.t, 7);  // the Esc step does not advance the schedule
    EXPECT_EQ(monitor.calls, (std::vector<std::string>{"dib 3 0 0.300000012"}));
}

TEST(Training, CtrlQEndsTrainingAtOnce) {
    TestNet t(5, 2, 2);
    t.net.nIterations = 3;
    Settings s;
    RecordingMonitor monitor;
    // The E is still pending when Ctrl-Q arrives a step later; the iteration is not finished, so
    // neither a report nor a panel follows.
    StepKeys keys({{3, 'E'}, {4, key::ctrl_q}});
    LoggingEngine log;
    EXPECT_EQ(train(t.net, s, monitor, keys, log), Outcome::CtrlQ);
    EXPECT_EQ(log.steps.size(), 4u);
    EXPECT_TRUE(monitor.calls.empty());
    EXPECT_EQ(t.net.t, 3);
}

TEST(Training, EveryPressOfEOpensOnePanelAtTheIterationEnd) {
    ReferenceEngine reference;
    TestNet t(5, 2, 2);
    t.net.nIterations = 2;
    t.net.M = 2;
    Settings s;
    RecordingMonitor monitor;
    StepKeys keys({{2, 'e'}, {3, 'E'}, {4, 'e'}});
    EXPECT_EQ(train(t.net, s, monitor, keys, reference), Outcome::Completed);
    // The first report is the regular one for iteration 0; the second comes with the panel. The
    // three presses together open one panel, and the count is then back at 0, so iteration 1 opens
    // none.
    EXPECT_EQ(monitor.calls, (std::vector<std::string>{"dib 2 0 0.300000012", "dib 2 0 0.300000012", "panel 0"}));
    EXPECT_EQ(s.MonitorNet, 0);
}

TEST(Training, ManyPressesStillOpenThePanel) {
    ReferenceEngine reference;
    // 256 presses in one iteration must not count back to "no request".
    TestNet t(256, 1, 1);
    t.net.nIterations = 1;
    Settings s;
    RecordingMonitor monitor;
    ScriptedKeys keys;
    // One key is read per step, and the 256 patterns give the single iteration just enough steps
    // to take every press.
    for (int k = 0; k < 256; ++k) keys.push('E');
    EXPECT_EQ(train(t.net, s, monitor, keys, reference), Outcome::Completed);
    EXPECT_EQ(monitor.calls, (std::vector<std::string>{"dib 1 0 0.300000012", "dib 1 0 0.300000012", "panel 0"}));
}

struct KeyCase {
    std::vector<int> codes;
    Outcome outcome;
    size_t steps;
    // The E presses still waiting to be served when the run ends.
    uint8_t MonitorNet;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << "codes";
    for (int k : c.codes) *os << " " << k;
}

class KeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTest, OneCodePerStep) {
    const KeyCase& c = GetParam();
    // Five patterns over ten iterations: a run that no key ends takes 50 steps.
    TestNet t(5, 2, 1);
    t.net.nIterations = 10;
    t.net.M = 10;
    Settings s;
    s.T2 = 100;
    RecordingMonitor monitor;
    ScriptedKeys keys;
    for (int code : c.codes) keys.push(code);
    LoggingEngine log;
    EXPECT_EQ(train(t.net, s, monitor, keys, log), c.outcome);
    EXPECT_EQ(log.steps.size(), c.steps);
    EXPECT_EQ(keys.remaining(), 0u);
    // Ended by a key, no iteration-end report serves a pending E.
    if (c.outcome != Outcome::Completed) {
        EXPECT_EQ(s.MonitorNet, c.MonitorNet);
    }
}

// Each code uses up a step, even one that means nothing, so the step count shows where the run
// ended. In the last case no code is a command: 'Q' is not Ctrl-Q, and 128 + Esc must not be cut
// to seven bits and taken for Esc. The run then goes its full 50 steps.
INSTANTIATE_TEST_SUITE_P(
    Training, KeyTest,
    ::testing::Values(KeyCase{{key::extended, key::esc}, Outcome::Esc, 2, 0},  // an extended key's zero is dropped
                      KeyCase{{key::extended, key::home, 'x', key::ctrl_q}, Outcome::CtrlQ, 4, 0},  // Home, x, Ctrl-Q
                      KeyCase{{'E', key::esc}, Outcome::Esc, 2, 1},  // E stays pending after Esc
                      KeyCase{{'e', 'e', 'q', key::ctrl_q}, Outcome::CtrlQ, 4, 2},
                      KeyCase{{3, 'Q', 229, 128 + key::esc}, Outcome::Completed, 50, 0}));

// --- reports between iterations -------------------------------------------

struct CadenceCase {
    int16_t nIterations, T2, M;
    std::vector<std::string> calls;  // "d q" for a report, "p q" for a panel
};
void PrintTo(const CadenceCase& c, std::ostream* os) {
    *os << c.nIterations << " iterations, T2 " << c.T2 << ", M " << c.M;
}

class CadenceTest : public ::testing::TestWithParam<CadenceCase> {};

TEST_P(CadenceTest, ReportsAndPanels) {
    ReferenceEngine reference;
    const CadenceCase& c = GetParam();
    TestNet t(1, 2, 1);
    t.net.nIterations = c.nIterations;
    t.net.M = c.M;
    Settings s;
    s.T2 = c.T2;
    RecordingMonitor monitor;
    ScriptedKeys keys;
    EXPECT_EQ(train(t.net, s, monitor, keys, reference), Outcome::Completed);
    std::vector<std::string> expected;
    for (const auto& e : c.calls) {
        const std::string q = e.substr(2);
        // "d 2" in a run of 7 stands for "dib 7 2 0.300000012". The rate in it stays the same
        // because these runs are far too short to end the first interval.
        expected.push_back(e[0] == 'd' ? "dib " + std::to_string(c.nIterations) + " " + q + " 0.300000012"
                                       : "panel " + q);
    }
    EXPECT_EQ(monitor.calls, expected);
}

// A report comes at q = 0 and at multiples of T2, a panel at multiples of M, each with its own
// report before it; the sign of either setting makes no difference. The first and last iterations
// open no panel: with T2 3 and M 2, q = 6 is a multiple of both, yet gives only the report. With
// T2 100 and M 1 it gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Training, CadenceTest,
    ::testing::Values(CadenceCase{7, 3, 2, {"d 0", "d 2", "p 2", "d 3", "d 4", "p 4", "d 6"}},
                      CadenceCase{7, -3, -2, {"d 0", "d 2", "p 2", "d 3", "d 4", "p 4", "d 6"}},
                      CadenceCase{7, 1, 7, {"d 0", "d 1", "d 2", "d 3", "d 4", "d 5", "d 6"}},
                      CadenceCase{7, 100, 7, {"d 0"}},
                      CadenceCase{
                          7, 100, 1, {"d 0", "d 1", "p 1", "d 2", "p 2", "d 3", "p 3", "d 4", "p 4", "d 5", "p 5"}},
                      CadenceCase{1, 100, 1, {"d 0"}}));

}  // namespace
