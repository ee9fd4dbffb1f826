// The learning curve of the report, taken through the training loop's
// per-iteration hook.
#include "report/learning_curve.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "driver/driver_support.h"
#include "driver/training.h"
#include "engine/fast_engine.h"

namespace {

using driver_test::RecordingMonitor;
using driver_test::StepKeys;
using driver_test::TestNet;

// Takes the curve as the report does.
class CurveObserver : public IterationObserver {
public:
    LearningCurve curve;
    void iteration_done(const Network& net, const Settings& s, int16_t presented) override {
        record_iteration(curve, net, presented, s.eta0, neighborhood_radius(net, s));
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
void start(TestNet& t, Settings& s) {
    fill(t, 3);
    t.net.nIterations = 3;
    t.net.M = 3;
    s.T1 = 10;
    s.Neighborhood0 = 2;
}

TEST(LearningCurve, MeanDistanceOfThePresentationsPerIteration) {
    for (const KernelPath path : {KernelPath::Reference, KernelPath::Portable, best_kernel_path()}) {
        std::vector<double> expected;
        {
            TestNet t(7, 3, 4);
            Settings s;
            start(t, s);
            StepKeys keys({});
            ReferenceEngine reference;
            double sum = 0.0;
            t.net.t = 0;
            for (t.net.q = 0; t.net.q < 3; ++t.net.q, sum = 0.0) {
                for (t.net.p = 0; t.net.p < t.net.nPatterns; ++t.net.p) {
                    training_step(t.net, s, keys, reference);
                    const int16_t p = t.net.p;
                    sum += std::sqrt(double(t.net.Euclidea[p][int(t.net.Ganadoras[p])]));
                }
                expected.push_back(sum / t.net.nPatterns);
            }
        }
        TestNet t(7, 3, 4);
        Settings s;
        start(t, s);
        RecordingMonitor monitor;
        StepKeys keys({});
        FastEngine fast(path, 1);
        CurveObserver observer;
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
    CurveObserver observer;
    ReferenceEngine reference;
    EXPECT_EQ(train(t.net, s, monitor, keys, reference, &observer), Outcome::Esc);
    ASSERT_EQ(observer.curve.points.size(), 2u);
    EXPECT_EQ(observer.curve.points[0].presented, 5);
    EXPECT_EQ(observer.curve.points[1].iteration, 1);
    EXPECT_EQ(observer.curve.points[1].presented, 3);
}

}  // namespace
