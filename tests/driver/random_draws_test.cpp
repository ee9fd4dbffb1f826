// The order in which a run takes values from the program's one random source.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "net/random.h"
#include "run_harness.h"

namespace {

using namespace driver_test;

// Keeps the patterns of every run as the panel at its end sees them.
class PatternMonitor : public RecordingMonitor {
public:
    std::vector<std::vector<float>> patterns;  // one list per run, components in order
    void DisplayNet(const Network& net) override {
        RecordingMonitor::DisplayNet(net);
        std::vector<float> all;
        for (int p = 0; p < net.nPatterns; ++p) all.insert(all.end(), net.out0[p], net.out0[p] + net.nInputNodes);
        patterns.push_back(all);
    }
};

// `count` values drawn from the source as synthetic patterns take them.
std::vector<float> draws(RandomSource& rng, int count) {
    std::vector<float> v;
    for (int k = 0; k < count; ++k) v.push_back(float(rng.rand() / 32767.0));
    return v;
}

// Random weights reseed the source before synthetic patterns are drawn, so
// a run's patterns follow its weights' draws; a later run without random
// weights draws on from there. RAMDOM/S takes every pair, so the patterns
// are the draws themselves.
TEST(RandomDraws, SyntheticPatternsFollowTheSeededWeights) {
    ScratchDir dir;
    PatternMonitor monitor;
    Harness h;
    h.prog.monitor = &monitor;
    h.prog.seed = 5;
    // eta0 0: no step, only the draws.
    const RunResult r = h.run("2\n" + record("a", "RAMDOM/S", "RAMDOM", 3, 1, 2, 4, "0") +
                              record("b", "RAMDOM/S", "a.weights", 2, 1, 2, 4, "0"));
    ASSERT_EQ(r.message, "");
    ASSERT_EQ(r.status, 0);

    RandomSource rng;
    rng.srand(5);
    draws(rng, 4 * 2);  // the first run's weights
    const std::vector<float> first = draws(rng, 3 * 2);
    const std::vector<float> second = draws(rng, 2 * 2);
    ASSERT_EQ(monitor.patterns.size(), 2u);
    EXPECT_EQ(monitor.patterns[0], first);
    EXPECT_EQ(monitor.patterns[1], second);
}

}  // namespace
