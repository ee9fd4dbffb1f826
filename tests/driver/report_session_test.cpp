// The report over a run file that a later record stops: the page names the
// record and its message, and the program ends as it does without a report.
#include <gtest/gtest.h>
#include <string>

#include "driver_support.h"
#include "spawn_program.h"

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

}  // namespace
