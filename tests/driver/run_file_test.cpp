/*
 * Feeds run file text to the in-process harness and checks how far the program gets with it: the
 * fatal message, the status and the files left in the folder. Records are read and run one after
 * another, so an error in record 2 comes after run 1 has written its files, while an error in the
 * run count or in record 1 leaves the run file alone. A parameterized table holds the refused
 * texts. The tests after it cover what is accepted: the longest name, both ends of the count
 * range, free layout and a count of runs that is zero or negative.
 */
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "run_harness.h"

namespace {

using namespace driver_test;

// A valid record with eta0 at its default of 0.3; run to its end, it leaves a.dead, a.results and
// a.weights.
const std::string GOOD_A = record("a", "RAMDOM/S", "RAMDOM", 3, 1, 2, 4);
const std::vector<std::string> ONLY_RUN_FILE = {"runs.txt"};
// In alphabetical order, as the whole list is compared with files_here(), order included.
const std::vector<std::string> FIRST_RUN_WRITTEN = {"a.dead", "a.results", "a.weights", "runs.txt"};

// One refused text and what it must lead to. The text in `what` also becomes the test's name, so
// it must stay unique once its punctuation and blanks are replaced.
struct BadRunFile {
    const char* what;
    std::string text;
    std::string message;
    std::vector<std::string> files;  // the directory afterwards
};
// GoogleTest finds this by argument-dependent lookup and prints the short label in place of the
// raw bytes of the struct.
void PrintTo(const BadRunFile& c, std::ostream* os) { *os << c.what; }

class BadRunFileTest : public ::testing::TestWithParam<BadRunFile> {};

// The file list tells the two situations apart: just the run file when the error precedes run 1,
// or run 1's three files as well when record 2 is at fault.
TEST_P(BadRunFileTest, StopsBeforeTheRunTouchesAnyFile) {
    const BadRunFile& c = GetParam();
    ScratchDir dir;
    Harness h;
    const RunResult r = h.run(c.text);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.status, 1);
    // The message travels in the Fatal exception that the harness catches, so nothing may appear
    // on standard error as well.
    EXPECT_EQ(r.notices, "");
    EXPECT_EQ(files_here(), c.files);
    // Also holds where run 1 had completed: its blocks are gone before record 2 is refused.
    EXPECT_TRUE(h.released());
}

// One character over the limit of 65 that the messages name.
const std::string N66(66, 'n');

// Messages count records from 1 and fields from 1 to 10 within a record; the run count stands
// before them and has no field number. The cases with GOOD_A in front of a bad record announce 2
// runs, so the fault is met in record 2. For the ranges, 40000 is well above 32767 and -32769 is
// one below the lowest count.
INSTANTIATE_TEST_SUITE_P(
    RunFile, BadRunFileTest,
    ::testing::Values(
        BadRunFile{"empty", "", "runs.txt: number of runs: missing\n", ONLY_RUN_FILE},
        BadRunFile{"blank", " \n\t\n", "runs.txt: number of runs: missing\n", ONLY_RUN_FILE},
        BadRunFile{"word count", "two\n" + GOOD_A, "runs.txt: number of runs: not an integer\n", ONLY_RUN_FILE},
        BadRunFile{"real count", "1.0\n" + GOOD_A, "runs.txt: number of runs: not an integer\n", ONLY_RUN_FILE},
        BadRunFile{"sign for the count", "-\n" + GOOD_A, "runs.txt: number of runs: not an integer\n", ONLY_RUN_FILE},
        BadRunFile{"huge count", "40000\n" + GOOD_A, "runs.txt: number of runs: integer outside -32768..32767\n",
                   ONLY_RUN_FILE},
        BadRunFile{"fewer records than announced", "2\n" + GOOD_A, "runs.txt: record 2, field 1 (results): missing\n",
                   FIRST_RUN_WRITTEN},
        BadRunFile{"record cut short", "1\na.results RAMDOM/S RAMDOM a.weights 3 1\n",
                   "runs.txt: record 1, field 7 (nInputNodes): missing\n", ONLY_RUN_FILE},
        BadRunFile{"record without its dead-node file", "1\na.results RAMDOM/S RAMDOM a.weights 3 1 2 4 0.3",
                   "runs.txt: record 1, field 10 (dead file): missing\n", ONLY_RUN_FILE},
        BadRunFile{"word for a count", "2\n" + GOOD_A + "b.results RAMDOM/S RAMDOM b.weights 3 many 2 4 0.3 b.dead\n",
                   "runs.txt: record 2, field 6 (nIterations): not an integer\n", FIRST_RUN_WRITTEN},
        BadRunFile{"count with a tail", "1\na.results RAMDOM/S RAMDOM a.weights 12abc 1 2 4 0.3 a.dead\n",
                   "runs.txt: record 1, field 5 (nPatterns): not an integer\n", ONLY_RUN_FILE},
        BadRunFile{"sign without digits for a count", "1\na.results RAMDOM/S RAMDOM a.weights 3 + 2 4 0.3 a.dead\n",
                   "runs.txt: record 1, field 6 (nIterations): not an integer\n", ONLY_RUN_FILE},
        BadRunFile{"real for a count", "1\na.results RAMDOM/S RAMDOM a.weights 3 1 2 4.0 0.3 a.dead\n",
                   "runs.txt: record 1, field 8 (nOutputNodes): not an integer\n", ONLY_RUN_FILE},
        BadRunFile{"count too large", "1\na.results RAMDOM/S RAMDOM a.weights 3 1 2 40000 0.3 a.dead\n",
                   "runs.txt: record 1, field 8 (nOutputNodes): integer outside -32768..32767\n", ONLY_RUN_FILE},
        BadRunFile{"count too small", "1\na.results RAMDOM/S RAMDOM a.weights -32769 1 2 4 0.3 a.dead\n",
                   "runs.txt: record 1, field 5 (nPatterns): integer outside -32768..32767\n", ONLY_RUN_FILE},
        BadRunFile{"word for the rate", "2\n" + GOOD_A + "b.results RAMDOM/S RAMDOM b.weights 3 1 2 4 fast b.dead\n",
                   "runs.txt: record 2, field 9 (eta0): not a number\n", FIRST_RUN_WRITTEN},
        BadRunFile{"rate with a tail", "1\na.results RAMDOM/S RAMDOM a.weights 3 1 2 4 0.3x a.dead\n",
                   "runs.txt: record 1, field 9 (eta0): not a number\n", ONLY_RUN_FILE},
        BadRunFile{"66-character dead-node name", "1\na.results RAMDOM/S RAMDOM a.weights 3 1 2 4 0.3 " + N66 + "\n",
                   "runs.txt: record 1, field 10 (dead file): name longer than 65 characters\n", ONLY_RUN_FILE},
        BadRunFile{"66-character weights name",
                   "2\n" + GOOD_A + "b.results RAMDOM/S " + N66 + " b.weights 3 1 2 4 0.3 b.dead\n",
                   "runs.txt: record 2, field 3 (weights): name longer than 65 characters\n", FIRST_RUN_WRITTEN}),
    [](const ::testing::TestParamInfo<BadRunFile>& info) {
        // GoogleTest takes only letters, digits and underscores in a test name, so "count with a
        // tail" becomes count_with_a_tail. The cast keeps isalnum away from negative values, for
        // which it is undefined.
        std::string name;
        for (char ch : std::string(info.param.what)) name += std::isalnum((unsigned char)ch) ? ch : '_';
        return name;
    });

