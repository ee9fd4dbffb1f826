/*
 * Checks how a command line turns into settings, an opened run file or a fatal stop. Two tables of
 * argument lists drive walk_arguments directly: accepted lists are compared by returned name and
 * stored values, refused lists by the message and status of the Fatal they throw. The remaining
 * tests call help and command_line, where a list without a run file ends in the usage text and a
 * named file is opened into the Program. Because Fatal arrives as an exception, a stop can be
 * inspected without ending the test process.
 */
#include "driver/options.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "driver_support.h"
#include "platform/fatal.h"

namespace {

using driver_test::ScratchDir;
using driver_test::write_file;

// argv as the program gets it: argument 0, then the given arguments.
struct Argv {
    // Owns the characters that ptrs points into, so it must not change once ptrs is filled. A
    // copied Argv would still point into the strings of the one it was copied from.
    std::vector<std::string> text;
    std::vector<char*> ptrs;
    explicit Argv(std::vector<std::string> args) : text(std::move(args)) {
        // Inserted before any pointer is taken, since the insertion moves the strings.
        text.insert(text.begin(), "morvane");
        for (auto& t : text) ptrs.push_back(t.data());
        // Ends the array as C requires, argv[argc] being null. argc() counts text, so the
        // terminator is not included.
        ptrs.push_back(nullptr);
    }
    int argc() const { return int(text.size()); }
    char** argv() { return ptrs.data(); }
};

// Arguments and the state expected after them. The cases fill the fields by position, so
// reordering fields here changes the meaning of each row. The options set them as -e for T2, -t
// for T1, -T for T1f, -n for NeighborSize, -a for etaShrink0 and -M for M.
struct WalkCase {
    std::vector<std::string> args;
    const char* runFile;  // nullptr: no run file named
    int16_t T2, T1, T1f;
    float NeighborSize, etaShrink0;
    int16_t M;
};

std::string joined(const std::vector<std::string>& a) {
    std::string s;
    for (const auto& x : a) s += (s.empty() ? "" : " ") + x;
    return s;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WalkCase. A failing case then shows as its command line, such as [-e20 -e30 runs].
void PrintTo(const WalkCase& c, std::ostream* os) { *os << "[" << joined(c.args) << "]"; }

class WalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTest, SettingsAndRunFileName) {
    const WalkCase& c = GetParam();
    Settings s;
    // Handed over apart from the Settings. Starting at 0, it shows both an untouched M and a reset
    // one: -M-3 followed by -M0 must end at 0, not -3.
    int16_t M = 0;
    Argv a(c.args);
    const char* name = walk_arguments(s, M, a.argc(), a.argv());
    // A null name is a normal result of the walk, not a failure: -e20 -t500 alone still has to
    // store T2 20 and T1 500.
    if (c.runFile) {
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.runFile);
    } else {
        EXPECT_EQ(name, nullptr);
    }
    EXPECT_EQ(s.T2, c.T2);
    EXPECT_EQ(s.T1, c.T1);
    EXPECT_EQ(s.T1f, c.T1f);
    // Exact comparison, so the expected value needs the same rounding as the parsed one; -n0.7 is
    // therefore expected as float(0.7).
    EXPECT_EQ(s.NeighborSize, c.NeighborSize);
    EXPECT_EQ(s.etaShrink0, c.etaShrink0);
    EXPECT_EQ(M, c.M);
    // The options leave the schedule values alone.
    EXPECT_EQ(s.eta0, 0.3f);
    EXPECT_EQ(s.Neighborhood0, 0);
    EXPECT_EQ(s.MonitorNet, 0);
}

