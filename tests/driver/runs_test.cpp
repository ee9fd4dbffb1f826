/*
 * Runs whole run files in-process and compares what they leave behind: output files, notices, the
 * fatal message, the program's state and the ordered list of monitor calls. The first tests take
 * one run at a time, for the rounding of the output layer to a square, the counts that are refused
 * or accepted, and the exact contents of the files. The later ones chain runs and script keys by
 * step number, to show what a key ends or opens and which settings a run hands on to the next.
 * Expected call lists follow from patterns times iterations, so changing a record's counts shifts
 * the steps at which keys arrive.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "driver/run_setup.h"
#include "run_harness.h"

namespace {

using namespace driver_test;

// Both texts are compared whole, so their leading blanks, line ends and the trailing blank of the
// second count.
const char* const OUT_OF_MEMORY = " Sorry Not enough memory for nodes !\n";
const char* const ABORT_NOTICE = " Programa abortado\n No se han almacenado los valores en los ficheros\n ";

// Each node takes two bytes in this file, a digit and a blank: "0 0 0 0 " is 8 bytes, hence 4
// nodes.
size_t dead_entries(const std::string& name) { return read_file(name).size() / 2; }

// --- the square layer ------------------------------------------------------

struct SquareLayer {
    // The nodes asked for in the record, the notice expected on standard error (empty when the
    // number is a square already), and the nodes the run ends up with.
    int requested;
    std::string notice;
    int nodes;
};
void PrintTo(const SquareLayer& c, std::ostream* os) { *os << c.requested << " nodes"; }

class SquareLayerTest : public ::testing::TestWithParam<SquareLayer> {};

// The count after rounding must govern every output. For 10 requested nodes the layer is 3 by 3,
// so a.dead has 9 flags, a.results 3 patterns x 9 nodes = 27 lines and a.weights 2 inputs x 9
// nodes = 18 lines.
TEST_P(SquareLayerTest, NoticeAndNodeCount) {
    const SquareLayer& c = GetParam();
    ScratchDir dir;
    Harness h;
    const RunResult r = h.run("1\n" + record("a", "RAMDOM/S", "RAMDOM", 3, 1, 2, c.requested));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.notices, c.notice);
    EXPECT_EQ(h.prog.net.nOutputNodes, c.nodes);
    EXPECT_EQ(dead_entries("a.dead"), size_t(c.nodes));
    EXPECT_EQ(lines_of(read_file("a.results")).size(), size_t(3 * c.nodes));
    EXPECT_EQ(lines_of(read_file("a.weights")).size(), size_t(2 * c.nodes));
}

// The side is the square root rounded down: 24 gives 4 by 4, since 5 by 5 would need 25. The
// perfect squares 16 and 1 pass without a notice.
INSTANTIATE_TEST_SUITE_P(Runs, SquareLayerTest,
                         ::testing::Values(SquareLayer{10, "Se usara una capa de salida de 3 por 3\n", 9},
                                           SquareLayer{16, "", 16}, SquareLayer{1, "", 1},
                                           SquareLayer{2, "Se usara una capa de salida de 1 por 1\n", 1},
                                           SquareLayer{3, "Se usara una capa de salida de 1 por 1\n", 1},
                                           SquareLayer{24, "Se usara una capa de salida de 4 por 4\n", 16}));

// --- allocation limits -------------------------------------------------------

struct Limits {
    int nPatterns, nInputNodes, nOutputNodes;
};
void PrintTo(const Limits& c, std::ostream* os) {
    *os << c.nPatterns << " patterns, " << c.nInputNodes << " inputs, " << c.nOutputNodes << " nodes";
}

class RefusedCountsTest : public ::testing::TestWithParam<Limits> {};

// The counts are judged before either source is opened, and before the notice about the square
// layer, which must not appear for a layer that is refused.
TEST_P(RefusedCountsTest, OutOfMemoryBeforeAnyFileIsRead) {
    const Limits& c = GetParam();
    ScratchDir dir;
    Harness h;
    // Neither source exists: reaching them would give another message.
    const RunResult r =
        h.run("1\n" + record("a", "absent.patterns", "absent.weights", c.nPatterns, 1, c.nInputNodes, c.nOutputNodes));
    EXPECT_EQ(r.message, OUT_OF_MEMORY);
    EXPECT_EQ(r.status, 1);
    // Several of these node counts are no squares, yet no notice about the layer may come before
    // the refusal.
    EXPECT_EQ(r.notices, "");
    EXPECT_EQ(files_here(), (std::vector<std::string>{"runs.txt"}));
    EXPECT_TRUE(h.released());
}

// Each of the three counts is tried at 0, at a negative value and at 16384, one more than the
// largest that LargestCountsAreAccepted takes, while the other two stay valid.
INSTANTIATE_TEST_SUITE_P(Runs, RefusedCountsTest,
                         ::testing::Values(Limits{0, 2, 4}, Limits{2, 0, 4}, Limits{2, 2, 0}, Limits{16384, 2, 4},
                                           Limits{2, 16384, 4}, Limits{2, 2, 16384}, Limits{-1, 2, 4}, Limits{2, -1, 4},
                                           Limits{2, 2, -4}, Limits{2, 2, -32768}));

// The other side of the limit in RefusedCountsTest. One file of 16383 values serves all the cases:
// as 16383 patterns of one input, as one pattern of 16383 inputs spread over as many lines, or as
// a single value with the rest left unread.
TEST(Runs, LargestCountsAreAccepted) {
    ScratchDir dir;
    std::string ones;
    for (int k = 0; k < 16383; ++k) ones += "1\n";
    write_file("ones.txt", ones);
    struct Case {
        Limits l;
        std::string notice;
        int nodes;
    };
    // 16383 nodes are accepted but rounded down to 127 x 127 = 16129, because 128 x 128 = 16384 is
    // already one too many.
    for (const Case& c : {Case{{16383, 1, 1}, "", 1}, Case{{1, 16383, 1}, "", 1},
                          Case{{1, 1, 16383}, "Se usara una capa de salida de 127 por 127\n", 16129}}) {
        // The cases share one folder, so each run writes over the a.* files of the one before.
        Harness h;
        // eta0 0: no training step, only the storage and the files.
        const RunResult r =
            h.run("1\n" + record("a", "ones.txt", "RAMDOM", c.l.nPatterns, 1, c.l.nInputNodes, c.l.nOutputNodes, "0"));
        EXPECT_EQ(r.message, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.notices, c.notice);
        EXPECT_EQ(dead_entries("a.dead"), size_t(c.nodes));
        // Widened before multiplying, so the product does not depend on the range of int.
        EXPECT_EQ(lines_of(read_file("a.results")).size(), size_t(c.l.nPatterns) * size_t(c.nodes));
        EXPECT_TRUE(h.released());
    }
}

// --- the files of a run ----------------------------------------------------

// Nine nodes: node 0 at (1, 0), the rest at (0, 1); one pattern (1, 0).
void write_corner_case() {
    // One component per input, one line per node. Node 0 equals the pattern and must win; the
    // other eight are identical, so any change in them comes from the neighbourhood.
    std::string w = "1 0\n";
    for (int n = 1; n < 9; ++n) w += "0 1\n";
    write_file("corner.weights", w);
    write_file("corner.patterns", "1 0\n");
}

// Nodes are numbered row by row on the 3 x 3 map, so radius 1 around corner node 0 covers 0, 1, 3
// and 4. A flag is 0 for a node that was updated and 1 for one that never was, which gives 0 0 1 /
// 0 0 1 / 1 1 1.
TEST(Runs, DeadNodeFileHoldsOneFlagPerNode) {
    ScratchDir dir;
    write_corner_case();
    Harness h;
    h.prog.s.NeighborSize = 0.0f;  // radius 1: the corner winner updates nodes 0, 1, 3 and 4
    const RunResult r = h.run("1\n" + record("a", "corner.patterns", "corner.weights", 1, 1, 2, 9, "0.5"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file("a.dead"), "0 0 1 0 0 1 1 1 1 ");
    // Activations before the update; the neighbours moved half-way to the pattern.
    std::string results = "1.000000\n";
    for (int n = 1; n < 9; ++n) results += "0.000000\n";
    EXPECT_EQ(read_file("a.results"), results);
    // The file goes node by node with one component per line. Node 0 already equals the pattern
    // and stays; at rate 0.5 nodes 1, 3 and 4 go from (0, 1) to (0.5, 0.5); node 2 and nodes 5 to
    // 8 are untouched.
    std::string weights = "1.000000\n0.000000\n0.500000\n0.500000\n0.000000\n1.000000\n";
    weights += "0.500000\n0.500000\n0.500000\n0.500000\n";
    for (int n = 5; n < 9; ++n) weights += "0.000000\n1.000000\n";
    EXPECT_EQ(read_file("a.weights"), weights);
    EXPECT_TRUE(h.released());
}

// Three ways to take no step: no iterations, a rate of 0 and a negative rate. The files are still
// written, with every node flagged 1, activations of zero and the weights as they were read.
TEST(Runs, RunWithoutTrainingWritesTheInitialState) {
    for (const char* line : {"1 0 2 9 0.5", "1 1 2 9 0", "1 3 2 9 -1"}) {
        ScratchDir dir;
        write_corner_case();
        write_file("runs.txt", "");
        Harness h;
        const RunResult r =
            h.run(std::string("1\na.results corner.patterns corner.weights a.weights ") + line + " a.dead\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file("a.dead"), "1 1 1 1 1 1 1 1 1 ");
        std::string zeros, weights = "1.000000\n0.000000\n";
        for (int n = 0; n < 9; ++n) zeros += "0.000000\n";
        for (int n = 1; n < 9; ++n) weights += "0.000000\n1.000000\n";
        EXPECT_EQ(read_file("a.results"), zeros);
        EXPECT_EQ(read_file("a.weights"), weights);
        // A run that takes no step still makes its begin, one dib, one panel and its reset,
        // followed by the reset at the program's end.
        ASSERT_EQ(h.monitor.calls.size(), 5u) << line;
        // Character 2 of the line is the iteration count, which works because both leading counts
        // have one digit. The comparison stops after 8 characters, before the rate, which differs
        // between the cases.
        EXPECT_EQ(h.monitor.calls[1].substr(0, 8), std::string("dib ") + line[2] + " 0 ");
        EXPECT_EQ(h.monitor.calls[2], "panel 0");
    }
}

// The folder nodir does not exist, so the dead-node file cannot be opened. The error leaves the
// sequence as an exception, and the call list ends without the reset that a finished or aborted
// run shows.
TEST(Runs, DeadNodeFileThatCannotBeCreated) {
    ScratchDir dir;
    Harness h;
    const RunResult r = h.run("1\na.results RAMDOM/S RAMDOM a.weights 3 1 2 4 0.3 nodir/a.dead\n");
    EXPECT_EQ(r.message, "can't create file nodir/a.dead\n");
    EXPECT_EQ(r.status, 1);
    // Found before training: the run never trains, and neither of its other
    // files is written.
    EXPECT_EQ(h.monitor.calls, (std::vector<std::string>{"begin 0/1"}));
    EXPECT_EQ(files_here(), (std::vector<std::string>{"runs.txt"}));
    EXPECT_TRUE(h.released());
}

// The file holds three whole patterns and a lone 5, which is half a pattern and is not counted.
// The run goes on with 3 patterns, so a.results has 3 x 4 nodes = 12 lines.
TEST(Runs, ShortPatternFileLowersTheCount) {
    ScratchDir dir;
    write_file("short.patterns", "3 4\n1 0\n0 2\n5\n");
    Harness h;
    const RunResult r = h.run("1\n" + record("a", "short.patterns", "RAMDOM", 5, 2, 2, 4));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.notices, "3  de  5 patrones leidos \n");
    EXPECT_EQ(lines_of(read_file("a.results")).size(), 12u);
    // The lowered count belongs to the run alone; afterwards the record shows the 5 it asked for,
    // the number of rows that had to be freed.
    EXPECT_EQ(h.prog.rec.nPatterns, 5);  // all five rows were given back
    EXPECT_TRUE(h.released());
}

// --- several runs ------------------------------------------------------------

TEST(Runs, CtrlQInTheSecondOfThreeRuns) {
    ScratchDir dir;
    // Keys are scheduled by step, counted across runs: 2 patterns x 2 iterations make steps 1 to 4
    // run a, so step 6 is the second of run b.
    StepKeys keys({{6, key::ctrl_q}});  // each run takes 4 steps: the second step of run 2
    Harness h(&keys);
    const RunResult r =
        h.run("3\n" + record("a", "RAMDOM/S", "RAMDOM", 2, 2, 2, 4) + record("b", "RAMDOM/S", "RAMDOM", 2, 2, 2, 4) +
              record("c", "RAMDOM/S", "RAMDOM", 2, 2, 2, 4));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.notices, ABORT_NOTICE);
    // The aborted run b stores nothing and run c never begins, but what run a had written stays.
    EXPECT_EQ(files_here(), (std::vector<std::string>{"a.dead", "a.results", "a.weights", "runs.txt"}));
    // Run b is stopped before its iteration 0 is complete, so no dib call stands between its begin
    // and the reset.
    EXPECT_EQ(h.monitor.calls, (std::vector<std::string>{"begin 0/3", "dib 2 0 0.300000012", "dib 2 2 0.300000012",
                                                         "panel 2", "reset", "begin 1/3", "reset"}));
    EXPECT_TRUE(h.prog.aborted);
    EXPECT_EQ(h.prog.fpRun, nullptr);
    EXPECT_TRUE(h.released());
}

// Unlike Ctrl-Q, Esc keeps the run's results: run a writes its three files and makes its closing
// calls with iteration 1, where it stopped, in place of 2. Run b then trains in full. Each run
// ends with a reset, and the program's end adds another.
TEST(Runs, EscEndsOnlyTheCurrentRun) {
    ScratchDir dir;
    StepKeys keys({{3, key::esc}});  // iteration 1, pattern 0 of the first run
    Harness h(&keys);
    const RunResult r =
        h.run("2\n" + record("a", "RAMDOM/S", "RAMDOM", 2, 2, 2, 4) + record("b", "RAMDOM/S", "RAMDOM", 2, 2, 2, 4));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.notices, "");
    EXPECT_EQ(files_here(), (std::vector<std::string>{"a.dead", "a.results", "a.weights", "b.dead", "b.results",
                                                      "b.weights", "runs.txt"}));
    EXPECT_EQ(h.monitor.calls, (std::vector<std::string>{"begin 0/2", "dib 2 0 0.300000012", "dib 2 1 0.300000012",
                                                         "panel 1", "reset", "begin 1/2", "dib 2 0 0.300000012",
                                                         "dib 2 2 0.300000012", "panel 2", "reset", "reset"}));
    EXPECT_FALSE(h.prog.aborted);
}

// The request made by 'e' at step 1 is not yet served when Esc ends run a at step 2, inside
// iteration 0; panel 0 there is the run's closing call. The request outlives the run, and run b
// answers it after its own iteration 0 with an extra dib and panel.
TEST(Runs, PendingEOpensThePanelInTheNextRun) {
    ScratchDir dir;
    StepKeys keys({{1, 'e'}, {2, key::esc}});
    Harness h(&keys);
    const RunResult r =
        h.run("2\n" + record("a", "RAMDOM/S", "RAMDOM", 3, 1, 2, 4) + record("b", "RAMDOM/S", "RAMDOM", 3, 2, 2, 4));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(h.monitor.calls,
              (std::vector<std::string>{"begin 0/2", "dib 1 0 0.300000012", "panel 0", "reset", "begin 1/2",
                                        "dib 2 0 0.300000012", "dib 2 0 0.300000012", "panel 0", "dib 2 2 0.300000012",
                                        "panel 2", "reset", "reset"}));
    // Serving the request clears it, so it does not open the panel again.
    EXPECT_EQ(h.prog.s.MonitorNet, 0);
}

// Step 3 is the first pattern of iteration 1, the last iteration. The request is served when that
// iteration ends, as panel 1, and the closing calls follow as panel 2; neither replaces the other.
// The capital letter works like the small one used above.
TEST(Runs, EInTheLastIterationOpensThePanelTwice) {
    ScratchDir dir;
    StepKeys keys({{3, 'E'}});
    Harness h(&keys);
    const RunResult r = h.run("1\n" + record("a", "RAMDOM/S", "RAMDOM", 2, 2, 2, 4));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(h.monitor.calls,
              (std::vector<std::string>{"begin 0/1", "dib 2 0 0.300000012", "dib 2 1 0.300000012", "panel 1",
                                        "dib 2 2 0.300000012", "panel 2", "reset", "reset"}));
}

// With no period given, the first run sets M to its own 2 iterations. Run b keeps that value
// despite its 8 iterations, so it reports at 2, 4 and 6 besides its closing calls at 8; a period
// taken afresh would leave only the closing ones.
TEST(Runs, FirstRunFixesTheMapReportPeriod) {
    ScratchDir dir;
    Harness h;
    const RunResult r =
        h.run("2\n" + record("a", "RAMDOM/S", "RAMDOM", 1, 2, 2, 4) + record("b", "RAMDOM/S", "RAMDOM", 1, 8, 2, 4));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(h.prog.net.M, 2);
    std::vector<std::string> expected = {"begin 0/2", "dib 2 0 0.300000012", "dib 2 2 0.300000012", "panel 2",
                                         "reset",     "begin 1/2",           "dib 8 0 0.300000012"};
    for (int q : {2, 4, 6}) {
        expected.push_back("dib 8 " + std::to_string(q) + " 0.300000012");
        expected.push_back("panel " + std::to_string(q));
    }
    for (const char* e : {"dib 8 8 0.300000012", "panel 8", "reset", "reset"}) expected.push_back(e);
    EXPECT_EQ(h.monitor.calls, expected);
}

TEST(Runs, MapReportPeriodFromTheCommandLineOrALaterRun) {
    ScratchDir dir;
    {
        // A period that is set before the first run is kept, although that run has 8 iterations.
        Harness h;
        h.prog.net.M = 3;
        h.run("1\n" + record("a", "RAMDOM/S", "RAMDOM", 1, 8, 2, 4));
        EXPECT_EQ(h.prog.net.M, 3);
    }
    {
        // A first run of 0 iterations leaves the period open for the next run.
        Harness h;
        h.run("2\n" + record("a", "RAMDOM/S", "RAMDOM", 1, 0, 2, 4) + record("b", "RAMDOM/S", "RAMDOM", 1, 3, 2, 4));
        EXPECT_EQ(h.prog.net.M, 3);
    }
}

// T1 is program state, not part of a record, and grows when an interval ends. Run a ends one
// interval at iteration 1000, which leaves T1 at 5000 for run b; run b ends its interval at 5000,
// which leaves 25000.
TEST(Runs, IntervalLengthCarriesOverToTheNextRun) {
    ScratchDir dir;
    Harness h;
    h.prog.s.T2 = 1000;
    // A period longer than either run keeps periodic panels out of the expected calls, so the only
    // panel in each run is the closing one.
    h.prog.net.M = 30000;
    const RunResult r = h.run("2\n" + record("a", "RAMDOM/S", "RAMDOM", 1, 1000, 2, 4) +
                              record("b", "RAMDOM/S", "RAMDOM", 1, 5000, 2, 4, "0.5"));
    EXPECT_EQ(r.status, 0);
    // The second run starts with T1 5000: its rate stays 0.5 for 5000 steps.
    ASSERT_GT(h.monitor.calls.size(), 5u);
    EXPECT_EQ(h.monitor.calls[2], "dib 1000 1000 0.0600000024");  // the first run's one interval end
    // Skips the five calls of run a: begin, dib at 0, dib at 1000, panel and reset.
    std::vector<std::string> second(h.monitor.calls.begin() + 5, h.monitor.calls.end());
    std::vector<std::string> expected = {"begin 1/2"};
    // Iterations 0 to 4000 all show the unchanged rate of 0.5; it falls to a fifth, 0.1, only with
    // the call at 5000.
    for (int q = 0; q < 5000; q += 1000) expected.push_back("dib 5000 " + std::to_string(q) + " 0.5");
    for (const char* e : {"dib 5000 5000 0.100000001", "panel 5000", "reset", "reset"}) expected.push_back(e);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(h.prog.s.T1, 25000);
}

// The result is Side times NeighborSize, cut towards zero and held within 16 bits, with NaN giving
// 0. Limiting must come before the conversion, as turning an out-of-range float into an integer is
// undefined. The case 10 x 0.7f pins the precision: 0.7f is slightly below 0.7, so the exact
// product is about 6.9999999 and gives 6, while a product rounded to float would be 7.
TEST(Runs, InitialNeighborhood) {
    struct Case {
        int16_t Side;
        float NeighborSize;
        int16_t expected;
    };
    for (const Case& c : {Case{10, 0.5f, 5}, Case{9, 0.5f, 4}, Case{10, 0.7f, 6}, Case{10, 0.29f, 2},
                          Case{10, 0.09f, 0}, Case{0, 0.5f, 0}, Case{10, -0.5f, -5}, Case{127, 1e9f, 32767},
                          Case{127, -1e9f, -32768}, Case{10, NAN, 0}, Case{10, INFINITY, 32767}}) {
        EXPECT_EQ(initial_neighborhood(c.Side, c.NeighborSize), c.expected) << c.Side << " x " << c.NeighborSize;
    }
}

TEST(Runs, NeighborhoodComesFromTheSquaredSide) {
    // 10 requested nodes give Side 3; 3 x 0.5 truncates to 1, so the radius is 2
    // and every step covers the whole 3 x 3 map.
    ScratchDir dir;
    Harness h;
    const RunResult r = h.run("1\n" + record("a", "RAMDOM/S", "RAMDOM", 1, 1, 2, 10));
    EXPECT_EQ(r.status, 0);
    // The stored setting is the truncated product itself; the radius in use is one larger.
    EXPECT_EQ(h.prog.s.Neighborhood0, 1);
    EXPECT_EQ(read_file("a.dead"), "0 0 0 0 0 0 0 0 0 ");
}

}  // namespace
