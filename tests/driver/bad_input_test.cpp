// The built program on bad input, case by case: the exact message and exit
// status, the output of the earlier run of the same run file left exactly as
// a clean run writes it, and the files of the failing run either complete or
// as they were before the program started.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "driver/run_file.h"
#include "driver_support.h"
#include "spawn_program.h"

namespace {

using namespace driver_test;
namespace fs = std::filesystem;

// Run a: four patterns and four nodes from files, so its output is the same
// at every start.
const std::string PATTERNS = "1 0\n0 1\n1 1\n2 1\n";
// Two weights for each of the four output nodes, eight values in all. The cases that spoil one
// value name it by its place in this sequence, so value 8 is the last one.
const std::string WEIGHTS = "1 0 0 1 1 1 1 2\n";
// Ten fields: results, patterns, weights in, weights out, then 4 patterns, 3 iterations, 2 input
// nodes, 4 output nodes, the rate 0.3 and the dead file. The counts must agree with the eight
// values of PATTERNS and of WEIGHTS.
const std::string RUN_A = "a.results pa.txt wa.txt a.weights 4 3 2 4 0.3 a.dead\n";
// Put into run b's files before the program starts. Finding it again afterwards proves that a file
// was not replaced, so it must differ from anything the program writes.
const std::string EARLIER = "written by an earlier program start\n";

// Run b, the one that meets the bad input: run a's data under b's names
// unless a field is given.
struct B {
    // Numbers are kept as text so that a case can put in a word, a value out of range or nothing
    // sensible at all. The inputs are run a's, so an unchanged B trains on the same data and only
    // its output names differ.
    std::string results = "b.results", patterns = "pa.txt", weights = "wa.txt", weightsOut = "b.weights";
    std::string nPatterns = "4", nIterations = "3", nInputNodes = "2", nOutputNodes = "4", eta0 = "0.3";
    std::string dead = "b.dead";
    // The order here is the field order of a record, and the expected messages count by it:
    // results is field 1, nPatterns field 5, the dead file field 10. The case with a zero byte in
    // a name also cuts the first nine characters, the default name b.results, off this text, so a
    // longer or shorter default would upset it.
    std::string text() const {
        return results + " " + patterns + " " + weights + " " + weightsOut + " " + nPatterns + " " + nIterations + " " +
               nInputNodes + " " + nOutputNodes + " " + eta0 + " " + dead + "\n";
    }
};
// The leading 2 is the number of runs. Run a comes first so that each case can tell whether a
// finished run survives the failure of the next one.
std::string two_runs(const B& b) { return "2\n" + RUN_A + b.text(); }
// Takes the default record, lets the caller's function change the fields a case is about, and
// returns it by value, so cases share no state.
template <class F>
B b_with(F change) {
    B b;
    change(b);
    return b;
}

// What a clean run of run a writes.
struct CleanOutput {
    // The order matters: clean_a fills these by position.
    std::string weights, results, dead;
};
// Runs the program once with run a alone and keeps its three files as the yardstick for the other
// tests. The static local makes later calls return the stored texts without starting the program
// again.
const CleanOutput& clean_a() {
    static const CleanOutput clean = [] {
        // Lives only inside the lambda, so the files must be read into strings before it returns.
        ScratchDir dir;
        write_file("pa.txt", PATTERNS);
        write_file("wa.txt", WEIGHTS);
        write_file("runs.txt", "1\n" + RUN_A);
        const Finished f = run_morvane({"runs.txt"});
        // These are EXPECT checks since a lambda that returns a value cannot use ASSERT, which
        // returns nothing. A failure is reported in whichever test calls clean_a first.
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.err, "");
        return CleanOutput{read_file("a.weights"), read_file("a.results"), read_file("a.dead")};
    }();
    return clean;
}

enum class BFiles { Earlier, Written };  // how run b's three files must end up

