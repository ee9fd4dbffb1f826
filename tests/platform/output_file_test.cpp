// The atomic output-file writer on its own: an unfinished file is discarded,
// and an ending signal while a temporary is open removes it and still ends
// the process the way it would have ended.

#include "platform/output_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "platform/fatal.h"
#include "support/temp_dir.h"

namespace {

class OutputFiles : public TempDirTest {};

TEST_F(OutputFiles, AnUnfinishedFileIsDiscarded) {
    std::string out = write("out.txt", "old\n");
    {
        OutputFile f;
        ASSERT_TRUE(open_output(f, out.c_str()));
        output_printf(f, "half of the new text");
        EXPECT_EQ(slurp(out), "old\n");
        EXPECT_EQ(names().size(), 2u) << "the temporary sits beside the file";
    }  // a fatal error unwinding
    EXPECT_EQ(slurp(out), "old\n");
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});

    OutputFile f;
    ASSERT_TRUE(open_output(f, out.c_str()));
    output_printf(f, "new\n");
    discard_output(f);
    EXPECT_EQ(slurp(out), "old\n");
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
}

// A failed finish is told to the caller, who decides whether it ends the
// program; the file is left as it was either way.
TEST_F(OutputFiles, AFailedFinishGivesItsMessage) {
    OutputFile f;
    ASSERT_TRUE(open_output(f, "/dev/full"));
    output_printf(f, "x\n");
    std::string failure;
    EXPECT_FALSE(finish_output(f, failure));
    EXPECT_EQ(failure, "error writing /dev/full: No space left on device");

    const std::string out = write("out.txt", "old\n");
    ASSERT_TRUE(open_output(f, out.c_str()));
    f.error = ENOSPC;  // as after a write the disk refused
    try {
        finish_output_or_stop(f);
        ADD_FAILURE() << "no stop";
    } catch (const Fatal& e) {
        EXPECT_EQ(e.message, "error writing " + out + ": No space left on device\n");
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(slurp(out), "old\n");
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
}

// A child process opens out, writes half a file, tells the parent and waits;
// the parent sends sig and then lets the child go on, which finishes the file
// and exits with 0 if the signal left it alive. Returns the wait status.
int signalled_while_writing(const std::string& out, int sig, void (*setup)() = nullptr) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(go[1]);
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT would leave a core file
        if (setup) setup();
        OutputFile f;
        if (!open_output(f, out.c_str())) _exit(3);
        for (int k = 0; k < 1000; ++k) output_printf(f, "%f\n", k / 3.0);
        std::fflush(f.fp);
        (void)::write(ready[1], "r", 1);
        char c;
        while (read(go[0], &c, 1) < 0 && errno == EINTR) {
        }
        std::string failure;
        _exit(finish_output(f, failure) ? 0 : 4);
    }
    close(ready[1]);
    close(go[0]);
    char c;
    if (read(ready[0], &c, 1) == 1) kill(pid, sig);
    close(ready[0]);
    close(go[1]);  // the signal is pending before the child wakes
    int ws = 0;
    waitpid(pid, &ws, 0);
    return ws;
}

TEST_F(OutputFiles, ASignalDuringTheWriteLeavesTheOldFileAndRemovesTheTemporary) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        std::string out = write("out.txt", "old\n");
        const int ws = signalled_while_writing(out, sig);
        EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig) << sig << ": the signal still ends the process";
        EXPECT_EQ(slurp(out), "old\n") << sig;
        EXPECT_EQ(names(), std::vector<std::string>{"out.txt"}) << sig;
    }
}

TEST_F(OutputFiles, AfterCleaningUpTheSignalReachesTheHandlerThatWasThere) {
    // The terminal's handler, say, which restores the terminal and ends.
    std::string out = write("out.txt", "old\n");
    const int ws = signalled_while_writing(out, SIGTERM, [] { signal(SIGTERM, [](int) { _exit(42); }); });
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 42);
    EXPECT_EQ(slurp(out), "old\n");
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});

    // An ignored signal stays ignored (nohup): the write goes on and completes.
    std::string ignoredOut = write("ignored.txt", "old\n");
    const int ws2 = signalled_while_writing(ignoredOut, SIGHUP, [] { signal(SIGHUP, SIG_IGN); });
    EXPECT_TRUE(WIFEXITED(ws2) && WEXITSTATUS(ws2) == 0);
    EXPECT_EQ(slurp(ignoredOut).substr(0, 9), "0.000000\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"ignored.txt", "out.txt"}));
}

TEST_F(OutputFiles, AKillThatCannotBeCaughtLeavesAtWorstAStrayTemporary) {
    std::string out = write("out.txt", "old\n");
    const int ws = signalled_while_writing(out, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGKILL);
    EXPECT_EQ(slurp(out), "old\n");
    for (const std::string& n : names()) EXPECT_TRUE(n == "out.txt" || n.rfind(".out.txt.", 0) == 0) << n;
}

TEST_F(OutputFiles, HandlersAreThoseOfBeforeOnceTheFileIsDone) {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    std::string out = path("out.txt");
    OutputFile f;
    ASSERT_TRUE(open_output(f, out.c_str()));
    struct sigaction during {};
    sigaction(SIGINT, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    output_printf(f, "x\n");
    finish_output_or_stop(f);
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(slurp(out), "x\n");
}

}  // namespace
