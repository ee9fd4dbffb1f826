// One ending signal runs every registered clean-up, whoever registered it,
// and then ends the process with that signal.
#include "platform/exit_cleanup.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

class ExitCleanup : public TempDirTest {};

// A clean-up takes no arguments, so the pipe reaches it through this global. Only the forked child
// sets it.
int report_fd = -1;
// Runs while a signal is being handled, where write() is allowed but most library calls are not.
// One byte per call lets the parent count the calls.
void report_undone() { (void)::write(report_fd, "u", 1); }

TEST_F(ExitCleanup, ASignalRemovesEveryTemporaryAndCallsEveryUndo) {
    // Each signal gets its own child, because the signal ends the process that raises it.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) {
        const std::string a = write("a.part", "x"), b = write("b.part", "x"), kept = write("kept.part", "x");
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipefd[0]);
            // SIGQUIT and SIGABRT dump core by default, and a limit of zero prevents the file.
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            report_fd = pipefd[1];
            arm_temporary(a);
            add_exit_cleanup(report_undone);
            add_exit_cleanup(report_undone);  // held once
            arm_temporary(b);
            arm_temporary(kept);
            disarm_temporary(kept);  // done with: left alone
            raise(sig);
            // Reached only if the signal did not end the child. The parent then sees a normal exit
            // and WIFSIGNALED fails.
            _exit(0);
        }
        // The read loop ends only when no write end is open, so keeping this one would block the
        // parent for ever.
        close(pipefd[1]);
        std::string said;
        char c;
        while (read(pipefd[0], &c, 1) == 1) said += c;
        close(pipefd[0]);
        int ws = 0;
        ASSERT_EQ(waitpid(pid, &ws, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig) << sig;
        // One "u", not two, shows that registering the same function twice calls it once.
        EXPECT_EQ(said, "u") << sig;
        EXPECT_EQ(names(), std::vector<std::string>{"kept.part"}) << sig;
    }
}

TEST_F(ExitCleanup, TheHandlersAreThereOnlyWhileSomethingIsRegistered) {
    struct sigaction before {
    }, during{}, after{};
    sigaction(SIGTERM, nullptr, &before);
    add_exit_cleanup(report_undone);
    arm_temporary(path("t"));
    // Takes away one of two registrations, so the handler must stay for the other.
    remove_exit_cleanup(report_undone);
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler) << "the temporary is still armed";
    disarm_temporary(path("t"));
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
