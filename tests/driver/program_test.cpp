// The built program as the operator starts it: headless screen, keys from a
// file (or none), in a scratch directory.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "driver_support.h"
#include "spawn_program.h"

namespace {

using namespace driver_test;
namespace fs = std::filesystem;

TEST(Program, UsageText) {
    ScratchDir dir;
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"-e20", "-t500"}}) {
        const Finished f = run_morvane(args);
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.err, USAGE);
        EXPECT_EQ(f.out, "");
    }
}

TEST(Program, RunFileThatCannotBeOpened) {
    ScratchDir dir;
    const Finished f = run_morvane({"-e20", "nosuch.run"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, std::string(MORVANE_BINARY) + ": Can't open file nosuch.run \n");
}

TEST(Program, RefusedOptionValue) {
    ScratchDir dir;
    write_file("runs.txt", "0\n");
    const Finished f = run_morvane({"-e0", "runs.txt"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "Option -e0: the report period cannot be 0\n");
}

TEST(Program, MalformedRunFile) {
    ScratchDir dir;
    write_file("runs.txt", "1\na.results RAMDOM/S RAMDOM a.weights 3 x 2 4 0.3 a.dead\n");
    const Finished f = run_morvane({"runs.txt"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "runs.txt: record 1, field 6 (nIterations): not an integer\n");
    EXPECT_EQ(files_here(), (std::vector<std::string>{"runs.txt"}));
}

TEST(Program, CtrlQFromTheKeyboardStopsWithoutWriting) {
    ScratchDir dir;
    write_file("runs.txt", "2\na.results RAMDOM/S RAMDOM a.weights 3 5 2 4 0.3 a.dead\n"
                           "b.results RAMDOM/S RAMDOM b.weights 3 5 2 4 0.3 b.dead\n");
    write_file("keys", "\x11");
    const Finished f = run_morvane({"runs.txt"}, "keys");
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.err, " Programa abortado\n No se han almacenado los valores en los ficheros\n ");
    EXPECT_EQ(files_here(), (std::vector<std::string>{"keys", "runs.txt"}));
}

// The bundled examples, copied without any output of an earlier run.
void copy_examples() {
    for (const auto& e : fs::directory_iterator(fs::path(MORVANE_SOURCE_DIR) / "examples")) {
        const std::string ext = e.path().extension().string();
        if (ext == ".run" || ext == ".patterns" || ext == ".init") fs::copy_file(e.path(), e.path().filename());
    }
}

std::map<std::string, std::string> outputs(const std::vector<std::string>& bases) {
    std::map<std::string, std::string> files;
    for (const auto& b : bases)
        for (const char* ext : {".weights", ".results", ".dead"}) files[b + ext] = read_file(b + ext);
    return files;
}

struct ExampleCase {
    const char* runFile;
    std::vector<std::string> outputs;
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
    EXPECT_EQ(lines_of(a.at(last + ".weights")).size(), size_t(c.nodes * c.inputs));
    EXPECT_EQ(lines_of(a.at(last + ".results")).size(), size_t(c.nodes * c.patterns));
    EXPECT_EQ(a.at(last + ".dead").size(), size_t(2 * c.nodes));

    const Finished second = run_morvane({c.runFile}, "/dev/null", c.env);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(outputs(c.outputs), a);
}

INSTANTIATE_TEST_SUITE_P(Program, ExampleTest,
                         ::testing::Values(ExampleCase{"square.run", {"square"}, {{"MORVANE_SEED", "7"}}, 25, 2, 100},
                                           ExampleCase{"sphere.run", {"sphere"}, {}, 16, 3, 60},
                                           ExampleCase{"chain.run", {"chain1", "chain2"}, {}, 36, 2, 200}));

TEST(Program, ChainedRunStartsFromTheFirstRunsWeights) {
    // The second run of chain.run with 0 iterations writes back what it read:
    // the first run's weights, scaled to unit length again.
    ScratchDir dir;
    copy_examples();
    write_file("chain.run", "2\nchain1.results RAMDOM/C grid.init chain1.weights 200 10 2 36 0.5 chain1.dead\n"
                            "chain2.results RAMDOM/C chain1.weights chain2.weights 200 0 2 36 0.1 chain2.dead\n");
    const Finished f = run_morvane({"chain.run"});
    ASSERT_EQ(f.status, 0) << f.err;
    const auto w1 = lines_of(read_file("chain1.weights"));
    const auto w2 = lines_of(read_file("chain2.weights"));
    ASSERT_EQ(w1.size(), 72u);
    ASSERT_EQ(w2.size(), 72u);
    for (size_t k = 0; k < w1.size(); k += 2) {
        const double x = std::stod(w1[k]), y = std::stod(w1[k + 1]);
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
    const auto expected = outputs({"sphere"});
    const Finished shown = run_morvane({"-e1", "-M1", "sphere.run"}, "/dev/null", {{"MORVANE_SNAPSHOTS", "pics"}});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(outputs({"sphere"}), expected);
    // 50 iterations: a panel after iterations 1 to 48 (none after the first
    // or the last), and the one at the end of the run.
    size_t pictures = 0;
    for (const auto& e : fs::directory_iterator("pics")) pictures += e.path().extension() == ".png";
    EXPECT_EQ(pictures, 49u);
}

}  // namespace
