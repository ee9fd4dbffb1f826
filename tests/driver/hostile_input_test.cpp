// The program against inputs a careless or hostile user gives it: figures
// that overflow, run files that never end, and values on the edge of what a
// field holds. Each must end the program with its message, or go on, and
// never crash or hang.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "spawn_program.h"

using namespace driver_test;

namespace {

TEST(HostileInput, ReportOfDistancesBeyondTheFloatRangeIsWrittenAndLaterRunsGoOn) {
    // Patterns of 1e20: their squared lengths and distances overflow to
    // infinity, so the curve and the figures have no finite value. The
    // report says so; the second run is trained and reported as well.
    ScratchDir dir;
    write_file("p.txt", "1e20 1e20\n2e20 1e20\n");
    write_file("a.run",
               "2\nr.out p.txt RAMDOM w.out 2 1 2 4 0.5 d.out\n"
               "r2.out RAMDOM/S RAMDOM w2.out 20 2 2 4 0.5 d2.out\n");
    const Finished f = run_morvane({"a.run"}, "/dev/null", {{"MORVANE_REPORT", "rep"}});
    ASSERT_EQ(f.status, 0) << f.err;
    const std::string page = read_file("rep/index.html");
    EXPECT_NE(page.find("not finite"), std::string::npos);
    EXPECT_NE(page.find("id=\"run-2\""), std::string::npos);
    EXPECT_EQ(page.find("nan"), std::string::npos);
    EXPECT_EQ(page.find("inf<"), std::string::npos);
    EXPECT_TRUE(exists("w2.out"));
}

// Feeds a FIFO with `head` and then `fill` bytes until the reader goes, so a
// program that reads it to its end never ends.
class EndlessRunFile {
public:
    EndlessRunFile(const std::string& name, std::string head, char fill) : name_(name) {
        signal(SIGPIPE, SIG_IGN);
        if (mkfifo(name.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
        writer_ = std::thread([name, head, fill] {
            const int fd = open(name.c_str(), O_WRONLY);
            if (fd < 0) return;
            if (write(fd, head.data(), head.size()) < 0) {
                close(fd);
                return;
            }
            const std::string block(1 << 16, fill);
            while (write(fd, block.data(), block.size()) > 0) {
            }
            close(fd);
        });
    }
    ~EndlessRunFile() {
        // A reader that never came would leave the writer waiting in open:
        // this one lets it in and goes, so its next write fails.
        const int fd = open(name_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        writer_.join();
    }

private:
    std::string name_;
    std::thread writer_;
};

struct EndlessCase {
    const char* what;
    std::string head;
    char fill;
    std::string message;
};

class EndlessWordTest : public testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessWordTest, IsRefusedAsSoonAsItCannotBeItsField) {
    const EndlessCase& c = GetParam();
    ScratchDir dir;
    Finished f;
    {
        EndlessRunFile feed("runs.fifo", c.head, c.fill);
        f = run_morvane({"runs.fifo"});
    }
    EXPECT_EQ(f.status, 1) << c.what;
    EXPECT_EQ(f.err, "runs.fifo: " + c.message + "\n") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Words, EndlessWordTest,
    testing::Values(
        EndlessCase{"zero bytes from the start", "", '\0', "number of runs: not an integer"},
        EndlessCase{"zero bytes in a name", "1\nr", '\0', "record 1, field 1 (results): name holds a zero byte"},
        EndlessCase{"an endless name", "1\n", 'a', "record 1, field 1 (results): name longer than 65 characters"},
        EndlessCase{"zero bytes in a count", "1\nr p w o 1", '\0', "record 1, field 5 (nPatterns): not an integer"},
        EndlessCase{"an endless count", "1\nr p w o ", '7',
                    "record 1, field 5 (nPatterns): integer outside -32768..32767"},
        EndlessCase{"zero bytes in eta0", "1\nr p w o 1 1 2 4 0.", '\0', "record 1, field 9 (eta0): not a number"},
        EndlessCase{"an endless eta0", "1\nr p w o 1 1 2 4 0.", '5', "record 1, field 9 (eta0): not a number"}));

TEST(HostileInput, RunFileOfZeroBytesEndsAtOnce) {
    const Finished f = run_morvane({"/dev/zero"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "/dev/zero: number of runs: not an integer\n");
}

}  // namespace

namespace {

struct EnvironmentCase {
    const char* name;
    const char* value;
    std::string message;  // "" when the value is taken
};

class EnvironmentEdgeTest : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(EnvironmentEdgeTest, ASignOrBlankAloneIsNoNumber) {
    const EnvironmentCase& c = GetParam();
    ScratchDir dir;
    write_file("a.run", "1\nr.out RAMDOM/S RAMDOM w.out 5 1 2 4 0.5 d.out\n");
    const Finished f = run_morvane({"a.run"}, "/dev/null", {{c.name, c.value}});
    if (c.message.empty()) {
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_TRUE(exists("w.out"));
    } else {
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.err, std::string(c.name) + "=" + c.value + ": " + c.message + "\n");
        EXPECT_FALSE(exists("w.out"));
    }
}

INSTANTIATE_TEST_SUITE_P(Values, EnvironmentEdgeTest,
                         testing::Values(EnvironmentCase{"MORVANE_SEED", "+", "not a whole number from 0 to 65535"},
                                         EnvironmentCase{"MORVANE_SEED", "-", "not a whole number from 0 to 65535"},
                                         EnvironmentCase{"MORVANE_SEED", "+7 ", "not a whole number from 0 to 65535"},
                                         EnvironmentCase{"MORVANE_SEED", "65536", "not a whole number from 0 to 65535"},
                                         EnvironmentCase{"MORVANE_SEED", "+65535", ""},
                                         EnvironmentCase{"MORVANE_SEED", "-0", ""}));

TEST(HostileInput, AnEmptyReportFolderMeansNoReport) {
    // Empty is unset: no report, not one at the root of the file system.
    ScratchDir dir;
    const bool had_root_page = exists("/index.html") || exists("/summary.tsv");
    write_file("a.run", "1\nr.out RAMDOM/S RAMDOM w.out 5 1 2 4 0.5 d.out\n");
    const Finished f = run_morvane({"a.run"}, "/dev/null", {{"MORVANE_REPORT", ""}});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");
    EXPECT_EQ(files_here(), (std::vector<std::string>{"a.run", "d.out", "r.out", "w.out"}));
    if (!had_root_page) {
        EXPECT_FALSE(exists("/index.html") || exists("/summary.tsv"));
        std::error_code ec;
        std::filesystem::remove("/index.html", ec);
        std::filesystem::remove("/summary.tsv", ec);
        std::filesystem::remove_all("/run-1", ec);
    }
}

}  // namespace

namespace {

TEST(HostileInput, AWordInADataFileIsQuotedWholeUpToFortyCharacters) {
    // Cut only when something is cut: "..." says so.
    ScratchDir dir;
    write_file("a.run", "1\nr.out q.txt RAMDOM w.out 2 1 2 4 0.5 d.out\n");
    for (const std::size_t n : {39, 40, 41, 200}) {
        const std::string word(n, 'x');
        write_file("q.txt", "0.5 " + word + "\n");
        const Finished f = run_morvane({"a.run"});
        const std::string quoted = n <= 40 ? word : std::string(40, 'x') + "...";
        EXPECT_NE(f.err.find("q.txt: value 2 (line 1) is not a number (" + quoted + "); reading stopped there\n"),
                  std::string::npos)
            << n << ": " << f.err;
    }
}

}  // namespace

namespace {

TEST(HostileInput, WeightsThatOverflowToInfinityAreRefusedLikeNaN) {
    // One node, one pattern, one iteration, eta0 3e38: the step overflows to -inf without
    // ever passing through NaN. The run's files stay as they were.
    ScratchDir dir;
    write_file("m.txt", "-1 -1\n");
    write_file("w.out", "OLD\n");
    write_file("a.run", "1\nr.out m.txt RAMDOM w.out 1 1 2 1 3e38 d.out\n");
    const Finished f = run_morvane({"a.run"});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("a.run: record 1: training diverged (the weights are no longer finite numbers); a smaller "
                         "eta0 is needed\n"),
              std::string::npos)
        << f.err;
    EXPECT_EQ(read_file("w.out"), "OLD\n");
    EXPECT_FALSE(exists("r.out"));
}

}  // namespace

namespace {

TEST(HostileInput, AMissingPatternFileNamedAsTheResultsTooCannotBeOpened) {
    // The results would not replace the pattern file, since there is none:
    // what stops the run is the file that cannot be read.
    ScratchDir dir;
    write_file("a.run", "1\nnope.txt nope.txt RAMDOM w.out 2 1 2 4 0.5 d.out\n");
    const Finished f = run_morvane({"a.run"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "can't open file nope.txt\n");
    EXPECT_EQ(files_here(), std::vector<std::string>{"a.run"});
}

}  // namespace

namespace {

TEST(HostileInput, TheReportNamesTheFolderItCannotMakeAndGoesOnWithoutIt) {
    ScratchDir dir;
    std::filesystem::create_directory("rep");
    write_file("rep/run-1", "x\n");  // a file where the run's folder goes
    write_file("a.run", "1\nr.out RAMDOM/S RAMDOM w.out 20 2 2 4 0.5 d.out\n");
    const Finished f = run_morvane({"a.run"}, "/dev/null", {{"MORVANE_REPORT", "rep"}});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.err, "MORVANE_REPORT: can't create folder rep/run-1: Not a directory; the report stops here\n");
    EXPECT_TRUE(exists("w.out") && exists("r.out") && exists("d.out"));
}

TEST(HostileInput, TheReportsWallTimeIsTheRunsOwn) {
    // Counted from the run's start, not from some fixed point (the boot).
    ScratchDir dir;
    write_file("a.run", "1\nr.out RAMDOM/S RAMDOM w.out 20 2 2 4 0.5 d.out\n");
    const auto before = std::chrono::steady_clock::now();
    const Finished f = run_morvane({"a.run"}, "/dev/null", {{"MORVANE_REPORT", "rep"}});
    const double bound = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    ASSERT_EQ(f.status, 0) << f.err;
    const std::vector<std::string> rows = lines_of(read_file("rep/summary.tsv"));
    ASSERT_EQ(rows.size(), 2u);
    const double wall = std::stod(rows[1].substr(rows[1].rfind('\t') + 1));
    EXPECT_GE(wall, 0.0);
    EXPECT_LE(wall, bound);
}

}  // namespace

namespace {

// Starts the program on a.run as the unprivileged user 65534, with no input
// or output, on the given most threads; at its limit of processes (one,
// so that no thread can start) when is_limited. Its wait status, or -1
// when it did not end within the time limit.
int run_as_nobody(const char* threads, bool is_limited) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        const rlimit one{1, 1};
        if (setgid(65534) != 0 || setuid(65534) != 0 || (is_limited && setrlimit(RLIMIT_NPROC, &one) != 0)) _exit(90);
        setenv("MORVANE_DISPLAY", "headless", 1);
        setenv("MORVANE_THREADS", threads, 1);
        setenv("MORVANE_SEED", "3", 1);
        execl(MORVANE_BINARY, MORVANE_BINARY, "a.run", static_cast<char*>(nullptr));
        _exit(91);
    }
    if (pid < 0) return -1;
    bool killed = false;
    const int ws = wait_within_limit(pid, killed);
    return killed ? -1 : ws;
}

