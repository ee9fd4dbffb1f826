// The program's files against names that are not what they seem: a name
// that stands for a descriptor, another spelling of an input, a report file
// or a picture that is a run's own file, a report that fails halfway. What
// a run reads or what a shell set up is never lost.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "driver_support.h"
#include "spawn_program.h"

namespace {

using namespace driver_test;
namespace fs = std::filesystem;

const std::string PATTERNS = "1 0\n0 1\n1 1\n2 1\n";
const std::string EARLIER = "EARLIER\n";
const std::map<std::string, std::string> SEEDED = {{"MORVANE_SEED", "5"}};

std::string run_line(const std::string& results, const std::string& patterns = "p.txt",
                     const std::string& weights = "RAMDOM", const std::string& dead = "d.out") {
    return results + " " + patterns + " " + weights + " w.out 4 3 2 4 0.3 " + dead + "\n";
}

// The results a run of p.txt writes to a file of its own.
std::string clean_results() {
    ScratchDir dir;
    write_file("p.txt", PATTERNS);
    write_file("a.run", "1\n" + run_line("r.out"));
    const Finished f = run_morvane({"a.run"}, "/dev/null", SEEDED);
    EXPECT_EQ(f.status, 0);
    return read_file("r.out");
}

// Runs the program with standard output on fd (as `>>` or `1<>` leaves it).
Finished run_with_stdout(int fd, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = SEEDED) {
    Launch l{args, "/dev/null", env};
    l.outFd = fd;
    return launch(l);
}

// `morvane a.run >> log.txt` with the results named for standard output: the
// log keeps what it held and gets the results after it, through the
// descriptor the shell opened; nothing is renamed over it.
TEST(DescriptorNames, AreWrittenThroughTheDescriptorTheShellSetUp) {
    const std::string results = clean_results();
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        ScratchDir dir;
        write_file("p.txt", PATTERNS);
        write_file("a.run", "1\n" + run_line(name));
        write_file("log.txt", EARLIER);
        const int fd = open("log.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const Finished f = run_with_stdout(fd, {"a.run"});
        close(fd);
        EXPECT_EQ(f.status, 0) << name;
        EXPECT_EQ(f.err, "") << name;
        EXPECT_EQ(read_file("log.txt"), EARLIER + results) << name;
        EXPECT_EQ(files_here(), (std::vector<std::string>{"a.run", "d.out", "log.txt", "p.txt", "w.out"})) << name;
    }
}

// The clash check goes by what a name holds, however it is spelled.
TEST(Clashes, AreFoundByWhatANameHolds) {
    const std::string here_field2 = " is the same file as field 2 (patterns), which the run reads\n";
    struct Case {
        const char* what;
        std::string line;  // the record; @ stands for the working folder
        std::string err;
    };
    const Case cases[] = {
        {"the pattern file through /proc/self/cwd", run_line("/proc/self/cwd/p.txt"),
         "a.run: record 1, field 1 (results): /proc/self/cwd/p.txt" + here_field2},
        {"the weights file through /proc/self/root", run_line("r.out", "p.txt", "w.txt", "/proc/self/root@/w.txt"),
         "a.run: record 1, field 10 (dead file): /proc/self/root@/w.txt is the same file as field 3 (weights), "
         "which the run reads\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string here = fs::current_path().string();
        auto at = [&](std::string s) {
            for (size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, here);
            return s;
        };
        write_file("p.txt", PATTERNS);
        write_file("w.txt", "1 0 0 1 1 1 1 2\n");
        write_file("a.run", "1\n" + at(c.line));
        const Finished f = run_morvane({"a.run"}, "/dev/null", SEEDED);
        EXPECT_EQ(f.status, 1) << c.what;
        EXPECT_EQ(f.err, at(c.err)) << c.what;
        EXPECT_EQ(read_file("p.txt"), PATTERNS) << c.what;
        EXPECT_EQ(read_file("w.txt"), "1 0 0 1 1 1 1 2\n") << c.what;
        EXPECT_EQ(files_here(), (std::vector<std::string>{"a.run", "p.txt", "w.txt"})) << c.what;
    }
}

TEST(Clashes, TakeInARegularFileUnderDev) {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    ScratchDir dir;
    char templ[] = "/dev/shm/morvane-clash-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string patterns = std::string(templ) + "/p.txt";
    write_file(patterns, PATTERNS);
    write_file("a.run", "1\n" + run_line(patterns, patterns));
    const Finished f = run_morvane({"a.run"}, "/dev/null", SEEDED);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "a.run: record 1, field 1 (results): " + patterns +
                         " is the same file as field 2 (patterns), which the run reads\n");
    EXPECT_EQ(read_file(patterns), PATTERNS);
    fs::remove_all(templ);
}

// Standard output opened on the pattern file (`1<>p.txt`): the results named
// /dev/stdout would write over it, and are refused like any other output over
// an input.
TEST(Clashes, TakeInTheFileADescriptorNameHolds) {
    ScratchDir dir;
    write_file("p.txt", PATTERNS);
    write_file("a.run", "1\n" + run_line("/dev/stdout"));
    const int fd = open("p.txt", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const Finished f = run_with_stdout(fd, {"a.run"});
    close(fd);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err,
              "a.run: record 1, field 1 (results): /dev/stdout is the same file as field 2 (patterns), which the "
              "run reads\n");
    EXPECT_EQ(read_file("p.txt"), PATTERNS);
}

// The report's files and the pictures never replace the run file or a file
// of the runs read so far: the report stops with its one notice, a picture
// is skipped with one; training, files and status stay as without them.
struct Guarded {
    const char* what;
    std::string runFile;  // the run file's name
    std::string runs;     // its text
    std::map<std::string, std::string> env;
    void (*setup)();
    std::string err;
    std::vector<std::string> unchanged;  // files that keep their text
};

void PrintTo(const Guarded& c, std::ostream* os) { *os << c.what; }

class GuardedFilesTest : public testing::TestWithParam<Guarded> {};

TEST_P(GuardedFilesTest, AreNeverReplaced) {
    const Guarded& c = GetParam();
    ScratchDir dir;
    write_file("p.txt", PATTERNS);
    write_file(c.runFile, c.runs);
    if (c.setup) c.setup();
    std::vector<std::string> before;
    for (const std::string& name : c.unchanged) before.push_back(read_file(name));
    std::map<std::string, std::string> env = SEEDED;
    env.insert(c.env.begin(), c.env.end());
    const Finished f = launch(Launch{{"-M1", c.runFile}, "keys", env});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.err, c.err);
    for (size_t k = 0; k < c.unchanged.size(); ++k) EXPECT_EQ(read_file(c.unchanged[k]), before[k]) << c.unchanged[k];
    // The runs trained on the patterns, whatever the report or pictures did.
    const std::string clean = clean_results();
    EXPECT_EQ(read_file("r.out"), clean);
    if (fs::exists("r2.out")) {
        EXPECT_EQ(read_file("r2.out"), clean);
    }
}

