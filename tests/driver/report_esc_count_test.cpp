// What the report says of a run that Esc cuts short after its first
// iteration: the patterns of the cut iteration, not of an earlier one.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "driver_support.h"
#include "spawn_program.h"
#include "support/tab_cells.h"

namespace {

using namespace driver_test;

// One key code is read per step: seven keys that do nothing, then Esc at
// the eighth step, the third pattern of iteration 1 of 5 patterns each.
TEST(ReportEsc, TheCutIterationsPatternsAreCounted) {
    ScratchDir dir;
    write_file("keys", std::string(7, 'x') + "\x1b");
    write_file("r.run", "1\na.results RAMDOM/S RAMDOM a.weights 5 4 2 9 0.5 a.dead\n");
    const Finished f = run_morvane({"r.run"}, "keys", {{"MORVANE_SEED", "3"}, {"MORVANE_REPORT", "rep"}});
    ASSERT_EQ(f.status, 0) << f.err;
    const std::string page = read_file("rep/index.html");
    EXPECT_NE(page.find("Esc in iteration 1, after 3 of 5 patterns"), std::string::npos);
    const std::vector<std::string> summary = lines_of(read_file("rep/summary.tsv"));
    ASSERT_EQ(summary.size(), 2u);
    const std::vector<std::string> head = tab_cells(summary[0]), row = tab_cells(summary[1]);
    ASSERT_EQ(head.size(), row.size());
    std::string partial;
    for (std::size_t k = 0; k < head.size(); ++k)
        if (head[k] == "partial_patterns") partial = row[k];
    EXPECT_EQ(partial, "3");
}

}  // namespace