TEST(HostileInput, AFormatterThreadThatCannotStartLeavesItsWorkToTheOthers) {
    // An unprivileged user at its limit of processes: no thread can start,
    // and the results (two chunks of the table) are still written whole.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's runtime in the program needs threads of its own";
#endif
    ScratchDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    write_file("a.run", "1\nr.out RAMDOM/S RAMDOM w.out 200 1 2 100 0.5 d.out\n");
    // More than one, so that the writer tries to start a formatter.
    const int ws = run_as_nobody("4", true);
    ASSERT_NE(ws, -1) << "the program did not end: a slice waits for a thread that never started";
    ASSERT_TRUE(WIFEXITED(ws)) << ws;
    ASSERT_EQ(WEXITSTATUS(ws), 0);
    EXPECT_EQ(lines_of(read_file("r.out")).size(), 200u * 100u);
}

TEST(HostileInput, TrainingThreadsThatCannotStartLeaveTheMapToTheOthers) {
    // A map large enough to train on several threads, by an unprivileged
    // user at its limit of processes: the engine trains on the threads it
    // has, and the files are the ones one thread writes.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's runtime in the program needs threads of its own";
#endif
    ScratchDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::string patterns;
    for (int p = 0; p < 40; ++p) {
        for (int j = 0; j < 200; ++j) patterns += std::to_string((p * 31 + j * 17) % 97) + " ";
        patterns += "\n";
    }
    write_file("p.txt", patterns);
    write_file("a.run", "1\nr.out p.txt RAMDOM w.out 40 2 200 3600 0.5 d.out\n");
    const int one_thread = run_as_nobody("1", false);
    ASSERT_TRUE(WIFEXITED(one_thread) && WEXITSTATUS(one_thread) == 0) << one_thread;
    const std::string weights = read_file("w.out"), results = read_file("r.out");
    std::filesystem::remove("w.out");
    std::filesystem::remove("r.out");
    const int limited = run_as_nobody("8", true);
    ASSERT_NE(limited, -1) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(limited)) << "ended by signal " << (WIFSIGNALED(limited) ? WTERMSIG(limited) : 0);
    ASSERT_EQ(WEXITSTATUS(limited), 0);
    EXPECT_EQ(read_file("w.out"), weights);
    EXPECT_EQ(read_file("r.out"), results);
}

}  // namespace