// Defaults: T2 100, T1 1000, T1f 5, NeighborSize 0.5, etaShrink0 0.2, M 0.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, WalkTest,
    ::testing::Values(
        WalkCase{{"runs"}, "runs", 100, 1000, 5, 0.5f, 0.2f, 0},
        // The value belongs in the same argument; "50" is the run file.
        WalkCase{{"-e", "50", "runs"}, "50", 100, 1000, 5, 0.5f, 0.2f, 0},
        // Nothing after the run file name is looked at.
        WalkCase{{"runs", "-e20"}, "runs", 100, 1000, 5, 0.5f, 0.2f, 0},
        WalkCase{{"runs", "-t0", "-e0"}, "runs", 100, 1000, 5, 0.5f, 0.2f, 0},
        WalkCase{{"-x5", "runs"}, "runs", 100, 1000, 5, 0.5f, 0.2f, 0},
        WalkCase{{"-", "runs"}, "runs", 100, 1000, 5, 0.5f, 0.2f, 0},
        // Letters are case-sensitive: m, E, A and N are no options.
        WalkCase{{"-m10", "-E5", "-A1", "-N1", "runs"}, "runs", 100, 1000, 5, 0.5f, 0.2f, 0},
        WalkCase{{"-e20", "-e30", "runs"}, "runs", 30, 1000, 5, 0.5f, 0.2f, 0},
        WalkCase{{"-ex", "runs"}, "runs", 100, 1000, 5, 0.5f, 0.2f, 0},
        WalkCase{{"-e7abc", "runs"}, "runs", 7, 1000, 5, 0.5f, 0.2f, 0},
        WalkCase{{"-e20", "-ex", "runs"}, "runs", 20, 1000, 5, 0.5f, 0.2f, 0},
        WalkCase{{"-e 5", "runs"}, "runs", 5, 1000, 5, 0.5f, 0.2f, 0},
        WalkCase{{"-n.25", "-a5e-1", "runs"}, "runs", 100, 1000, 5, 0.25f, 0.5f, 0},
        WalkCase{{"-n0.7", "-a", "runs"}, "runs", 100, 1000, 5, float(0.7), 0.2f, 0},
        WalkCase{{"-nx", "-a-1.5", "runs"}, "runs", 100, 1000, 5, 0.5f, -1.5f, 0},
        WalkCase{{"-e-5", "runs"}, "runs", -5, 1000, 5, 0.5f, 0.2f, 0},
        WalkCase{{"-t500", "-T3", "-M7", "runs"}, "runs", 100, 500, 3, 0.5f, 0.2f, 7},
        WalkCase{{"-M-3", "-M0", "runs"}, "runs", 100, 1000, 5, 0.5f, 0.2f, 0},
        WalkCase{{"-M-3", "-tq", "-T", "runs"}, "runs", 100, 1000, 5, 0.5f, 0.2f, -3},
        // The limits of the 16-bit range are accepted.
        WalkCase{
            {"-e-32768", "-t32767", "-T32767", "-M32767", "runs"}, "runs", -32768, 32767, 32767, 0.5f, 0.2f, 32767},
        WalkCase{{"-e20", "-t500"}, nullptr, 20, 500, 5, 0.5f, 0.2f, 0},
        WalkCase{{}, nullptr, 100, 1000, 5, 0.5f, 0.2f, 0}));

// A list that must be refused, with the whole text expected, its final newline included.
struct RefusedCase {
    std::vector<std::string> args;
    const char* message;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << "[" << joined(c.args) << "]"; }

class RefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, StopsWithMessageNamingTheOption) {
    const RefusedCase& c = GetParam();
    Settings s;
    int16_t M = 0;
    Argv a(c.args);
    try {
        walk_arguments(s, M, a.argc(), a.argv());
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test,
        // so the catch below does not see it.
        FAIL() << "accepted";
    } catch (const Fatal& f) {
        EXPECT_EQ(f.message, c.message);
        EXPECT_EQ(f.status, 1);
    }
}

