// The output files are complete or as they were: write errors are reported
// with the file's name, an interrupted write leaves the old file in place,
// and special files are written straight, never replaced.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

#include "driver/runs.h"
#include "net/activations.h"
#include "net/output_file.h"
#include "net/weights.h"
#include "net_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A network whose files are a few kilobytes: 64 nodes of 8 weights, 16
// patterns of 64 activations.
struct Filled : AllocatedNetwork {
    Filled() : AllocatedNetwork(16, 8, 64) {
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 8; ++j) net.Weights[i][j] = float(i * 8 + j) / 1000.0f;
        for (int p = 0; p < 16; ++p)
            for (int j = 0; j < 64; ++j) net.out2[p][j] = float(p - j) / 7.0f;
        for (int j = 0; j < 64; ++j) net.Dead[j] = float(j % 3 == 0);
    }
};

struct Writer {
    const char* what;
    std::function<void(Network&, const char*)> write;
};
const Writer writers[] = {
    {"weights", [](Network& n, const char* f) { writeweights(n, f); }},
    {"activations", [](Network& n, const char* f) { writeactivations(n, f); }},
    {"dead nodes", [](Network& n, const char* f) { writedead(n, f); }},
};

// Files beyond `bytes` cannot grow while the object lives: a disk that
// fills up after the file was opened.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lim = saved_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    sighandler_t oldHandler_;
};

class OutputFiles : public TempDirTest {
protected:
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    static mode_t mode_of(const std::string& f) {
        struct stat st;
        return stat(f.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    }
};

TEST_F(OutputFiles, AFailedWriteNamesTheFileAndLeavesTheOldOneInPlace) {
    for (const Writer& w : writers) {
        Filled a;
        const std::string old = "the file of an earlier run\n";
        std::string out = write("out.txt", old);
        int status = 0;
        std::string message;
        {
            FileSizeLimit full(100);
            message = fatal_message([&] { w.write(a.net, out.c_str()); }, &status);
        }
        EXPECT_EQ(message, "error writing " + out + ": File too large\n") << w.what;
        EXPECT_EQ(status, 1) << w.what;
        EXPECT_EQ(slurp(out), old) << w.what;
        EXPECT_EQ(names(), std::vector<std::string>{"out.txt"}) << w.what << ": no temporary left";

        // The same with no earlier file: nothing is left at all.
        fs::remove(out);
        {
            FileSizeLimit full(100);
            message = fatal_message([&] { w.write(a.net, out.c_str()); });
        }
        EXPECT_EQ(message, "error writing " + out + ": File too large\n") << w.what;
        EXPECT_TRUE(names().empty()) << w.what;
    }
}

TEST_F(OutputFiles, AFullDeviceIsAnError) {
    for (const Writer& w : writers) {
        Filled a;
        int status = 0;
        EXPECT_EQ(fatal_message([&] { w.write(a.net, "/dev/full"); }, &status),
                  "error writing /dev/full: No space left on device\n")
            << w.what;
        EXPECT_EQ(status, 1);
        struct stat st;
        ASSERT_EQ(stat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << w.what;
    }
}

TEST_F(OutputFiles, DevicesAndFifosAreWrittenStraightAndStayWhatTheyAre) {
    for (const Writer& w : writers) {
        Filled a;
        EXPECT_EQ(fatal_message([&] { w.write(a.net, "/dev/null"); }), "") << w.what;
        struct stat st;
        ASSERT_EQ(stat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << w.what << ": /dev/null must never be renamed over";

        // A FIFO gets the same text a regular file gets.
        std::string plain = path("plain.txt"), fifo = path("fifo");
        w.write(a.net, plain.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string received;
        std::thread reader([&] { received = slurp(fifo); });
        EXPECT_EQ(fatal_message([&] { w.write(a.net, fifo.c_str()); }), "") << w.what;
        reader.join();
        EXPECT_EQ(received, slurp(plain)) << w.what;
        ASSERT_EQ(stat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << w.what;
        EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "plain.txt"})) << w.what;
        fs::remove(fifo);
        fs::remove(plain);
    }
}

TEST_F(OutputFiles, ReplacedWholeWithNoTemporaryLeft) {
    for (const Writer& w : writers) {
        Filled a;
        std::string fresh = path("fresh.txt");
        w.write(a.net, fresh.c_str());
        std::string out = write("out.txt", std::string(100000, 'x'));
        w.write(a.net, out.c_str());
        EXPECT_EQ(slurp(out), slurp(fresh)) << w.what;
        EXPECT_EQ(names(), (std::vector<std::string>{"fresh.txt", "out.txt"})) << w.what;
        fs::remove(fresh);
    }
}

TEST_F(OutputFiles, ModeOfAFreshFileOrOfTheReplacedOne) {
    const mode_t saved = umask(022);
    struct Case {
        mode_t mask;
        mode_t existing;  // 0: no earlier file
        mode_t want;
    } cases[] = {
        {022, 0, 0644}, {077, 0, 0600}, {002, 0, 0664}, {0, 0, 0666},
        {022, 0600, 0600}, {077, 0644, 0644}, {022, 0751, 0751},
    };
    for (const Case& c : cases) {
        Filled a;
        std::string out = path("out.txt");
        fs::remove(out);
        if (c.existing) {
            write("out.txt", "old\n");
            chmod(out.c_str(), c.existing);
        }
        umask(c.mask);
        writeweights(a.net, out.c_str());
        umask(022);
        EXPECT_EQ(mode_of(out), c.want) << std::oct << c.mask << " " << c.existing;
    }
    umask(saved);
}

TEST_F(OutputFiles, ALinkKeepsPointingAtTheFileItNames) {
    Filled a;
    fs::create_directories(dir / "real");
    std::string realFile = write("real/w.txt", "old\n");
    fs::create_symlink(dir / "real" / "w.txt", dir / "link.txt");
    writeweights(a.net, path("link.txt").c_str());
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_NE(slurp(realFile), "old\n");
    EXPECT_EQ(slurp(realFile), slurp(path("link.txt")));
    EXPECT_EQ(names(), (std::vector<std::string>{"link.txt", "real"}));
    std::vector<std::string> inReal;
    for (const auto& e : fs::directory_iterator(dir / "real")) inReal.push_back(e.path().filename().string());
    EXPECT_EQ(inReal, std::vector<std::string>{"w.txt"});
}

TEST_F(OutputFiles, NamesThatCannotBeCreatedKeepTheirMessages) {
    fs::create_directories(dir / "folder");
    for (const std::string& out : {path("missing/w.txt"), path("folder"), path("folder/"), std::string()}) {
        Filled a;
        int status = 0;
        EXPECT_EQ(fatal_message([&] { writeweights(a.net, out.c_str()); }, &status), "can't open file " + out + "\n");
        EXPECT_EQ(status, 1);
        // The results go to standard error instead.
        CaptureStderr();
        EXPECT_EQ(fatal_message([&] { writeactivations(a.net, out.c_str()); }), "");
        std::string err = GetCapturedStderr();
        EXPECT_EQ(err.substr(0, out.size() + 17), "can't open file " + out + "\n") << out;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1 + 16 * 64) << out;
        EXPECT_EQ(fatal_message([&] { writedead(a.net, out.c_str()); }, &status), "can't create file " + out + "\n");
        EXPECT_EQ(status, 1);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"folder"});
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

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
        try {
            finish_output(f);
        } catch (const Fatal&) {
            _exit(4);
        }
        _exit(0);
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
    finish_output(f);
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(slurp(out), "x\n");
}

}  // namespace
