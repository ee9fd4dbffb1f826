// The atomic output-file writer on its own: an unfinished file is discarded,
// and an ending signal while a temporary is open removes it and still ends
// the process the way it would have ended.

#include "platform/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "platform/fatal.h"
#include "support/temp_dir.h"
#include "temporary_shim.h"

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
// A new file gets the mode fopen would give it, under whatever mask the
// process has, and making it leaves the mask as it was (reading the mask
// must not set it, even for a moment: another thread may be making a file).
TEST_F(OutputFiles, ANewFileTakesTheProcessMaskAndLeavesIt) {
    const mode_t before = umask(022);
    for (const mode_t mask : {mode_t(027), mode_t(022), mode_t(077)}) {
        umask(mask);
        const std::string name = path("new" + std::to_string(mask) + ".txt");
        OutputFile f;
        ASSERT_TRUE(open_output(f, name.c_str()));
        output_printf(f, "x\n");
        std::string failure;
        ASSERT_TRUE(finish_output(f, failure)) << failure;
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "mask " << std::oct << mask;
        EXPECT_EQ(umask(mask), mask) << "the mask is as it was";
    }
    umask(before);
}

// Outputs made on one thread never lift the mask for a file another thread
// makes at the same moment.
TEST_F(OutputFiles, OutputsOnOneThreadLeaveAnotherThreadsFilesMasked) {
    const mode_t before = umask(022);
    std::atomic<bool> done{false};
    std::atomic<int> unmasked{0};
    std::thread other([&] {
        const std::string name = path("other.txt");
        while (!done.load()) {
            const int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
            struct stat st;
            if (fd >= 0 && fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0644) unmasked.fetch_add(1);
            if (fd >= 0) close(fd);
            unlink(name.c_str());
        }
    });
    const std::string out = path("out.txt");
    for (int i = 0; i < 3000; ++i) {
        OutputFile f;
        ASSERT_TRUE(open_output(f, out.c_str()));
        discard_output(f);
    }
    done.store(true);
    other.join();
    umask(before);
    EXPECT_EQ(unmasked.load(), 0);
}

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

// A signal that comes the moment the temporary exists, before anything else
// is done with it, still finds it armed: the temporary goes, the signal ends
// the process. The shim raises it from inside the making.
TEST_F(OutputFiles, NoMomentBetweenMakingATemporaryAndArmingIt) {
    const struct {
        const char* what;
        bool (*open)(OutputFile&, const std::string&);
    } openers[] = {
        {"a replacement", [](OutputFile& f, const std::string& name) { return open_output(f, name.c_str()); }},
        {"a file that takes a free name", open_new_output},
    };
    for (const auto& opener : openers) {
        const std::string out = write("out.txt", "old\n");
        const pid_t pid = fork();
        if (pid == 0) {
            temporary_shim::after = temporary_shim::After::raise_signal;
            temporary_shim::signal_number = SIGTERM;
            OutputFile f;
            (void)opener.open(f, out);
            _exit(0);
        }
        int ws = 0;
        waitpid(pid, &ws, 0);
        EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGTERM) << opener.what;
        EXPECT_EQ(names(), std::vector<std::string>{"out.txt"}) << opener.what;
        EXPECT_EQ(slurp(out), "old\n") << opener.what;
    }
}

// A name that stands for a descriptor we hold is written through it: a file
// opened for appending keeps what it held and gets the new text after it,
// and no temporary is renamed over the file behind it.
TEST_F(OutputFiles, ADescriptorNameIsWrittenThroughItsDescriptor) {
    const std::string log = write("log.txt", "EARLIER\n");
    const int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 3);
    const std::string n = std::to_string(fd);
    for (const std::string& name :
         {"/dev/fd/" + n, "/proc/self/fd/" + n, "/proc/" + std::to_string(getpid()) + "/fd/" + n}) {
        OutputFile f;
        ASSERT_TRUE(open_output(f, name.c_str())) << name;
        output_printf(f, "%s\n", name.c_str());
        finish_output_or_stop(f);
    }
    close(fd);
    EXPECT_EQ(slurp(log), "EARLIER\n/dev/fd/" + n + "\n/proc/self/fd/" + n + "\n/proc/" + std::to_string(getpid()) +
                              "/fd/" + n + "\n");
    EXPECT_EQ(names(), std::vector<std::string>{"log.txt"});
    // A descriptor we do not hold is no descriptor name, and one open for
    // reading only takes no text: neither can be opened.
    OutputFile f;
    EXPECT_FALSE(open_output(f, "/dev/fd/987"));
    const int reading = open(log.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string read_only = "/dev/fd/" + std::to_string(reading);
    EXPECT_FALSE(output_can_be_made(read_only.c_str()));
    EXPECT_FALSE(open_output(f, read_only.c_str()));
    close(reading);
    EXPECT_EQ(slurp(log).substr(0, 8), "EARLIER\n");
}

// A rename that fails (a folder took the name while the file was written)
// leaves the folder as it was: the failure is told and the temporary removed.
TEST_F(OutputFiles, AFailedRenameLeavesNoTemporary) {
    const std::string out = path("out.txt");
    OutputFile f;
    ASSERT_TRUE(open_output(f, out.c_str()));
    output_printf(f, "new\n");
    std::string failure;
    ASSERT_TRUE(complete_output(f, failure)) << failure;
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    EXPECT_FALSE(place_output(f, failure));
    EXPECT_EQ(failure, "error writing " + out + ": Is a directory");
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
}

