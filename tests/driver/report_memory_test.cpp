// A report short of memory: it stops with its one notice, as a write failure
// stops it, and the runs, their files, the messages and the status are what
// they are without the report, later runs that need the memory included.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "driver_support.h"
#include "spawn_program.h"

namespace {

using namespace driver_test;

constexpr rlim_t MIB = rlim_t(1) << 20;

// Runs the program on a.run in the working folder, on one thread (a thread
// takes address space of its own), with its address space limited to
// `limit` bytes (0: no limit) and MORVANE_REPORT set to `report` when given.
Finished run_limited(rlim_t limit, const std::string& report = "") {
    const std::string base = std::filesystem::current_path().string();
    const std::string out_file = base + ".stdout", err_file = base + ".stderr";
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(90);
        const rlimit rl{limit, limit};
        if (limit > 0 && setrlimit(RLIMIT_AS, &rl) != 0) _exit(91);
        setenv("MORVANE_DISPLAY", "headless", 1);
        setenv("MORVANE_THREADS", "1", 1);
        setenv("MORVANE_SEED", "5", 1);
        unsetenv("MORVANE_SNAPSHOTS");
        if (report.empty())
            unsetenv("MORVANE_REPORT");
        else
            setenv("MORVANE_REPORT", report.c_str(), 1);
        execl(MORVANE_BINARY, MORVANE_BINARY, "a.run", static_cast<char*>(nullptr));
        _exit(92);
    }
    bool killed = false;
    const int ws = wait_within_limit(pid, killed);
    Finished f;
    f.status = killed ? -1 : WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    f.out = read_file(out_file);
    f.err = read_file(err_file);
    std::filesystem::remove(out_file);
    std::filesystem::remove(err_file);
    return f;
}

const std::vector<std::string> OUTPUTS = {"r1.out", "w1.out", "d1.out", "r2.out", "w2.out",  "d2.out",   "r3.out",
                                          "w3.out", "d3.out", "r4.out", "w4.out", "d4.out",  "r5.out",   "w5.out",
                                          "d5.out", "r6.out", "w6.out", "d6.out", "big.out", "bigw.out", "bigd.out"};

std::map<std::string, std::string> take_outputs() {
    std::map<std::string, std::string> files;
    for (const std::string& name : OUTPUTS) {
        if (exists(name)) files[name] = read_file(name);
        std::filesystem::remove(name);
    }
    return files;
}

TEST(ReportMemory, AReportShortOfMemoryStopsAloneAndLeavesTheRunsTheirMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator ignores the address-space limit this test relies on";
#else
    ScratchDir dir;
    // Six runs of a 127 x 127 map on one pattern, whose pictures make a page
    // of megabytes each while training takes next to nothing; then a run
    // that needs tens of megabytes to train (1000 patterns of 16383 inputs)
    // and little for its report.
    std::string run = "7\n";
    for (int k = 1; k <= 6; ++k) {
        const std::string n = std::to_string(k);
        run += "r" + n + ".out RAMDOM/S RAMDOM w" + n + ".out 1 0 2 16129 0.5 d" + n + ".out\n";
    }
    run += "big.out RAMDOM/S RAMDOM bigw.out 1000 0 16383 1 0.5 bigd.out\n";
    write_file("a.run", run);

    const Finished free_run = run_limited(0);
    ASSERT_EQ(free_run.status, 0) << free_run.err;
    const std::map<std::string, std::string> files = take_outputs();
    ASSERT_EQ(files.size(), OUTPUTS.size());

    // The least address space, to the MiB, in which the run file runs as it
    // does without a limit.
    auto runs_as_without_a_limit = [&](rlim_t limit) {
        const Finished f = run_limited(limit);
        return f.status == free_run.status && f.err == free_run.err && f.out == free_run.out && take_outputs() == files;
    };
    rlim_t lo = 1, hi = 4096;
    ASSERT_TRUE(runs_as_without_a_limit(hi * MIB));
    while (hi - lo > 1) {
        const rlim_t mid = (lo + hi) / 2;
        (runs_as_without_a_limit(mid * MIB) ? hi : lo) = mid;
    }

    // Enough for every run and its files to spare, far too little for the
    // pages of six large maps.
    const Finished reported = run_limited((hi + 16) * MIB, "rep");
    EXPECT_EQ(reported.status, free_run.status) << reported.err;
    EXPECT_EQ(reported.out, free_run.out);
    EXPECT_TRUE(take_outputs() == files) << "the run files differ from those without the report";
    // Its one notice, and nothing else changed.
    std::string notices, others;
    for (const std::string& line : lines_of(reported.err))
        (line.rfind("MORVANE_REPORT: ", 0) == 0 ? notices : others) += line + "\n";
    EXPECT_EQ(others, free_run.err);
    // Short of memory while it builds its figures or page, or while it writes.
    EXPECT_TRUE(notices.find("not enough memory") != std::string::npos ||
                notices.find("Cannot allocate memory") != std::string::npos)
        << notices;
    EXPECT_EQ(lines_of(notices).size(), 1u) << notices;
#endif
}

}  // namespace
