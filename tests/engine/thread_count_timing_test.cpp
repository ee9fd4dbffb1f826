#include "engine/thread_count_timing.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(ThreadCountTiming, CountsToTimeKeepEveryThreadEquallyBusy) {
    struct Case {
        int most, n_blocks;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {13, 64, {13, 8, 6, 4, 3, 2, 1}},  // 32 x 32 map: 13 threads take 5 blocks at most
        {15, 256, {15, 11, 8, 6, 4, 3, 2, 1}},
        {2, 2, {2, 1}},
        {1, 40, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.most) + " of " + std::to_string(c.n_blocks));
        const std::vector<int> got = thread_counts_to_time(c.most, c.n_blocks);
        EXPECT_EQ(got, c.counts);
        for (int k : got) {
            // One thread fewer would leave some thread a larger share.
            const int share = (c.n_blocks + k - 1) / k;
            if (k > 1) {
                EXPECT_GT((c.n_blocks + k - 2) / (k - 1), share) << k;
            }
        }
    }
}

TEST(ThreadCountTiming, TheFewestThreadsAsFastAsTheFastest) {
    struct Case {
        std::vector<std::pair<int, double>> times;
        int chosen;
    };
    const Case cases[] = {
        {{{11, 10.0e-6}, {8, 12.0e-6}, {4, 20e-6}, {1, 66e-6}}, 11},
        {{{11, 10.0e-6}, {8, 10.1e-6}, {4, 20e-6}, {1, 66e-6}}, 8},  // within the tie: fewer threads
        {{{4, 3.0e-6}, {2, 2.0e-6}, {1, 1.5e-6}}, 1},                // handing out costs more than it saves
        {{{6, 1.0e-6}, {3, 1.03e-6}}, 6},                            // just outside the tie
        {{}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(fastest_thread_count(c.times), c.chosen);
}

}  // namespace
