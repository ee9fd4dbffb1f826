// A run whose training overflows only some components of a node still counts
// as diverged: every component is checked before any file is written.
#include <gtest/gtest.h>
#include <string>

#include "spawn_program.h"

using namespace driver_test;

namespace {

TEST(DivergedWeights, AnOverflowInTheLastComponentAloneIsRefused) {
    // Pattern (0, 1) and weights (0, -1): the first component has nothing to
    // learn and stays 0, the last is pulled by 2 * 3e38 and becomes infinite.
    ScratchDir dir;
    write_file("p.txt", "0 1\n");
    write_file("w.in", "0 -1\n");
    write_file("w.out", "OLD\n");
    write_file("a.run", "1\nr.out p.txt w.in w.out 1 1 2 1 3e38 d.out\n");
    const Finished f = run_morvane({"a.run"});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("a.run: record 1: training diverged"), std::string::npos) << f.err;
    EXPECT_EQ(read_file("w.out"), "OLD\n");
    EXPECT_FALSE(exists("r.out"));
    EXPECT_FALSE(exists("d.out"));
}

}  // namespace
