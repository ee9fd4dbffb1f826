// What the report says of a run from the run's own facts: the picture of
// the map in input space its patterns call for, and the patterns it read.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "driver_support.h"
#include "spawn_program.h"
#include "support/tab_cells.h"

namespace {

using namespace driver_test;

// Synthetic patterns hold their point in components 0 and 1 whatever the
// pattern length, so the map is drawn there; patterns read from a file of
// more than two inputs are projected on their principal plane.
TEST(ReportRunFacts, TheMapInInputSpaceAsThePatternsCallFor) {
    const struct {
        const char* patterns;
        bool is_projected;
    } cases[] = {{"RAMDOM/S", false}, {"p.txt", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patterns);
        ScratchDir dir;
        write_file("p.txt", "1 0 0.5\n0 1 0.25\n1 1 0\n2 1 1\n0.5 0 2\n0 0.5 1\n");
        write_file("r.run", std::string("1\na.results ") + c.patterns + " RAMDOM a.weights 6 3 3 9 0.5 a.dead\n");
        const Finished f = run_morvane({"r.run"}, "/dev/null", {{"MORVANE_SEED", "3"}, {"MORVANE_REPORT", "rep"}});
        ASSERT_EQ(f.status, 0) << f.err;
        const std::string page = read_file("rep/index.html");
        EXPECT_EQ(page.find("Map in input space (principal components)") != std::string::npos, c.is_projected);
        EXPECT_EQ(page.find("Each node at its weights (components 0 and 1)") != std::string::npos, !c.is_projected);
    }
}

// The iterations a run did, as its end left them: all of them, none when
// Esc cuts the first one short, none when the rate is never positive.
TEST(ReportRunFacts, TheIterationsDoneAsTheRunEnded) {
    const struct {
        const char* keys;
        const char* eta0;
        const char* done;
    } cases[] = {{"", "0.5", "3"}, {"\x1b", "0.5", "0"}, {"", "0", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("eta0 ") + c.eta0 + (*c.keys ? ", Esc" : ""));
        ScratchDir dir;
        write_file("keys", c.keys);
        write_file("r.run", std::string("1\na.results RAMDOM/S RAMDOM a.weights 20 3 2 9 ") + c.eta0 + " a.dead\n");
        const Finished f = run_morvane({"r.run"}, "keys", {{"MORVANE_SEED", "3"}, {"MORVANE_REPORT", "rep"}});
        ASSERT_EQ(f.status, 0) << f.err;
        const std::string page = read_file("rep/index.html");
        EXPECT_NE(page.find(std::string("<th>iterations done</th><td class=\"n\">") + c.done + " of 3</td>"),
                  std::string::npos);
        const std::vector<std::string> summary = lines_of(read_file("rep/summary.tsv"));
        ASSERT_EQ(summary.size(), 2u);
        const std::vector<std::string> head = tab_cells(summary[0]), row = tab_cells(summary[1]);
        ASSERT_EQ(head.size(), row.size());
        std::string done;
        for (std::size_t k = 0; k < head.size(); ++k)
            if (head[k] == "iterations_done") done = row[k];
        EXPECT_EQ(done, c.done);
    }
}

// A pattern file shorter than the record asks for: the report counts the
// patterns the run trained on.
TEST(ReportRunFacts, AShortPatternFileIsReportedWithThePatternsRead) {
    ScratchDir dir;
    write_file("p.txt", "1 0\n0 1\n1 1\n");
    write_file("r.run", "1\na.results p.txt RAMDOM a.weights 5 3 2 9 0.5 a.dead\n");
    const Finished f = run_morvane({"r.run"}, "/dev/null", {{"MORVANE_SEED", "3"}, {"MORVANE_REPORT", "rep"}});
    ASSERT_EQ(f.status, 0) << f.err;
    const std::vector<std::string> summary = lines_of(read_file("rep/summary.tsv"));
    ASSERT_EQ(summary.size(), 2u);
    const std::vector<std::string> head = tab_cells(summary[0]), row = tab_cells(summary[1]);
    ASSERT_EQ(head.size(), row.size());
    std::string patterns;
    for (std::size_t k = 0; k < head.size(); ++k)
        if (head[k] == "patterns") patterns = row[k];
    EXPECT_EQ(patterns, "3");
    EXPECT_EQ(lines_of(read_file("rep/run-1/patterns.tsv")).size(), 4u);
}

}  // namespace
