// A report file that cannot be created: the one notice names it, the report
// writes nothing after it (not the later runs' folders, not the page over
// the runs), and the runs and their own files go on as without a report.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "driver_support.h"
#include "spawn_program.h"

namespace {

using namespace driver_test;

TEST(ReportBlockedFile, TheNoticeNamesTheFileAndTheReportStopsThere) {
    // In the order the report writes them; labels.tsv comes only for labels.
    const char* const order[] = {"run-1/curve.tsv",  "run-1/nodes.tsv", "run-1/patterns.tsv",
                                 "run-1/labels.tsv", "summary.tsv",     "index.html"};
    const std::string run =
        "2\na.results p.csv RAMDOM a.weights 4 3 2 9 0.5 a.dead\n"
        "b.results p.csv a.weights b.weights 4 2 2 9 0.5 b.dead\n";
    ScratchDir plain_dir;
    write_file("p.csv", "x,y,class\n1,0,a\n0,1,b\n1,1,a\n0.5,0,b\n");
    write_file("r.run", run);
    const Finished plain = run_morvane({"r.run"}, "/dev/null", {{"MORVANE_SEED", "3"}});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string plain_weights = read_file("b.weights");
    for (std::size_t k = 0; k < std::size(order); ++k) {
        SCOPED_TRACE(order[k]);
        ScratchDir dir;
        write_file("p.csv", "x,y,class\n1,0,a\n0,1,b\n1,1,a\n0.5,0,b\n");
        write_file("r.run", run);
        // A folder where the file goes.
        std::filesystem::create_directories(std::string("rep/") + order[k]);
        const Finished f = run_morvane({"r.run"}, "/dev/null", {{"MORVANE_SEED", "3"}, {"MORVANE_REPORT", "rep"}});
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.out, plain.out);
        EXPECT_EQ(f.err, std::string("MORVANE_REPORT: can't create file rep/") + order[k] +
                             ": Is a directory; the report stops here\n");
        EXPECT_EQ(read_file("b.weights"), plain_weights);
        // The table and the page over the runs take their names together.
        const std::size_t written = std::string(order[k]) == "index.html" ? k - 1 : k;
        for (std::size_t before = 0; before < k; ++before)
            EXPECT_EQ(std::filesystem::is_regular_file(std::string("rep/") + order[before]), before < written)
                << order[before];
        for (std::size_t after = k + 1; after < std::size(order); ++after)
            EXPECT_FALSE(exists(std::string("rep/") + order[after])) << order[after];
        EXPECT_FALSE(exists("rep/run-2"));
    }
}

}  // namespace