// Text the process's own streams still hold goes before a file written
// through the same descriptor: a child with standard output on a file prints
// some text, then writes a line through /dev/stdout.
TEST_F(OutputFiles, WhatStandardOutputHoldsGoesBeforeAFileWrittenThroughIt) {
    const std::string log = path("log.txt");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || dup2(fd, 1) != 1) _exit(2);
        std::printf("printed first, ");  // held in the stream's buffer: no line end
        OutputFile f;
        if (!open_output(f, "/dev/stdout")) _exit(3);
        output_printf(f, "written second\n");
        std::string failure;
        if (!finish_output(f, failure)) _exit(4);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(slurp(log), "printed first, written second\n");
}

TEST_F(OutputFiles, WhatCanBeMadeIsToldWithoutTouchingIt) {
    const std::string old = write("old.txt", "old\n");
    std::filesystem::create_directories(path("folder"));
    const struct {
        std::string name;
        bool can;
    } cases[] = {
        {old, true},         {path("new.txt"), true}, {path("missing/new.txt"), false}, {path("folder"), false},
        {"/dev/null", true}, {"/dev/stderr", true},
    };
    for (const auto& c : cases) EXPECT_EQ(output_can_be_made(c.name.c_str()), c.can) << c.name;
    EXPECT_EQ(slurp(old), "old\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "old.txt"}));
}

// A folder that takes no temporary: the file is rewritten in place, and the
// operator is told so before it is. Run as an unprivileged user, whom the
// folder's mode stops.
TEST_F(OutputFiles, AFileRewrittenInPlaceIsAnnounced) {
    const uid_t nobody = 65534;
    const std::string ro = path("ro");
    std::filesystem::create_directories(ro);
    const std::string out = ro + "/out.txt", said = path("said.txt");
    std::ofstream(out) << "old\n";
    ASSERT_EQ(chmod(out.c_str(), 0666), 0);
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (err < 0 || dup2(err, 2) < 0) _exit(2);
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(3);
        if (!output_can_be_made(out.c_str())) _exit(4);
        OutputFile f;
        if (!open_output(f, out.c_str())) _exit(5);
        output_printf(f, "new\n");
        std::string failure;
        _exit(finish_output(f, failure) ? 0 : 6);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    chmod(ro.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(ws));
    ASSERT_EQ(WEXITSTATUS(ws), 0);
    EXPECT_EQ(slurp(out), "new\n");
    EXPECT_EQ(slurp(said), out +
                               ": its folder takes no temporary file; it is written in place, and an interruption "
                               "can leave it part-written\n");
}

// In a child: one and two rewritten as a set, with what arrange sets up just
// before the set is placed; the child goes on afterwards, as the program
// would, until a signal ends it. Its wait status.
int place_a_set_in_a_child(const std::string& one, const std::string& two, void (*arrange)()) {
    const pid_t pid = fork();
    if (pid == 0) {
        OutputFile a, b;
        if (!open_output(a, one.c_str()) || !open_output(b, two.c_str())) _exit(2);
        output_printf(a, "new\n");
        output_printf(b, "new\n");
        std::string failure;
        if (!complete_output(a, failure) || !complete_output(b, failure)) _exit(3);
        arrange();
        (void)place_outputs({&a, &b}, failure);
        sleep(5);
        _exit(0);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    return ws;
}

// A set of files is put in place whole: a signal that comes after the
// first rename waits until the last is done.
TEST_F(OutputFiles, NoSignalComesBetweenTheFilesOfASet) {
    const std::string one = write("one.txt", "old\n"), two = write("two.txt", "old\n");
    const int ws = place_a_set_in_a_child(one, two, [] {
        temporary_shim::after = temporary_shim::After::rename_then_raise;
        temporary_shim::signal_number = SIGTERM;
    });
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGTERM);
    EXPECT_EQ(slurp(one), "new\n");
    EXPECT_EQ(slurp(two), "new\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"one.txt", "two.txt"}));
}

// A signal taken by another thread (one that holds nothing back, as a Python
// thread or a formatter may) while a set is being placed waits for the set:
// otherwise it removes the temporaries not yet renamed and leaves the set mixed.
TEST_F(OutputFiles, ASignalOnAnotherThreadWaitsForTheSetBeingPlaced) {
    const std::string one = write("one.txt", "old\n"), two = write("two.txt", "old\n");
    const int ws = place_a_set_in_a_child(one, two, [] {
        pthread_t idle;
        if (pthread_create(
                &idle, nullptr,
                [](void*) -> void* {
                    for (;;) pause();
                },
                nullptr) != 0)
            _exit(4);
        temporary_shim::other_thread = idle;
        temporary_shim::after = temporary_shim::After::rename_then_signal_other_thread;
        temporary_shim::signal_number = SIGTERM;
    });
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGTERM);
    EXPECT_EQ(slurp(one), "new\n");
    EXPECT_EQ(slurp(two), "new\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"one.txt", "two.txt"}));
}

}  // namespace