// One start of the program: what it is given, what it must say and which files it may have
// changed. The cases fill the members by position, so a new member belongs at the end, with a
// default, or the existing cases shift.
struct BadInput {
    const char* what;
    std::string runFile;  // runs.txt
    std::string err;      // exact; "@" stands for the program's path
    // Most failures share this status; cases in which the program goes on to the end give 0.
    int status = 1;
    // False for a run file that is refused before any run starts, in which case none of run a's
    // files may exist.
    bool firstRunDone = true;               // run a's files were written
    std::vector<std::string> earlier = {};  // b.* files that still hold their earlier text
    // These are left out of the snapshot of untouched files, so a case that overwrites one of its
    // own inputs, such as wb.txt, has to name it here.
    std::vector<std::string> written = {};  // files that must now hold a complete output
    // Called in the scratch folder after the common files are written and before the snapshot, so
    // what it makes is also checked for changes unless the case lists it as written.
    std::function<void()> setup = {};
    std::vector<std::string> args = {"runs.txt"};
    bool needsUnprivileged = false;  // permissions do not stop root
    // Given by number: {1} starts the program without standard output, {0, 1, 2} without any of
    // the three.
    std::vector<int> closed = {};    // standard descriptors the program starts without
};
// GoogleTest finds this by its name and prints the short description in place of the bytes of the
// struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.what; }

// As the earlier list it says that a run replaced none of its three files, as the written list
// that it replaced all of them.
const std::vector<std::string> B_ALL = {"b.weights", "b.results", "b.dead"};
// The two sides of the limit on a name: 65 characters are accepted and give a file of that name,
// 66 are refused with a message for the field.
const std::string NAME65(65, 'n'), NAME66(66, 'n');
// Shared by the counts that are valid integers but cannot be used: 0, -1 and 16384. A count such
// as 99999 fails earlier, while the record is read, with a message of its own.
const char* const SORRY = " Sorry Not enough memory for nodes !\n";

// A write to /dev/full fails with this system error, which lets the cases test a full disk without
// filling one.
std::string full(const std::string& what) { return "error writing " + what + ": No space left on device\n"; }

// Adds nothing to the fixture: the work of preparing and checking is in the test body, driven by
// the case.
class BadInputTest : public testing::TestWithParam<BadInput> {};

