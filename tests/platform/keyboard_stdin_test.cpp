// Keys from a file, a pipe and a terminal.
#include "platform/keyboard_stdin.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// kbhit looks at a pipe or terminal only now and then; this polls it the way
// the training loop does until it reports a key or a generous bound passes.
bool kbhit_soon(KeySource& keys) {
    for (long i = 0; i < 400'000'000; ++i)
        if (keys.kbhit()) return true;
    return false;
}

void write_all(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

struct Pipe {
    Pipe() { EXPECT_EQ(pipe(fd), 0); }
    ~Pipe() {
        close_write();
        if (fd[0] >= 0) close(fd[0]);
    }
    void close_write() {
        if (fd[1] >= 0) close(fd[1]);
        fd[1] = -1;
    }
    int fd[2] = {-1, -1};
};

TEST(FileKeys, EveryByteInOrderThenEscForEver) {
    char name[] = "/tmp/morvane-keys-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    // More than one read's worth, every byte value, an Esc and a 0 among them.
    std::string bytes;
    for (int i = 0; i < 1300; ++i) bytes += char(i % 256);
    write_all(fd, bytes);
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    auto keys = open_fd_keys(fd);
    for (int i = 0; i < 1300; ++i) {
        ASSERT_TRUE(keys->kbhit()) << i;  // a file's keys are seen at once
        ASSERT_EQ(keys->getch(), i % 256) << i;
    }
    EXPECT_FALSE(keys->kbhit());
    EXPECT_EQ(keys->getch(), key::esc);
    EXPECT_EQ(keys->getch(), key::esc);
    EXPECT_FALSE(keys->kbhit());
    close(fd);
}

TEST(PipeKeys, BytesInOrderAndTheScanCodeOfAnExtendedKeyIsBuffered) {
    Pipe p;
    write_all(p.fd[1], std::string("E\0Hx", 4));
    p.close_write();
    auto keys = open_fd_keys(p.fd[0]);
    EXPECT_TRUE(keys->kbhit());
    EXPECT_FALSE(keys->buffered());
    EXPECT_EQ(keys->getch(), 'E');
    EXPECT_FALSE(keys->buffered());
    EXPECT_EQ(keys->getch(), 0);
    EXPECT_TRUE(keys->buffered());
    EXPECT_EQ(keys->getch(), key::up);
    EXPECT_FALSE(keys->buffered());
    EXPECT_EQ(keys->getch(), 'x');
    EXPECT_EQ(keys->getch(), key::esc);
    EXPECT_EQ(keys->getch(), key::esc);
    EXPECT_FALSE(keys->kbhit());
}

TEST(PipeKeys, KeysArrivingLaterAreSeenByKbhitWithoutBlocking) {
    Pipe p;
    auto keys = open_fd_keys(p.fd[0]);
    for (int i = 0; i < 10000; ++i) ASSERT_FALSE(keys->kbhit());
    write_all(p.fd[1], "e");
    EXPECT_TRUE(kbhit_soon(*keys));
    EXPECT_TRUE(keys->kbhit());  // the key stays waiting
    EXPECT_EQ(keys->getch(), 'e');
    write_all(p.fd[1], "\x11");
    EXPECT_EQ(keys->getch(), key::ctrl_q);  // a blocking read takes it straight away
    p.close_write();
    EXPECT_EQ(keys->getch(), key::esc);
    EXPECT_FALSE(keys->kbhit());
}

TEST(StdinKeys, ReadsStandardInput) {
    Pipe p;
    write_all(p.fd[1], "Ad");
    p.close_write();
    int saved = dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(p.fd[0], STDIN_FILENO), STDIN_FILENO);
    auto keys = open_stdin_keys();
    EXPECT_EQ(keys->getch(), 'A');
    EXPECT_EQ(keys->getch(), 'd');
    EXPECT_EQ(keys->getch(), key::esc);
    keys.reset();
    dup2(saved, STDIN_FILENO);
    close(saved);
}

// A pseudo-terminal: the test types on the master side, the source reads the
// slave side as a program reads its terminal.
class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        ASSERT_EQ(tcgetattr(slave, &original), 0);
        ASSERT_TRUE(original.c_lflag & ECHO);
        ASSERT_TRUE(original.c_lflag & ICANON);
    }
    void TearDown() override {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    struct termios now() const {
        struct termios t {};
        tcgetattr(slave, &t);
        return t;
    }
    bool restored() const {
        struct termios t = now();
        return t.c_lflag == original.c_lflag && t.c_iflag == original.c_iflag && t.c_cc[VMIN] == original.c_cc[VMIN] &&
               t.c_cc[VTIME] == original.c_cc[VTIME];
    }
    bool raw() const {
        struct termios t = now();
        return !(t.c_lflag & (ECHO | ICANON | IEXTEN)) && (t.c_lflag & ISIG) && !(t.c_iflag & (IXON | ICRNL));
    }
    void type(const std::string& bytes) { write_all(master, bytes); }

    int master = -1, slave = -1;
    struct termios original {};
};

