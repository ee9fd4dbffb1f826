// The built program as the operator starts it: headless screen, keys from a
// file (or none), in a scratch directory.

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "driver_support.h"
#include "spawn_program.h"

namespace {

using namespace driver_test;
namespace fs = std::filesystem;

// Options alone are not enough: -e20 and -t500 without a run file name end like an empty command
// line, with status 1, the usage text on the error stream and nothing on standard output.
TEST(Program, UsageText) {
    ScratchDir dir;
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"-e20", "-t500"}}) {
        const Finished f = run_morvane(args);
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.err, USAGE);
        EXPECT_EQ(f.out, "");
    }
}

// The start of the program: the screen, the environment, the command line
// and the run file, each as the operator meets it. A start that fails writes
// nothing, and the output an earlier start left is untouched.
struct StartCase {
    // Becomes the test's name once its spaces are turned into underscores, so two cases must still
    // differ after that change.
    const char* what;
    std::map<std::string, std::string> env;
    std::string out;  // exact; a "*" in it stands for any text
    std::string err;  // exact; "@" stands for the program's path
    // Also picks which set of files the test expects afterwards: 0 means the run wrote its three
    // outputs, anything else means nothing was written.
    int status = 0;
    std::vector<std::string> args = {"runs.txt"};
    // The numbers fit the two input files the test writes: 4 patterns of 2 inputs in pa.txt, and 4
    // nodes of 2 weights each, 8 numbers, in wa.txt. The 3 is the iteration count.
    std::string runFile = "1\na.results pa.txt wa.txt a.weights 4 3 2 4 0.3 a.dead\n";
};
// GoogleTest finds this overload through the argument's namespace and shows the case by its
// description instead of dumping the bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

// The first star is the wildcard; a later one would be compared as an ordinary character. Without
// a star the two strings must be equal.
bool matches(const std::string& text, const std::string& pattern) {
    const size_t star = pattern.find('*');
    if (star == std::string::npos) return text == pattern;
    const std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
    // The length test comes first for two reasons. It keeps head and tail from sharing characters,
    // as "aba" would otherwise match "ab*ba" (2 + 2 is more than 3), and it keeps the subtraction
    // for the tail's position from wrapping below zero.
    return text.size() >= head.size() + tail.size() && text.compare(0, head.size(), head) == 0 &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class StartTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartTest, StartsOrStopsWithItsMessage) {
    const StartCase& c = GetParam();
    ScratchDir dir;
    const std::string patterns = "1 0\n0 1\n1 1\n2 1\n", weights = "1 0 0 1 1 1 1 2\n";
    const std::string earlier = "written by an earlier program start\n";
    write_file("pa.txt", patterns);
    write_file("wa.txt", weights);
    write_file("runs.txt", c.runFile);
    // This is the output name in the default run file, so its content afterwards tells whether the
    // program got as far as writing.
    write_file("a.weights", earlier);

    const Finished f = launch(Launch{c.args, "/dev/null", c.env});

    EXPECT_TRUE(matches(f.out, c.out)) << f.out;
    std::string want = c.err;
    // The first "@" is replaced, and only if there is one: replace() throws when given npos as its
    // position.
    if (const size_t at = want.find('@'); at != std::string::npos) want.replace(at, 1, MORVANE_BINARY);
    EXPECT_EQ(f.err, want);
    EXPECT_EQ(f.status, c.status);
    // The three input files must come through unchanged whether the start succeeds or fails.
    EXPECT_EQ(read_file("pa.txt"), patterns);
    EXPECT_EQ(read_file("wa.txt"), weights);
    EXPECT_EQ(read_file("runs.txt"), c.runFile);
    if (c.status == 0) {
        EXPECT_EQ(files_here(),
                  (std::vector<std::string>{"a.dead", "a.results", "a.weights", "pa.txt", "runs.txt", "wa.txt"}));
        EXPECT_NE(read_file("a.weights"), earlier);
    } else {
        // The exact list also shows that a refused start leaves no snapshot folder and no partly
        // written output behind.
        EXPECT_EQ(files_here(), (std::vector<std::string>{"a.weights", "pa.txt", "runs.txt", "wa.txt"}));
        EXPECT_EQ(read_file("a.weights"), earlier);
    }
}