// Prepares a folder in which run b's files hold old text, takes a snapshot of the other files,
// starts the program once and then compares the message, the status and the state of each group of
// files.
TEST_P(BadInputTest, StopsWithItsMessageAndLosesNothing) {
    const BadInput& c = GetParam();
    // Root can read a file of mode 0, so the expected error would not come and the case would fail
    // for the wrong reason.
    if (c.needsUnprivileged && geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    // Comes before the test's own scratch folder, because the first call makes and leaves a folder
    // of its own.
    const CleanOutput& clean = clean_a();
    ScratchDir dir;
    write_file("pa.txt", PATTERNS);
    write_file("wa.txt", WEIGHTS);
    write_file("runs.txt", c.runFile);
    // Written for every case, so that a file the program should have left alone can be told from
    // one it never touched because it did not exist.
    for (const std::string& f : B_ALL) write_file(f, EARLIER);
    // Runs last of the preparations, so it can link to or add to the files above.
    if (c.setup) c.setup();
    // Every input (and any other file already here but run b's and those the
    // case expects written) as it was.
    std::vector<std::pair<std::string, std::string>> inputs;
    // Linear search is enough for lists of a few names.
    const auto among = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Folders and dangling links are passed over, as they have no text to compare. A link to a
    // regular file is followed and its text kept, so in the case with ln the weights file is
    // checked under both names.
    for (const std::string& name : files_here())
        if (!among(B_ALL, name) && !among(c.written, name) && fs::is_regular_file(name))
            inputs.emplace_back(name, read_file(name));

    const Finished f = launch(Launch{c.args, "/dev/null", {}, c.closed});

    std::string want = c.err;
    // Only the first @ is replaced, so an expected message can name the program's path once.
    // MORVANE_BINARY is the path the program is started by, and the program repeats it in its
    // message.
    if (const size_t at = want.find('@'); at != std::string::npos) want.replace(at, 1, MORVANE_BINARY);
    EXPECT_EQ(f.err, want);
    EXPECT_EQ(f.status, c.status);
    // Run a's files are compared byte for byte with the clean run, so a failure in run b that
    // damaged or shortened them would show here.
    if (c.firstRunDone) {
        EXPECT_EQ(read_file("a.weights"), clean.weights);
        EXPECT_EQ(read_file("a.results"), clean.results);
        EXPECT_EQ(read_file("a.dead"), clean.dead);
    } else {
        // Not even an empty file may be left when no run was started.
        EXPECT_FALSE(exists("a.weights") || exists("a.results") || exists("a.dead"));
    }
    for (const std::string& name : c.earlier) EXPECT_EQ(read_file(name), EARLIER) << name;
    // The content is not compared here, only that the old text is gone and something stands in its
    // place; the separate tests below compare run b's files with clean output.
    for (const std::string& name : c.written) {
        const std::string text = read_file(name);
        EXPECT_NE(text, EARLIER) << name;
        EXPECT_FALSE(text.empty()) << name;
    }
    for (const auto& [name, text] : inputs) EXPECT_EQ(read_file(name), text) << name;
    // No temporary is left behind, and the devices are still devices.
    for (const std::string& name : files_here()) EXPECT_NE(name[0], '.') << name;
    // Replacing an output by renaming a finished temporary over it would turn a device into a
    // plain file. Cases name both devices as outputs, so both must still be character devices.
    for (const char* dev : {"/dev/null", "/dev/full"}) {
        struct stat st;
        ASSERT_EQ(stat(dev, &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << dev;
    }
}

// Makes a folder whose name is then used where a file is expected: as the run file, as an input or
// as an output.
const auto mkdir_folder = [] { fs::create_directory("folder"); };
// Builds the message for an output name that may not be used. Fields count from 1 but FIELD_NAMES
// from 0, hence the minus one: field 1 takes FIELD_NAMES[0]. The record is fixed at 2, since run b
// is the one at fault.
std::string clash(int field, const std::string& name, const std::string& what) {
    return "runs.txt: record 2, field " + std::to_string(field) + " (" + FIELD_NAMES[field - 1] + "): " + name + " " +
           what + "\n";
}
// Two outputs of one run meet in one file. The later field is the one reported: with weights out
// and results both b.weights, the message is for field 4 and names field 1 as the other.
std::string same_output(int field, const std::string& name, int other) {
    return clash(field, name,
                 "is the same file as field " + std::to_string(other) + " (" + FIELD_NAMES[other - 1] +
                     "); each output needs a file of its own");
}
// An output would overwrite something the run still reads: field 2 is the pattern file, field 3
// the weights file. Only weights out over weights in is let through, as a case below shows.
std::string same_input(int field, const std::string& name, int other) {
    return clash(field, name,
                 "is the same file as field " + std::to_string(other) + " (" + FIELD_NAMES[other - 1] +
                     "), which the run reads");
}
// Expected when the weights stop being finite during training; run b's old files must then stay as
// they are.
const char* const DIVERGED =
    "runs.txt: record 2: training diverged (the weights are no longer finite numbers); a smaller eta0 is needed\n";

// Each case lists its values in the order of BadInput's members and stops after the last one that
// differs from its default. In the message cases firstRunDone is false only where the run file
// itself or its number of runs is refused; an error inside record 2 comes after run a has been
// finished, so its files must be there.
INSTANTIATE_TEST_SUITE_P(
    WholeProgram, BadInputTest,
    testing::Values(
        // The run file.
        BadInput{"missing run file", "", "@: Can't open file nothere.run \n", 1, false, {}, {}, {}, {"nothere.run"}},
        BadInput{"folder as the run file",
                 "",
                 "error reading folder: Is a directory\n",
                 1,
                 false,
                 {},
                 {},
                 mkdir_folder,
                 {"folder"}},
        BadInput{"empty run file", "", "runs.txt: number of runs: missing\n", 1, false, B_ALL},
        BadInput{"binary garbage",
                 [] {
                     // Every byte value once, starting with a zero byte. A std::string keeps that
                     // byte, where a string literal turned into a string would stop at it.
                     std::string s;
                     for (int k = 0; k < 256; ++k) s.push_back(char(k));
                     return s;
                 }(),
                 "runs.txt: number of runs: not an integer\n", 1, false, B_ALL},
        BadInput{"record cut in the middle", "2\n" + RUN_A + "b.results pa.txt wa.txt b.weights 4 3",
                 "runs.txt: record 2, field 7 (nInputNodes): missing\n", 1, true, B_ALL},
        BadInput{"zero byte in a name", "2\n" + RUN_A + "b.res" + std::string(1, '\0') + "ults" + B{}.text().substr(9),
                 "runs.txt: record 2, field 1 (results): name holds a zero byte\n", 1, true, B_ALL},
        BadInput{"name of 65 characters",
                 two_runs(b_with([](B& b) { b.dead = NAME65; })),
                 "",
                 0,
                 true,
                 {"b.dead"},
                 {"b.weights", "b.results", NAME65}},
        BadInput{"name of 66 characters", two_runs(b_with([](B& b) { b.dead = NAME66; })),
                 "runs.txt: record 2, field 10 (dead file): name longer than 65 characters\n", 1, true, B_ALL},
        BadInput{"no patterns", two_runs(b_with([](B& b) { b.nPatterns = "0"; })), SORRY, 1, true, B_ALL},
        BadInput{"16383 patterns",
                 two_runs(b_with([](B& b) {
                     // The largest count that is accepted; the next case shows 16384 being
                     // refused. No iterations and a single output node keep the work small, and
                     // the setup makes no file for this pattern field.
                     b.patterns = "RAMDOM/S";
                     b.nPatterns = "16383";
                     b.nIterations = "0";
                     b.nOutputNodes = "1";
                 })),
                 "",
                 0,
                 true,
                 {},
                 B_ALL},
        BadInput{"16384 patterns", two_runs(b_with([](B& b) { b.nPatterns = "16384"; })), SORRY, 1, true, B_ALL},
        BadInput{"-1 patterns", two_runs(b_with([](B& b) { b.nPatterns = "-1"; })), SORRY, 1, true, B_ALL},
        BadInput{"99999 patterns", two_runs(b_with([](B& b) { b.nPatterns = "99999"; })),
                 "runs.txt: record 2, field 5 (nPatterns): integer outside -32768..32767\n", 1, true, B_ALL},
        BadInput{"-1 output nodes", two_runs(b_with([](B& b) { b.nOutputNodes = "-1"; })), SORRY, 1, true, B_ALL},
        BadInput{"16384 input nodes", two_runs(b_with([](B& b) { b.nInputNodes = "16384"; })), SORRY, 1, true, B_ALL},
        BadInput{"word for a count", two_runs(b_with([](B& b) { b.nIterations = "ten"; })),
                 "runs.txt: record 2, field 6 (nIterations): not an integer\n", 1, true, B_ALL},
        BadInput{"word for eta0", two_runs(b_with([](B& b) { b.eta0 = "fast"; })),
                 "runs.txt: record 2, field 9 (eta0): not a number\n", 1, true, B_ALL},
        BadInput{"infinite eta0", two_runs(b_with([](B& b) { b.eta0 = "1e39"; })),
                 "runs.txt: record 2, field 9 (eta0): not a finite number\n", 1, true, B_ALL},
        BadInput{"nan eta0", two_runs(b_with([](B& b) { b.eta0 = "nan"; })),
                 "runs.txt: record 2, field 9 (eta0): not a finite number\n", 1, true, B_ALL},
        // The data files.
        BadInput{"missing pattern file", two_runs(b_with([](B& b) { b.patterns = "none.txt"; })),
                 "can't open file none.txt\n", 1, true, B_ALL},
        BadInput{"missing weights file", two_runs(b_with([](B& b) { b.weights = "none.txt"; })),
                 "can't open file none.txt\n", 1, true, B_ALL},
        BadInput{"unreadable pattern file",
                 two_runs(b_with([](B& b) { b.patterns = "locked.txt"; })),
                 "can't open file locked.txt\n",
                 1,
                 true,
                 B_ALL,
                 {},
                 [] {
                     write_file("locked.txt", PATTERNS);
                     // Mode 0 takes the read permission away even from the owner. This only works
                     // for an unprivileged user, which is why the case ends in true.
                     chmod("locked.txt", 0);
                 },
                 {"runs.txt"},
                 true},
        BadInput{"folder as the pattern file",
                 two_runs(b_with([](B& b) { b.patterns = "folder"; })),
                 "can't open file folder\n",
                 1,
                 true,
                 B_ALL,
                 {},
                 mkdir_folder},
        BadInput{"folder as the weights file",
                 two_runs(b_with([](B& b) { b.weights = "folder"; })),
                 "can't open file folder\n",
                 1,
                 true,
                 B_ALL,
                 {},
                 mkdir_folder},
        BadInput{"nan in the pattern file",
                 two_runs(b_with([](B& b) { b.patterns = "pb.txt"; })),
                 "pb.txt: value 3 is not a finite number (nan)\n",
                 1,
                 true,
                 B_ALL,
                 {},
                 [] { write_file("pb.txt", "3 4 nan 1 0 1 1 1\n"); }},
        BadInput{"inf in the weights file",
                 two_runs(b_with([](B& b) { b.weights = "wb.txt"; })),
                 "wb.txt: value 5 is not a finite number (inf)\n",
                 1,
                 true,
                 B_ALL,
                 {},
                 [] { write_file("wb.txt", "1 0 0 1 inf 1 1 2\n"); }},
        BadInput{"1e39 in the weights file",
                 two_runs(b_with([](B& b) { b.weights = "wb.txt"; })),
                 "wb.txt: value 8 is not a finite number (1e39)\n",
                 1,
                 true,
                 B_ALL,
                 {},
                 [] { write_file("wb.txt", "1 0 0 1 1 1 1 1e39\n"); }},
        // Text that is no number ends the reading of a data file: the run
        // goes on with what was read, and a line names the text.
        BadInput{"word in the pattern file",
                 two_runs(b_with([](B& b) { b.patterns = "pb.txt"; })),
                 "2  de  4 patrones leidos \npb.txt: value 5 (line 3) is not a number (x); reading stopped there\n",
                 0,
                 true,
                 {},
                 B_ALL,
                 [] { write_file("pb.txt", "1 0\n0 1\nx 1\n2 1\n"); }},
        BadInput{"commas in the pattern file",
                 two_runs(b_with([](B& b) { b.patterns = "pb.txt"; })),
                 "1  de  4 patrones leidos \npb.txt: value 4 (line 2) is not a number (,1); reading stopped there\n",
                 0,
                 true,
                 {},
                 B_ALL,
                 [] { write_file("pb.txt", "1 0\n0,1\n1,1\n2,1\n"); }},
        BadInput{"byte-order mark inside the pattern file",
                 two_runs(b_with([](B& b) { b.patterns = "pb.txt"; })),
                 "1  de  4 patrones leidos \npb.txt: value 3 (line 2) is not a number (\xEF\xBB\xBF"
                 "0); reading "
                 "stopped there\n",
                 0,
                 true,
                 {},
                 B_ALL,
                 [] {
                     write_file("pb.txt",
                                "1 0\n\xEF\xBB\xBF"
                                "0 1\n1 1\n2 1\n");
                 }},
        BadInput{"word in the weights file",
                 two_runs(b_with([](B& b) { b.weights = "wb.txt"; })),
                 "wb.txt: value 6 (line 2) is not a number (one); reading stopped there\n",
                 0,
                 true,
                 {},
                 B_ALL,
                 [] { write_file("wb.txt", "1 0 0 1\n1 one 1 2\n"); }},
        BadInput{"byte-order mark not at the start of the run file", "\n\xEF\xBB\xBF" + two_runs(B{}),
                 "runs.txt: number of runs: not an integer\n", 1, false, B_ALL},
        BadInput{"half a byte-order mark in the run file", "\xEF\xBB" + two_runs(B{}),
                 "runs.txt: number of runs: not an integer\n", 1, false, B_ALL},
        // The output files: a run's three are replaced together or not at all.
        BadInput{"dead-node file in a missing folder", two_runs(b_with([](B& b) { b.dead = "nowhere/b.dead"; })),
                 "can't create file nowhere/b.dead\n", 1, true, B_ALL},
        BadInput{"weights out in a missing folder", two_runs(b_with([](B& b) { b.weightsOut = "nowhere/b.w"; })),
                 "can't open file nowhere/b.w\n", 1, true, B_ALL},
        BadInput{"folder as the weights out",
                 two_runs(b_with([](B& b) { b.weightsOut = "folder"; })),
                 "can't open file folder\n",
                 1,
                 true,
                 B_ALL,
                 {},
                 mkdir_folder},
        BadInput{"weights out on a full disk", two_runs(b_with([](B& b) { b.weightsOut = "/dev/full"; })),
                 full("/dev/full"), 1, true, B_ALL},
        BadInput{"results on a full disk", two_runs(b_with([](B& b) { b.results = "/dev/full"; })), full("/dev/full"),
                 1, true, B_ALL},
        BadInput{"dead-node file on a full disk", two_runs(b_with([](B& b) { b.dead = "/dev/full"; })),
                 full("/dev/full"), 1, true, B_ALL},
        BadInput{"every output to /dev/null",
                 two_runs(b_with([](B& b) { b.results = b.weightsOut = b.dead = "/dev/null"; })), "", 0, true, B_ALL},
        BadInput{"results and weights out the same", two_runs(b_with([](B& b) { b.results = "b.weights"; })),
                 same_output(4, "b.weights", 1), 1, true, B_ALL},
        BadInput{"dead file spelled as the results", two_runs(b_with([](B& b) { b.dead = "./b.results"; })),
                 same_output(10, "./b.results", 1), 1, true, B_ALL},
        BadInput{"dead file and weights out, neither there yet",
                 two_runs(
                     b_with([](B& b) {
                         // The two names differ as text and neither file exists yet, so neither a
                         // comparison of strings nor one of existing files would find the clash.
                         // The setup makes the folder sub so that the path through it leads
                         // somewhere.
                         b.weightsOut = "new.w";
                         b.dead = "sub/../new.w";
                     })),
                 same_output(10, "sub/../new.w", 4),
                 1,
                 true,
                 B_ALL,
                 {},
                 [] { fs::create_directory("sub"); }},
        BadInput{"results over the pattern file", two_runs(b_with([](B& b) { b.results = "pa.txt"; })),
                 same_input(1, "pa.txt", 2), 1, true, B_ALL},
        BadInput{"weights out over the pattern file", two_runs(b_with([](B& b) { b.weightsOut = "pa.txt"; })),
                 same_input(4, "pa.txt", 2), 1, true, B_ALL},
        BadInput{"dead file over the weights file", two_runs(b_with([](B& b) { b.dead = "wa.txt"; })),
                 same_input(10, "wa.txt", 3), 1, true, B_ALL},
        BadInput{"results over the run file", two_runs(b_with([](B& b) { b.results = "runs.txt"; })),
                 clash(1, "runs.txt", "is the run file"), 1, true, B_ALL},
        BadInput{"results over a hard link of the pattern file",
                 two_runs(b_with([](B& b) { b.results = "hl"; })),
                 same_input(1, "hl", 2),
                 1,
                 true,
                 B_ALL,
                 {},
                 [] { fs::create_hard_link("pa.txt", "hl"); }},
        BadInput{"dead file through a link to the weights file",
                 two_runs(b_with([](B& b) { b.dead = "ln"; })),
                 same_input(10, "ln", 3),
                 1,
                 true,
                 B_ALL,
                 {},
                 [] { fs::create_symlink("wa.txt", "ln"); }},
        BadInput{"dangling link and the file it names",
                 two_runs(
                     b_with([](B& b) {
                         // The link points to gone, which does not exist: writing through ln would
                         // create the very file that the dead-node field names, so the two outputs
                         // are one file.
                         b.weightsOut = "ln";
                         b.dead = "gone";
                     })),
                 same_output(10, "gone", 4),
                 1,
                 true,
                 B_ALL,
                 {},
                 [] { fs::create_symlink("gone", "ln"); }},
        BadInput{"weights out over the weights file continues the map",
                 two_runs(b_with([](B& b) { b.weights = b.weightsOut = "wb.txt"; })),
                 "",
                 0,
                 true,
                 {"b.weights"},
                 {"wb.txt", "b.results", "b.dead"},
                 [] { write_file("wb.txt", WEIGHTS); }},
        BadInput{"two outputs to /dev/stdout",
                 two_runs(b_with([](B& b) { b.results = b.weightsOut = "/dev/stdout"; })),
                 "",
                 0,
                 true,
                 {"b.weights", "b.results"},
                 {"b.dead"}},
        BadInput{"training that diverges", two_runs(b_with([](B& b) {
                     // A rate this large makes the weights grow from step to step until they leave
                     // the range of float. The case after it uses 3 with the usual three
                     // iterations and must still finish normally.
                     b.eta0 = "5";
                     b.nIterations = "20";
                 })),
                 DIVERGED, 1, true, B_ALL},
        BadInput{
            "large weights that stay finite", two_runs(b_with([](B& b) { b.eta0 = "3"; })), "", 0, true, {}, B_ALL},
        BadInput{"started with standard output closed",
                 two_runs(b_with([](B& b) { b.results = "/dev/stdout"; })),
                 "",
                 0,
                 true,
                 {"b.results"},
                 {"b.weights", "b.dead"},
                 {},
                 {"runs.txt"},
                 false,
                 {1}},
        BadInput{"started with every standard stream closed",
                 two_runs(b_with([](B& b) { b.dead = "/dev/stderr"; })),
                 "",
                 0,
                 true,
                 {"b.dead"},
                 {"b.weights", "b.results"},
                 {},
                 {"runs.txt"},
                 false,
                 {0, 1, 2}}),
    [](const testing::TestParamInfo<BadInput>& info) {
        // GoogleTest accepts only letters, digits and underscores in a test name, so any other
        // character becomes an underscore: "-1 patterns" gives _1_patterns. Two descriptions that
        // differ only in such characters would collide, and duplicate names are refused.
        std::string name;
        // The cast keeps isalnum defined for characters with the high bit set, which may be
        // negative as plain char.
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// The results file has its own rule: it cannot be created, so its values go
// to standard error and the program goes on.
TEST(BadInput, ResultsThatCannotBeCreatedGoToStandardError) {
    const CleanOutput& clean = clean_a();
    ScratchDir dir;
    write_file("pa.txt", PATTERNS);
    write_file("wa.txt", WEIGHTS);
    // The folder nowhere is never made, so the results file cannot be opened while the other two
    // outputs can.
    write_file("runs.txt", two_runs(b_with([](B& b) { b.results = "nowhere/b.results"; })));
    const Finished f = run_morvane({"runs.txt"});
    EXPECT_EQ(f.status, 0);
    // Run b is run a under other names, so its values are run a's.
    // Told before training, so that the operator can stop it, and again
    // where the values come.
    EXPECT_EQ(f.err,
              "results file nowhere/b.results can't be created: the results of run 2 will go to standard error\n"
              "can't open file nowhere/b.results\n" +
                  clean.results);
    // The other two files must be the same as after a clean run: the missing results file may not
    // cost the run its weights or dead-node list.
    EXPECT_EQ(read_file("b.weights"), clean.weights);
    EXPECT_EQ(read_file("b.dead"), clean.dead);
    // The whole folder is compared, so a leftover temporary, a b.results or a newly made folder
    // nowhere would fail the test.
    EXPECT_EQ(files_here(), (std::vector<std::string>{"a.dead", "a.results", "a.weights", "b.dead", "b.weights",
                                                      "pa.txt", "runs.txt", "wa.txt"}));
}

// A UTF-8 byte-order mark at the very start of the run file, the weights
// file and the pattern file is skipped: run b reads run a's data so marked
// and writes run a's files.
TEST(BadInput, AByteOrderMarkAtTheStartOfAFileIsSkipped) {
    const CleanOutput& clean = clean_a();
    ScratchDir dir;
    // Three bytes, EF BB BF. The cases above show that the same bytes are refused when they come
    // later in a file or when the third is missing.
    const std::string mark = "\xEF\xBB\xBF";
    write_file("pa.txt", PATTERNS);
    write_file("wa.txt", WEIGHTS);
    write_file("pm.txt", mark + PATTERNS);
    write_file("wm.txt", mark + WEIGHTS);
    // The mark goes before the number of runs, so a reader that did not skip it would stop before
    // the first run. Only run b reads marked data files, which leaves run a as a check on the run
    // file alone.
    const std::string runs = mark + two_runs(b_with([](B& b) {
                                 b.patterns = "pm.txt";
                                 b.weights = "wm.txt";
                             }));
    write_file("runs.txt", runs);
    const Finished f = run_morvane({"runs.txt"});
    // A mark taken for data would end the reading of a data file and leave a message, so an empty
    // error output shows that neither file was cut short.
    EXPECT_EQ(f.err, "");
    EXPECT_EQ(f.status, 0);
    // Both runs are held to the same clean output, so a skipped mark may not shift or drop the
    // first value either.
    for (const char* run : {"a", "b"}) {
        EXPECT_EQ(read_file(run + std::string(".weights")), clean.weights) << run;
        EXPECT_EQ(read_file(run + std::string(".results")), clean.results) << run;
        EXPECT_EQ(read_file(run + std::string(".dead")), clean.dead) << run;
    }
    // The inputs keep their marks: skipping happens while reading and does not rewrite the file.
    EXPECT_EQ(read_file("runs.txt"), runs);
    EXPECT_EQ(read_file("pm.txt"), mark + PATTERNS);
    EXPECT_EQ(read_file("wm.txt"), mark + WEIGHTS);
}

}  // namespace