const std::string REPORT_STOPS = "; the report stops here\n";

INSTANTIATE_TEST_SUITE_P(
    WholeProgram, GuardedFilesTest,
    testing::Values(
        Guarded{"the run file named index.html",
                "index.html",
                "1\n" + run_line("r.out"),
                {{"MORVANE_REPORT", "."}},
                [] { write_file("keys", ""); },
                "MORVANE_REPORT: ./index.html is the run file, which the program reads or writes" + REPORT_STOPS,
                {"index.html"}},
        Guarded{"the pattern file named summary.tsv",
                "a.run",
                "2\n" + run_line("r.out", "summary.tsv") + run_line("r2.out", "summary.tsv", "RAMDOM", "d2.out"),
                {{"MORVANE_REPORT", "."}},
                [] {
                    write_file("summary.tsv", PATTERNS);
                    write_file("keys", "");
                },
                "MORVANE_REPORT: ./summary.tsv is the same file as summary.tsv, which the program reads or writes" +
                    REPORT_STOPS,
                {"summary.tsv"}},
        Guarded{"the weights file named summary.tsv",
                "a.run",
                "2\n" + run_line("r3.out", "p.txt", "summary.tsv", "d2.out") + run_line("r.out"),
                {{"MORVANE_REPORT", "."}},
                [] {
                    write_file("summary.tsv", "1 0\n0 1\n1 1\n0.5 1\n1 0\n0 1\n1 1\n0.5 1\n");
                    write_file("keys", "");
                },
                "MORVANE_REPORT: ./summary.tsv is the same file as summary.tsv, which the program reads or writes" +
                    REPORT_STOPS,
                {"summary.tsv"}},
        Guarded{"a link from the report to the run file",
                "a.run",
                "1\n" + run_line("r.out"),
                {{"MORVANE_REPORT", "rep"}},
                [] {
                    fs::create_directory("rep");
                    fs::create_symlink("../a.run", "rep/index.html");
                    write_file("keys", "");
                },
                "MORVANE_REPORT: rep/index.html is the run file, which the program reads or writes" + REPORT_STOPS,
                {"a.run"}},
        Guarded{"the pattern file named as a picture",
                "a.run",
                "1\n" + run_line("r.out", "snap/00001.png"),
                {{"MORVANE_SNAPSHOTS", "snap"}},
                [] {
                    fs::create_directory("snap");
                    write_file("snap/00001.png", PATTERNS);
                    write_file("keys", "    ");
                },
                "screen snapshot snap/00001.png skipped: it is the same file as snap/00001.png, which the program "
                "reads or writes\n",
                {"snap/00001.png"}}),
    [](const testing::TestParamInfo<Guarded>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The page and the table always describe the same runs: a page that cannot
// be written keeps the table from being written too.
TEST(Report, ThePageAndTheTableAgreeAfterAFailure) {
    ScratchDir dir;
    write_file("p.txt", PATTERNS);
    write_file("a.run", "1\n" + run_line("r.out"));
    fs::create_directory("rep");
    fs::create_symlink("/dev/full", "rep/index.html");
    const Finished f = run_morvane({"a.run"}, "/dev/null", {{"MORVANE_SEED", "5"}, {"MORVANE_REPORT", "rep"}});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.err, "MORVANE_REPORT: error writing rep/index.html: No space left on device" + REPORT_STOPS);
    EXPECT_FALSE(fs::exists("rep/summary.tsv"));
    EXPECT_EQ(read_file("r.out"), clean_results());
}

// Two programs with one snapshot folder: every picture of each is kept, and
// neither fails on the other's names.
TEST(Snapshots, TwoProgramsShareAFolder) {
    ScratchDir dir;
    write_file("p.txt", PATTERNS);
    write_file("keys", std::string(40, ' '));
    const std::map<std::string, std::string> env = {{"MORVANE_SEED", "5"}, {"MORVANE_SNAPSHOTS", "snap"}};
    const auto run = [&](const std::string& name) {
        write_file(name + ".run", "1\n" + name + ".out p.txt RAMDOM " + name + ".w 4 20 2 4 0.3 " + name + ".d\n");
        const int err = open((name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Launch l{{"-M1", name + ".run"}, "keys", env};
        l.errFd = l.outFd = err;
        const Finished f = launch(l);
        close(err);
        EXPECT_EQ(f.status, 0) << name;
    };
    run("solo");
    const size_t one = std::distance(fs::directory_iterator("snap"), fs::directory_iterator());
    ASSERT_GT(one, 10u);
    fs::remove_all("snap");
    std::thread a(run, "a"), b(run, "b");
    a.join();
    b.join();
    EXPECT_EQ(read_file("a.err"), "");
    EXPECT_EQ(read_file("b.err"), "");
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator("snap"), fs::directory_iterator())), 2 * one);
    EXPECT_EQ(read_file("a.out"), read_file("solo.out"));
}

}  // namespace
