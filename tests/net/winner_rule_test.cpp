/*
 * Checks the rule that picks the node nearest to an input. nearest_node walks a row of distances
 * from the lowest index, and is_new_nearest decides whether the node at hand replaces the best so
 * far. A node takes over unless its distance is greater, which settles both ties and NaN.
 */
#include "net/winner_rule.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(WinnerRule, NearestNodeOfARow) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<float> dist;
        // Index of the node to leave out; -1 leaves out none.
        int skip;
        int16_t nearest;
    };
    const Case cases[] = {
        {"the smallest distance", {3.0f, 1.0f, 2.0f}, -1, 1},
        {"a tie goes to the highest index", {1.0f, 0.5f, 2.0f, 0.5f, 0.75f}, -1, 3},
        {"every node tied: the last", {0.25f, 0.25f, 0.25f}, -1, 2},
        {"infinities tie like any distance", {INFINITY, INFINITY}, -1, 1},
        {"a NaN takes over, the node after it takes over from it", {0.0f, nan, 5.0f, 9.0f}, -1, 2},
        {"and the rule goes on from that node", {0.0f, nan, 5.0f, 1.0f}, -1, 3},
        {"a NaN last wins", {0.0f, 1.0f, nan}, -1, 2},
        {"a NaN first does not hold", {nan, 0.5f, 0.25f}, -1, 2},
        {"the node skipped is passed over", {2.0f, 0.0f, 1.0f}, 1, 2},
        {"skipping the first node", {0.0f, 3.0f, 3.0f}, 0, 2},
        {"no node left", {1.0f}, 0, -1},
        {"an empty row", {}, -1, -1},
    };
    // For the empty row the count is 0 and data() may be null, so nothing may be read through it.
    for (const Case& c : cases) EXPECT_EQ(nearest_node(c.dist.data(), int(c.dist.size()), c.skip), c.nearest) << c.what;
}

// The arguments are whether this is the first node, its distance, and the best distance so far. A
// comparison with NaN is false, so NaN is never "greater" on either side.
TEST(WinnerRule, NotGreaterTakesOver) {
    EXPECT_TRUE(is_new_nearest(true, 5.0f, 1.0f));  // the first node, however far
    EXPECT_TRUE(is_new_nearest(false, 1.0f, 1.0f));
    EXPECT_TRUE(is_new_nearest(false, 0.5f, 1.0f));
    EXPECT_FALSE(is_new_nearest(false, 1.5f, 1.0f));
    EXPECT_TRUE(is_new_nearest(false, std::nanf(""), 1.0f));
    EXPECT_TRUE(is_new_nearest(false, 7.0f, std::nanf("")));
}

}  // namespace