// No desktop to open a window on, whatever the machine running the tests has.
std::map<std::string, std::string> no_desktop(std::map<std::string, std::string> env) {
    // insert() keeps a key that is already present, so a case that sets one of these names itself
    // keeps its own value. The map is taken by value, and the caller's copy stays as it was.
    env.insert({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
    return env;
}

// Follows a graphics error on standard output. Those cases get their input from /dev/null, so the
// program has to end after the prompt without a key being pressed.
const char* const HALT = "\nPress any key to halt:";

// A variable set to an empty string starts the program normally, as if it were not set. The case
// with both a bad seed and no arguments expects the seed's message rather than the usage text,
// which fixes the order: environment first, command line second. In the malformed run file the "x"
// stands sixth in its record, hence "field 6".
INSTANTIATE_TEST_SUITE_P(
    Program, StartTest,
    testing::Values(
        StartCase{"headless", {}, "", ""},
        StartCase{"empty display name without a desktop", no_desktop({{"MORVANE_DISPLAY", ""}}), "", ""},
        StartCase{
            "unknown display name",
            {{"MORVANE_DISPLAY", "tty"}},
            std::string("GRAPHICS ERROR: unknown display \"tty\" in MORVANE_DISPLAY (use headless or window)") + HALT,
            "",
            1},
        StartCase{"window without a desktop", no_desktop({{"MORVANE_DISPLAY", "window"}}),
                  std::string("GRAPHICS ERROR: *") + HALT, "", 1},
        StartCase{"empty seed", {{"MORVANE_SEED", ""}}, "", ""},
        StartCase{"seed that is not a number",
                  {{"MORVANE_SEED", "abc"}},
                  "",
                  "MORVANE_SEED=abc: not a whole number from 0 to 65535\n",
                  1},
        StartCase{"seed out of range",
                  {{"MORVANE_SEED", "65536"}},
                  "",
                  "MORVANE_SEED=65536: not a whole number from 0 to 65535\n",
                  1},
        StartCase{"empty thread count", {{"MORVANE_THREADS", ""}}, "", ""},
        StartCase{
            "no threads", {{"MORVANE_THREADS", "0"}}, "", "MORVANE_THREADS=0: not a whole number from 1 to 1024\n", 1},
        StartCase{"empty kernel", {{"MORVANE_KERNEL", ""}}, "", ""},
        StartCase{"unknown kernel",
                  {{"MORVANE_KERNEL", "sse9"}},
                  "",
                  "MORVANE_KERNEL=sse9: not one of reference, portable, avx2, avx512\n",
                  1},
        StartCase{"empty snapshot folder", {{"MORVANE_SNAPSHOTS", ""}}, "", ""},
        StartCase{"snapshot folder that is a file",
                  {{"MORVANE_SNAPSHOTS", "pa.txt"}},
                  "",
                  "MORVANE_SNAPSHOTS=pa.txt: not a folder\n",
                  1},
        StartCase{"snapshot folder in a missing folder",
                  {{"MORVANE_SNAPSHOTS", "no/pics"}},
                  "",
                  "MORVANE_SNAPSHOTS=no/pics: no folder no to make it in\n",
                  1},
        StartCase{"bad value with a bad command line",
                  {{"MORVANE_SEED", "x"}},
                  "",
                  "MORVANE_SEED=x: not a whole number from 0 to 65535\n",
                  1,
                  {}},
        StartCase{
            "run file that cannot be opened", {}, "", "@: Can't open file nosuch.run \n", 1, {"-e20", "nosuch.run"}},
        StartCase{
            "refused option value", {}, "", "Option -e0: the report period cannot be 0\n", 1, {"-e0", "runs.txt"}},
        StartCase{"malformed run file",
                  {},
                  "",
                  "runs.txt: record 1, field 6 (nIterations): not an integer\n",
                  1,
                  {"runs.txt"},
                  "1\na.results RAMDOM/S RAMDOM a.weights 3 x 2 4 0.3 a.dead\n"}),
    [](const testing::TestParamInfo<StartCase>& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores here: "no threads" becomes
        // "no_threads". The cast is needed because isalnum() is undefined for a negative char.
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(Program, CtrlQFromTheKeyboardStopsWithoutWriting) {
    ScratchDir dir;
    write_file("runs.txt",
               "2\na.results RAMDOM/S RAMDOM a.weights 3 5 2 4 0.3 a.dead\n"
               "b.results RAMDOM/S RAMDOM b.weights 3 5 2 4 0.3 b.dead\n");
    // 0x11 is the byte Ctrl-Q sends: Q is the 17th letter.
    write_file("keys", "\x11");
    const Finished f = run_morvane({"runs.txt"}, "keys");
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.err, " Programa abortado\n No se han almacenado los valores en los ficheros\n ");
    // No file of the second run either, so the key ends the whole program and not just the run in
    // progress. It still counts as a normal end, with status 0.
    EXPECT_EQ(files_here(), (std::vector<std::string>{"keys", "runs.txt"}));
}

// The bundled examples, copied without any output of an earlier run.
void copy_examples() {
    // The copies go to the current directory, so a ScratchDir must exist before the call. A second
    // call in the same directory would throw, since copy_file does not overwrite.
    for (const auto& e : fs::directory_iterator(fs::path(MORVANE_SOURCE_DIR) / "examples")) {
        const std::string ext = e.path().extension().string();
        if (ext == ".run" || ext == ".patterns" || ext == ".init" || ext == ".csv")
            fs::copy_file(e.path(), e.path().filename());
    }
}

// Keyed by file name, so two runs can be compared whole with one ==.
std::map<std::string, std::string> outputs(const std::vector<std::string>& bases) {
    std::map<std::string, std::string> files;
    for (const auto& b : bases)
        for (const char* ext : {".weights", ".results", ".dead"}) files[b + ext] = read_file(b + ext);
    return files;
}

struct ExampleCase {
    const char* runFile;
    // In the order of the runs: the test takes the last entry as the one the three counts below
    // describe.
    std::vector<std::string> outputs;
    // A case without a seed must still repeat itself exactly, so its results may not hang on
    // weights seeded from the clock.
    std::map<std::string, std::string> env;
    int nodes, inputs, patterns;  // of the last run
};
void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.runFile; }

class ExampleTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleTest, SameOutputsOnEveryRun) {
    const ExampleCase& c = GetParam();
    ScratchDir dir;
    copy_examples();
    const Finished first = run_morvane({c.runFile}, "/dev/null", c.env);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    const auto a = outputs(c.outputs);
    const std::string last = c.outputs.back();
    // One line per weight, one line per pair of node and pattern, and two bytes per node in the
    // .dead file. For square.run that is 25 * 2 = 50 lines, 25 * 100 = 2500 lines and 50 bytes.
    EXPECT_EQ(lines_of(a.at(last + ".weights")).size(), size_t(c.nodes * c.inputs));
    EXPECT_EQ(lines_of(a.at(last + ".results")).size(), size_t(c.nodes * c.patterns));
    EXPECT_EQ(a.at(last + ".dead").size(), size_t(2 * c.nodes));

    // Runs in the same directory over the first run's outputs, which were read into memory
    // beforehand. Files left from an earlier run must not change the result.
    const Finished second = run_morvane({c.runFile}, "/dev/null", c.env);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(outputs(c.outputs), a);
}

INSTANTIATE_TEST_SUITE_P(Program, ExampleTest,
                         ::testing::Values(ExampleCase{"square.run", {"square"}, {{"MORVANE_SEED", "7"}}, 25, 2, 100},
                                           ExampleCase{"sphere.run", {"sphere"}, {}, 16, 3, 60},
                                           ExampleCase{"chain.run", {"chain1", "chain2"}, {}, 16, 3, 400},
                                           ExampleCase{"iris.run", {"iris"}, {{"MORVANE_SEED", "7"}}, 36, 4, 150}));

TEST(Program, ChainedRunStartsFromTheFirstRunsWeights) {
    // The second run of chain.run with 0 iterations writes back what it read:
    // the first run's weights, scaled to unit length again.
    ScratchDir dir;
    copy_examples();
    // Replaces the copied chain.run, so it has to come after copy_examples(), which also brings
    // the grid.init that the first run reads.
    write_file("chain.run",
               "2\nchain1.results RAMDOM/C grid.init chain1.weights 200 10 2 36 0.5 chain1.dead\n"
               "chain2.results RAMDOM/C chain1.weights chain2.weights 200 0 2 36 0.1 chain2.dead\n");
    const Finished f = run_morvane({"chain.run"});
    ASSERT_EQ(f.status, 0) << f.err;
    const auto w1 = lines_of(read_file("chain1.weights"));
    const auto w2 = lines_of(read_file("chain2.weights"));
    // 36 nodes of 2 components each. The loop below indexes both lists in pairs, so a wrong size
    // has to stop the test here.
    ASSERT_EQ(w1.size(), 72u);
    ASSERT_EQ(w2.size(), 72u);
    for (size_t k = 0; k < w1.size(); k += 2) {
        const double x = std::stod(w1[k]), y = std::stod(w1[k + 1]);
        // A node's weights (3, 4) have length 5 and must come back as (0.6, 0.8). The tolerance
        // leaves room for rounding in the text files and the arithmetic.
        const double len = std::sqrt(x * x + y * y);
        EXPECT_NEAR(std::stod(w2[k]), x / len, 2e-6) << "node " << k / 2;
        EXPECT_NEAR(std::stod(w2[k + 1]), y / len, 2e-6) << "node " << k / 2;
    }
}

TEST(Program, EveryReportAndPanelLeavesTheResultsAsTheyWere) {
    // With a report and a panel after every iteration the batch run passes
    // through every view of the screen (one picture per panel), and still
    // writes exactly what the run writes with the default cadence.
    ScratchDir dir;
    copy_examples();
    const Finished plain = run_morvane({"sphere.run"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Read before the next launch, which writes the same three files again.
    const auto expected = outputs({"sphere"});
    const Finished shown = run_morvane({"-e1", "-M1", "sphere.run"}, "/dev/null", {{"MORVANE_SNAPSHOTS", "pics"}});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(outputs({"sphere"}), expected);
    // 50 iterations: a panel after iterations 1 to 48 (none after the first
    // or the last), and the one at the end of the run.
    size_t pictures = 0;
    // Adds 1 for each .png. The program has to create the folder itself; the iterator throws if it
    // is missing.
    for (const auto& e : fs::directory_iterator("pics")) pictures += e.path().extension() == ".png";
    EXPECT_EQ(pictures, 49u);
}

}  // namespace