// Three kinds of refusal: outside 16 bits, below the minimum of 1 for -t and -T, and zero for -e.
// Only zero is barred for -e, as -e-5 is accepted above. The 20-digit value must be reported as
// out of range, not wrapped into some valid number. In -e30 -e0x the second value reads as 0 and
// is refused although the first was good.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, RefusedTest,
    ::testing::Values(
        RefusedCase{{"-e32768", "runs"}, "Option -e32768: integer outside -32768..32767\n"},
        RefusedCase{{"-M-32769", "runs"}, "Option -M-32769: integer outside -32768..32767\n"},
        RefusedCase{{"-t99999999999999999999", "runs"},
                    "Option -t99999999999999999999: integer outside -32768..32767\n"},
        RefusedCase{{"-T70000", "runs"}, "Option -T70000: integer outside -32768..32767\n"},
        RefusedCase{{"-t0", "runs"}, "Option -t0: the learning time interval must be at least 1 step\n"},
        RefusedCase{{"-t-5", "runs"}, "Option -t-5: the learning time interval must be at least 1 step\n"},
        RefusedCase{{"-T0", "runs"}, "Option -T0: the learning time interval increase factor must be at least 1\n"},
        RefusedCase{{"-T-2", "runs"}, "Option -T-2: the learning time interval increase factor must be at least 1\n"},
        RefusedCase{{"-e0", "runs"}, "Option -e0: the report period cannot be 0\n"},
        RefusedCase{{"-e30", "-e0x", "runs"}, "Option -e0x: the report period cannot be 0\n"},
        // Refused even when no run file follows.
        RefusedCase{{"-e0"}, "Option -e0: the report period cannot be 0\n"}));

// Three ways to name no run file: no arguments, options only, and a lone "-", which the walk
// passes over.
TEST(CommandLine, UsageWhenNoRunFileIsNamed) {
    for (const auto& args :
         {std::vector<std::string>{}, std::vector<std::string>{"-e20", "-t500"}, std::vector<std::string>{"-"}}) {
        Program prog{read_training_environment()};
        prog.programe = "morvane";
        Argv a(args);
        try {
            command_line(prog, a.argc(), a.argv());
            FAIL() << "no usage text";
        } catch (const Fatal& f) {
            EXPECT_EQ(f.message, driver_test::USAGE);
            EXPECT_EQ(f.status, 1);
        }
        // The stop comes before any file is opened.
        EXPECT_EQ(prog.fpRun, nullptr);
    }
}

TEST(CommandLine, HelpIsTheUsageText) {
    // Stays false if help returns normally, which would otherwise skip the checks in the handler
    // and let the test pass.
    bool thrown = false;
    try {
        help();
    } catch (const Fatal& f) {
        thrown = true;
        EXPECT_EQ(f.message, driver_test::USAGE);
        EXPECT_EQ(f.status, 1);
    }
    EXPECT_TRUE(thrown);
}

TEST(CommandLine, RunFileThatCannotBeOpened) {
    ScratchDir dir;
    Program prog{read_training_environment()};
    prog.programe = "/usr/local/bin/morvane";
    // The message must name nosuch.run, the first argument that is not an option, and not the
    // "more" after it.
    Argv a({"-e20", "nosuch.run", "more"});
    try {
        command_line(prog, a.argc(), a.argv());
        FAIL() << "opened";
    } catch (const Fatal& f) {
        EXPECT_EQ(f.message, "/usr/local/bin/morvane: Can't open file nosuch.run \n");
        EXPECT_EQ(f.status, 1);
    }
    // Options ahead of the name are stored before the open is tried, so T2 is 20 and not the
    // default 100 even after the stop.
    EXPECT_EQ(prog.s.T2, 20);
}

TEST(CommandLine, OpensTheRunFileAndKeepsItsName) {
    ScratchDir dir;
    write_file("my.run", "0\n");
    Program prog{read_training_environment()};
    Argv a({"-M4", "my.run"});
    command_line(prog, a.argc(), a.argv());
    // Must stop the test here, because fgetc below needs a valid stream.
    ASSERT_NE(prog.fpRun, nullptr);
    EXPECT_EQ(prog.runFileName, "my.run");
    EXPECT_EQ(prog.net.M, 4);
    // The file's first character is still unread: command_line opens the file but leaves its
    // contents to the caller.
    EXPECT_EQ(std::fgetc(prog.fpRun), '0');
}

}  // namespace