TEST_F(Terminal, RawWhileOpenAndRestoredAfter) {
    {
        auto keys = open_fd_keys(slave);
        EXPECT_TRUE(raw());
        type("q");
        EXPECT_EQ(keys->getch(), 'q');
        // No echo: nothing comes back on the master side.
        struct pollfd pfd {
            master, POLLIN, 0
        };
        EXPECT_EQ(poll(&pfd, 1, 50), 0);
    }
    EXPECT_TRUE(restored());
}

TEST_F(Terminal, KeysAndEscapeSequences) {
    auto keys = open_fd_keys(slave);
    type("\x1b[A\x11\r\x1b[6~\x1bOHe");
    std::vector<int> got;
    std::vector<bool> held;
    for (int i = 0; i < 9; ++i) {
        got.push_back(keys->getch());
        held.push_back(keys->buffered());
    }
    EXPECT_EQ(got, (std::vector<int>{key::extended, key::up, key::ctrl_q, key::enter, key::extended, key::page_down,
                                     key::extended, key::home, 'e'}));
    EXPECT_EQ(held, (std::vector<bool>{true, false, false, false, true, false, true, false, false}));
    // A lone Esc is the Esc key once nothing follows it.
    type("\x1b");
    EXPECT_EQ(keys->getch(), key::esc);
    type("\x1b");
    EXPECT_TRUE(kbhit_soon(*keys));
    EXPECT_EQ(keys->getch(), key::esc);
    type("\x1b[D");
    EXPECT_TRUE(kbhit_soon(*keys));
    EXPECT_EQ(keys->getch(), 0);
    EXPECT_EQ(keys->getch(), key::left);
}

TEST_F(Terminal, AnArrowWhoseBytesComeInTwoReadsIsTheArrow) {
    // A terminal over a slow link may send Esc in one packet and "[A" in the
    // next, well within the lone-Esc wait: that is still the arrow, whether
    // the program is waiting for a key or polling for one.
    auto keys = open_fd_keys(slave);
    for (const bool polling : {false, true}) {
        type("\x1b");
        if (polling)
            for (int i = 0; i < 1000; ++i) keys->kbhit();
        std::thread rest([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            type("[A");
        });
        if (polling) {
            EXPECT_TRUE(kbhit_soon(*keys));
        }
        EXPECT_EQ(keys->getch(), key::extended) << polling;
        EXPECT_EQ(keys->getch(), key::up) << polling;
        rest.join();
    }
}

TEST_F(Terminal, RestoredOnEveryWayOut) {
    struct Case {
        const char* name;
        int signal;  // 0: a normal exit without closing the source
    } cases[] = {{"exit", 0},        {"SIGINT", SIGINT},   {"SIGTERM", SIGTERM},
                 {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}, {"abort", SIGABRT}};
    for (const Case& c : cases) {
        ASSERT_TRUE(restored()) << c.name;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            struct rlimit no_core {
                0, 0
            };
            setrlimit(RLIMIT_CORE, &no_core);        // SIGQUIT and SIGABRT would leave a core file
            static std::unique_ptr<KeySource> keys;  // never destroyed on purpose
            keys = open_fd_keys(slave);
            char b = 1;
            if (write(ready[1], &b, 1) != 1) _exit(3);
            if (c.signal)
                raise(c.signal);
            else
                exit(0);
            _exit(4);  // the signal did not end the process
        }
        close(ready[1]);
        char b = 0;
        ASSERT_EQ(read(ready[0], &b, 1), 1) << c.name;
        close(ready[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (c.signal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << " status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        }
        EXPECT_TRUE(restored()) << c.name;
    }
}

TEST_F(Terminal, SuspendRestoresAndContinuingTakesRawModeAgain) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A group of its own whose parent is outside it: the kernel stops
        // such a group on SIGTSTP even when the test runs without job
        // control (an orphaned group would ignore the signal).
        setpgid(0, 0);
        auto keys = open_fd_keys(slave);
        char b = 1;
        if (write(ready[1], &b, 1) != 1) _exit(3);
        raise(SIGTSTP);
        if (write(ready[1], &b, 1) != 1) _exit(3);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char b;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    EXPECT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(restored());
    kill(pid, SIGCONT);
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    EXPECT_TRUE(raw());
    kill(pid, SIGTERM);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(restored());
    close(ready[0]);
}

}  // namespace
