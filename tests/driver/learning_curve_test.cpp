// The learning curve of the report, taken through the training loop's
// per-iteration hook.
#include "report/learning_curve.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "driver/driver_support.h"
#include "driver/training.h"
#include "engine/fast_engine.h"

namespace {

using driver_test::RecordingMonitor;
using driver_test::StepKeys;
using driver_test::TestNet;

// Takes the curve as the report does, from the schedule at the run's start.
class CurveObserver : public IterationObserver {
public:
    LearningCurve curve;
    CurveObserver(const Network& net, const Settings& s) {
        start_curve(curve, s.eta0, neighborhood_radius(net, s), s.T1);
    }
    void iteration_done(const Network& net, const Settings& s, int16_t presented) override {
        record_iteration(curve, net, presented, s.eta0, neighborhood_radius(net, s), s.T1);
    }
};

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
// 7 patterns on a 4 x 4 map over 3 iterations; the first interval of 10
// steps ends in iteration 1.
void start(TestNet& t, Settings& s, int32_t T1 = 10, int16_t iterations = 3) {
    fill(t, 3);
    t.net.nIterations = iterations;
    t.net.M = iterations;
    s.T1 = T1;
    s.Neighborhood0 = 2;
}

// What the steps of a run had, followed one by one.
struct Followed {
    std::vector<double> mean_distance;  // per iteration
    std::vector<float> eta;             // of each iteration's last step
    std::vector<int> radius;            // of each iteration's last step
    std::vector<int> interval_begun;    // per iteration: the step, from 0, that began the last interval, or -1
};

Followed follow(int32_t T1, int16_t iterations = 3) {
    Followed f;
    TestNet t(7, 3, 4);
    Settings s;
    start(t, s, T1, iterations);
    StepKeys keys({});
    ReferenceEngine reference;
    reference.begin(t.net);
    t.net.t = 0;
    for (t.net.q = 0; t.net.q < iterations; ++t.net.q) {
        double sum = 0.0;
        int radius = 0, begun = -1;
        for (t.net.p = 0; t.net.p < t.net.nPatterns; ++t.net.p) {
            if (t.net.t == 0) begun = t.net.p;
            radius = neighborhood_radius(t.net, s);
            training_step(t.net, s, keys, reference);
            const int16_t p = t.net.p;
            sum += std::sqrt(double(t.net.Euclidea[p][int(t.net.Ganadoras[p])]));
        }
        f.mean_distance.push_back(sum / t.net.nPatterns);
        f.eta.push_back(t.net.eta);
        f.radius.push_back(radius);
        f.interval_begun.push_back(t.net.t == 0 ? t.net.nPatterns : begun);
    }
    reference.finish(t.net);
    return f;
}

// The curve's learning rate and radius are those of each iteration's last
// step, with the interval ends where the steps had them: the first interval
// ending inside iteration 0 (3 steps), at its end (7 steps, where the
// schedule already shows the next interval's radius) and in iteration 1;
// over 7 iterations, the second interval (35 steps) ends at the end of
// iteration 5, where the radius stays the narrow one.
TEST(LearningCurve, RateAndRadiusAsTheStepsHadThem) {
    const std::pair<int32_t, int16_t> cases[] = {{3, 3}, {7, 3}, {10, 3}, {7, 7}};
    for (const auto& [T1, iterations] : cases) {
        const Followed want = follow(T1, iterations);
        TestNet t(7, 3, 4);
        Settings s;
        start(t, s, T1, iterations);
        RecordingMonitor monitor;
        StepKeys keys({});
        ReferenceEngine reference;
        CurveObserver observer(t.net, s);
        EXPECT_EQ(train(t.net, s, monitor, keys, reference, &observer), Outcome::Completed);
        const LearningCurve& curve = observer.curve;
        EXPECT_EQ(curve.start_eta0, 0.3f);
        EXPECT_EQ(curve.start_radius, 3);
        EXPECT_EQ(curve.start_interval, T1);
        ASSERT_EQ(curve.points.size(), std::size_t(iterations));
        for (int i = 0; i < iterations; ++i) {
            const CurvePoint& c = curve.points[i];
            EXPECT_EQ(c.eta, want.eta[i]) << "T1 " << T1 << " iteration " << i;
            EXPECT_EQ(c.radius, want.radius[i]) << "T1 " << T1 << " iteration " << i;
            // The last interval began t steps before the iteration's end.
            if (want.interval_begun[i] >= 0)
                EXPECT_EQ(c.presented - c.t, want.interval_begun[i]) << "T1 " << T1 << " iteration " << i;
            else
                EXPECT_GE(c.t, c.presented) << "T1 " << T1 << " iteration " << i;
        }
    }
    // Ending at iteration 0's last step, that step had the first radius.
    EXPECT_EQ(follow(7).radius, (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(follow(7, 7).radius, (std::vector<int>{3, 1, 1, 1, 1, 1, 1}));
}

TEST(LearningCurve, MeanDistanceOfThePresentationsPerIteration) {
    const std::vector<double> expected = follow(10).mean_distance;
    for (const KernelPath path : {KernelPath::Reference, KernelPath::Portable, best_kernel_path()}) {
        TestNet t(7, 3, 4);
        Settings s;
        start(t, s);
        RecordingMonitor monitor;
        StepKeys keys({});
        FastEngine fast(path, 1);
        CurveObserver observer(t.net, s);
        EXPECT_EQ(train(t.net, s, monitor, keys, fast, &observer), Outcome::Completed);
        ASSERT_EQ(observer.curve.points.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const CurvePoint& c = observer.curve.points[i];
            EXPECT_EQ(c.iteration, i);
            EXPECT_EQ(c.presented, 7);
            EXPECT_DOUBLE_EQ(c.mean_distance, expected[i]) << kernel_path_name(path) << " iteration " << i;
        }
        // The radius narrows with the end of the first interval.
        EXPECT_EQ(observer.curve.points[0].radius, 3);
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
    StepKeys keys({{8, key::esc}});  // Esc at the 8th step: pattern 2 of iteration 1
    CurveObserver observer(t.net, s);
    ReferenceEngine reference;
    EXPECT_EQ(train(t.net, s, monitor, keys, reference, &observer), Outcome::Esc);
    cut_by_esc(observer.curve);
    // The cut step counts in its interval: 8 steps into the first.
    EXPECT_EQ(observer.curve.points[1].t, 8);
    ASSERT_EQ(observer.curve.points.size(), 2u);
    EXPECT_EQ(observer.curve.points[0].presented, 5);
    EXPECT_EQ(observer.curve.points[1].iteration, 1);
    EXPECT_EQ(observer.curve.points[1].presented, 3);
}

}  // namespace
