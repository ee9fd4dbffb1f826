// The report over a run file that a later record stops: the page names the
// record and its message, and the program ends as it does without a report.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "driver_support.h"
#include "spawn_program.h"
#include "support/tab_cells.h"

namespace {

using namespace driver_test;

TEST(ReportSession, ALaterRecordThatStopsTheProgramIsNamedOnThePage) {
    ScratchDir dir;
    write_file("empty.txt", "");
    // Run 1 reads no pattern from its empty file; record 2's file is missing.
    write_file("r.run",
               "2\na.results empty.txt RAMDOM a.weights 20 3 2 9 0.5 a.dead\n"
               "c.results missing.txt a.weights c.weights 5 3 2 9 0.5 c.dead\n");
    const Finished plain = run_morvane({"r.run"}, "/dev/null", {{"MORVANE_SEED", "3"}});
    const Finished reported = run_morvane({"r.run"}, "/dev/null", {{"MORVANE_SEED", "3"}, {"MORVANE_REPORT", "rep"}});
    EXPECT_EQ(reported.status, plain.status);
    EXPECT_NE(plain.status, 0);
    EXPECT_EQ(reported.err, plain.err);
    EXPECT_EQ(reported.out, plain.out);
    const std::string page = read_file("rep/index.html");
    EXPECT_NE(page.find("stopped at record 2 of the run file, with the message: <q>can&#39;t open file "
                        "missing.txt</q>"),
              std::string::npos)
        << page.substr(0, 2000);
    EXPECT_NE(page.find("no patterns"), std::string::npos);
    // The table of runs keeps the one run reported.
    EXPECT_EQ(lines_of(read_file("rep/summary.tsv")).size(), 2u);
}

// A program stopped by its first record has no run to report: no page is
// written, into a folder that is there or one that is not, and nothing more
// is said than without the report.
TEST(ReportSession, AFirstRecordThatStopsTheProgramWritesNoPage) {
    for (const bool is_there : {false, true}) {
        SCOPED_TRACE(is_there ? "folder there" : "no folder");
        ScratchDir dir;
        if (is_there) std::filesystem::create_directory("rep");
        write_file("r.run", "1\nc.results missing.txt RAMDOM c.weights 5 3 2 9 0.5 c.dead\n");
        const Finished plain = run_morvane({"r.run"}, "/dev/null", {{"MORVANE_SEED", "3"}});
        const Finished reported =
            run_morvane({"r.run"}, "/dev/null", {{"MORVANE_SEED", "3"}, {"MORVANE_REPORT", "rep"}});
        EXPECT_NE(plain.status, 0);
        EXPECT_EQ(reported.status, plain.status);
        EXPECT_EQ(reported.err, plain.err);
        EXPECT_FALSE(exists("rep/index.html"));
        EXPECT_FALSE(exists("rep/summary.tsv"));
    }
}

// The page gives each option as the run had it, and summary.tsv the rate of
// the last step, which the curve's last row holds too, not the final eta0.
TEST(ReportSession, SettingsAndTheLastStepAsTheRunHadThem) {
    ScratchDir dir;
    write_file("r.run", "1\na.results RAMDOM/S RAMDOM a.weights 20 3 2 9 0.5 a.dead\n");
    const Finished f = run_morvane({"-n0.3", "-a0.7", "-t50", "r.run"}, "/dev/null",
                                   {{"MORVANE_SEED", "3"}, {"MORVANE_REPORT", "rep"}});
    ASSERT_EQ(f.status, 0) << f.err;
    const std::string page = read_file("rep/index.html");
    EXPECT_NE(page.find("<th>NeighborSize (-n)</th><td>0.3</td>"), std::string::npos);
    EXPECT_NE(page.find("<th>etaShrink0 (-a)</th><td>0.7</td>"), std::string::npos);
    EXPECT_NE(page.find("<th>T1, learning time interval at the start (-t)</th><td>50</td>"), std::string::npos);
    const std::vector<std::string> summary = lines_of(read_file("rep/summary.tsv"));
    const std::vector<std::string> curve = lines_of(read_file("rep/run-1/curve.tsv"));
    ASSERT_EQ(summary.size(), 2u);
    ASSERT_EQ(curve.size(), 4u);
    const std::vector<std::string> head = tab_cells(summary[0]), row = tab_cells(summary[1]);
    const std::vector<std::string> last = tab_cells(curve.back());
    ASSERT_EQ(head.size(), row.size());
    ASSERT_EQ(tab_cells(curve[0])[4], "eta");
    std::string eta_last, eta0_final;
    for (std::size_t k = 0; k < head.size(); ++k) {
        if (head[k] == "eta_last") eta_last = row[k];
        if (head[k] == "eta0_final") eta0_final = row[k];
    }
    EXPECT_EQ(eta_last, last[4]);
    EXPECT_NE(eta_last, eta0_final);
}

}  // namespace
