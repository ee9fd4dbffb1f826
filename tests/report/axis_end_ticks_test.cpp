// An axis that does not start at 0 (as on the input-space plots) keeps the
// ticks at both of its ends when they fall on a step.
#include <gtest/gtest.h>
#include <vector>

#include "report/svg_parts.h"

namespace {

TEST(AxisTicks, BothEndsOnAStepAreTicks) {
    const struct {
        double lo, hi;
        int wanted;
        std::vector<double> ticks;
    } cases[] = {{-1.0, 1.0, 4, {-1, -0.5, 0, 0.5, 1}},
                 {2.0, 10.0, 4, {2, 4, 6, 8, 10}},
                 {-0.3, 1.3, 4, {0, 0.5, 1}},  // ends between steps: the steps inside
                 {-25.0, -5.0, 4, {-25, -20, -15, -10, -5}}};
    for (const auto& c : cases) {
        const std::vector<double> t = ticks(c.lo, c.hi, c.wanted);
        ASSERT_EQ(t.size(), c.ticks.size()) << c.lo << " to " << c.hi;
        for (std::size_t i = 0; i < t.size(); ++i)
            EXPECT_NEAR(t[i], c.ticks[i], 1e-12) << c.lo << " to " << c.hi << ", tick " << i;
    }
}

}  // namespace
