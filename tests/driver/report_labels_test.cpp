// The report's table of labels: written for a run whose patterns carry
// labels, and neither written nor linked for one whose patterns do not.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "driver_support.h"
#include "spawn_program.h"

namespace {

using namespace driver_test;

TEST(ReportLabels, TheLabelTableOnlyForLabelledPatterns) {
    for (const bool is_labelled : {true, false}) {
        SCOPED_TRACE(is_labelled ? "labelled" : "unlabelled");
        ScratchDir dir;
        write_file("p.txt", is_labelled ? "1 0 a\n0 1 b\n1 1 a\n" : "1 0\n0 1\n1 1\n");
        write_file("r.run", "1\na.results p.txt RAMDOM a.weights 3 3 2 9 0.5 a.dead\n");
        const Finished f = run_morvane({"r.run"}, "/dev/null", {{"MORVANE_SEED", "3"}, {"MORVANE_REPORT", "rep"}});
        ASSERT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(std::filesystem::exists("rep/run-1/labels.tsv"), is_labelled);
        EXPECT_EQ(read_file("rep/index.html").find("run-1/labels.tsv") != std::string::npos, is_labelled);
        EXPECT_TRUE(std::filesystem::exists("rep/run-1/patterns.tsv"));
    }
}

}  // namespace