// The accepted side of the limit that the two 66-character cases exceed. The name is read back as
// a file, so it must also reach the file system uncut.
TEST(RunFile, NameOf65CharactersFits) {
    ScratchDir dir;
    const std::string dead(65, 'd');
    Harness h;
    const RunResult r = h.run("1\na.results RAMDOM/S RAMDOM a.weights 3 1 2 4 0.3 " + dead + "\n");
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.status, 0);
    // Side 2 and radius 2: every step updates all four nodes.
    EXPECT_EQ(read_file(dead), "0 0 0 0 ");
}

// Both ends of the 16-bit range are counts like any other. At eta0 0 no step
// is taken, so the iterations are only read and shown.
TEST(RunFile, CountsAtBothEndsOfTheRangeAreRead) {
    // The values are the largest and the smallest 16-bit integers. The negative one is no error
    // for nIterations: the run goes through and writes its three files.
    for (int nIterations : {32767, -32768}) {
        SCOPED_TRACE(nIterations);
        ScratchDir dir;
        Harness h;
        const RunResult r = h.run("1\n" + record("a", "RAMDOM/S", "RAMDOM", 3, nIterations, 2, 4, "0"));
        EXPECT_EQ(r.message, "");
        EXPECT_EQ(r.status, 0);
        // The record still holds the count as it was read, neither clamped nor set to zero.
        EXPECT_EQ(h.prog.rec.nIterations, nIterations);
        EXPECT_EQ(files_here(), FIRST_RUN_WRITTEN);
    }
}

// Blanks, tabs, carriage returns and line feeds all separate fields. Here a lone carriage return
// stands between two names, record b starts on the line where record a ends, and the text stops
// without a line end. Numbers may carry a plus sign, and a rate may be written 3e-1 or -.5.
TEST(RunFile, LayoutIsFreeAndTheRateMayHaveAnExponent) {
    ScratchDir dir;
    Harness h;
    const RunResult r = h.run(
        "  2\r\n a.results\tRAMDOM/S RAMDOM\ra.weights\n\n3 1\n2 4 3e-1 a.dead b.results RAMDOM/S "
        "RAMDOM b.weights +3 +0 2 +4 -.5 b.dead");
    EXPECT_EQ(r.message, "");
    ASSERT_EQ(r.status, 0);  // the calls below are there only after a whole run
    EXPECT_EQ(files_here(), (std::vector<std::string>{"a.dead", "a.results", "a.weights", "b.dead", "b.results",
                                                      "b.weights", "runs.txt"}));
    // The record variables are reused from run to run, so after the sequence they hold record b.
    EXPECT_EQ(h.prog.rec.eta0, -0.5f);
    EXPECT_EQ(h.prog.rec.nPatterns, 3);
    EXPECT_EQ(h.prog.rec.nIterations, 0);
    EXPECT_EQ(h.prog.rec.nOutputNodes, 4);
    // Run 1's rate can be seen just here, since record b has replaced it in `rec`. The first call
    // is the run's begin; 3e-1 shows as the nearest float with nine digits.
    EXPECT_EQ(h.monitor.calls[1], "dib 1 0 0.300000012");
}

// A count of zero or below is a valid file with nothing to do: the record after it is not run, and
// the program ends with status 0.
TEST(RunFile, NoRuns) {
    for (const char* count : {"0\n", "-3\n"}) {
        ScratchDir dir;
        Harness h;
        const RunResult r = h.run(std::string(count) + GOOD_A);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.message, "");
        EXPECT_EQ(r.notices, "");
        EXPECT_EQ(files_here(), ONLY_RUN_FILE);
        // The one reset belongs to the program's end; a run would have put a begin call before it.
        EXPECT_EQ(h.monitor.calls, (std::vector<std::string>{"reset"}));
        EXPECT_EQ(h.prog.fpRun, nullptr);  // closed at the program end
    }
}

}  // namespace
