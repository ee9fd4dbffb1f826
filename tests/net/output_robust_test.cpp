// The output files are complete or as they were: write errors are reported
// with the file's name, an interrupted write leaves the old file in place,
// and special files are written straight, never replaced.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

#include "net/activations.h"
#include "net/dead_nodes.h"
#include "net/weights.h"
#include "net_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A network whose files are a few kilobytes: 64 nodes of 8 weights, 16
// patterns of 64 activations.
struct Filled : AllocatedNetwork {
    // The 512 weights are all different, running from 0 to 0.511, so one written out of place
    // changes the text.
    Filled() : AllocatedNetwork(16, 8, 64) {
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 8; ++j) net.Weights[i][j] = float(i * 8 + j) / 1000.0f;
        // Covers both signs: from -63/7 = -9 at p 0, j 63 up to 15/7 at p 15, j 0.
        for (int p = 0; p < 16; ++p)
            for (int j = 0; j < 64; ++j) net.out2[p][j] = float(p - j) / 7.0f;
        for (int j = 0; j < 64; ++j) net.Dead[j] = float(j % 3 == 0);
    }
};

// The label goes into the failure messages, so a test that loops over the writers shows which one
// broke.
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
    // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends the
    // process. Ignored, it lets the write past the limit fail with EFBIG, which the writer can
    // report. Only the soft limit is lowered; the hard one stays, so the destructor may raise the
    // soft limit again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lim = saved_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    // The limit and the signal handler belong to the whole process, so both go back before the
    // test writes files of its own again.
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
    // Keeps the permission bits together with set-user-ID, set-group-ID and sticky. A file that
    // cannot be examined gives mode_t(-1), which no masked mode equals, so a missing file fails
    // the comparison.
    static mode_t mode_of(const std::string& f) {
        struct stat st;
        return stat(f.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    }
};

TEST_F(OutputFiles, AFailedWriteNamesTheFileAndLeavesTheOldOneInPlace) {
    for (const Writer& w : writers) {
        Filled a;
        const std::string old = "the file of an earlier run\n";
        // Written before the limit is in force, so the old text is complete whatever the limit is.
        std::string out = write("out.txt", old);
        int status = 0;
        std::string message;
        {
            // Each writer's text for this network has to be longer than 100 bytes, or the write
            // would succeed and there would be no message. The inner block ends the limit before
            // the checks.
            FileSizeLimit full(100);
            message = fatal_message([&] { w.write(a.net, out.c_str()); }, &status);
        }
        // The message has to carry the name the caller gave, not that of a temporary, followed by
        // the system's text for EFBIG.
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
        // On Linux this device opens normally and fails each write with ENOSPC, so the error can
        // come only from writing or flushing, not from opening.
        EXPECT_EQ(fatal_message([&] { w.write(a.net, "/dev/full"); }, &status),
                  "error writing /dev/full: No space left on device\n")
            << w.what;
        EXPECT_EQ(status, 1);
        struct stat st;
        ASSERT_EQ(stat("/dev/full", &st), 0);
        // Still a character device: the failed output has not put a regular file in its place.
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
        // Written first, as the reference for what the FIFO must deliver.
        w.write(a.net, plain.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string received;
        // Opening a FIFO for writing blocks until somebody opens it for reading, so the reader has
        // to run on its own thread and start before the writer is called.
        std::thread reader([&] { received = slurp(fifo); });
        EXPECT_EQ(fatal_message([&] { w.write(a.net, fifo.c_str()); }), "") << w.what;
        // The reader finishes when the writing end is closed; only after the join may this thread
        // look at the received text.
        reader.join();
        EXPECT_EQ(received, slurp(plain)) << w.what;
        ASSERT_EQ(stat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << w.what;
        EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "plain.txt"})) << w.what;
        // The next writer makes its FIFO under the same name, and mkfifo fails if the name is
        // taken.
        fs::remove(fifo);
        fs::remove(plain);
    }
}

TEST_F(OutputFiles, ReplacedWholeWithNoTemporaryLeft) {
    for (const Writer& w : writers) {
        Filled a;
        std::string fresh = path("fresh.txt");
        w.write(a.net, fresh.c_str());
        // The old file is far longer than the new text, so writing over it without cutting it
        // would leave a tail of x behind.
        std::string out = write("out.txt", std::string(100000, 'x'));
        w.write(a.net, out.c_str());
        EXPECT_EQ(slurp(out), slurp(fresh)) << w.what;
        EXPECT_EQ(names(), (std::vector<std::string>{"fresh.txt", "out.txt"})) << w.what;
        fs::remove(fresh);
    }
}

// A new file gets 0666 without the bits of the mask, for example 0666 with mask 077 gives 0600. A
// replaced file hands its own mode on and the mask plays no part: 0644 stays 0644 even under 077,
// and the execute bits of 0751 survive.
TEST_F(OutputFiles, ModeOfAFreshFileOrOfTheReplacedOne) {
    const mode_t saved = umask(022);
    struct Case {
        mode_t mask;
        mode_t existing;  // 0: no earlier file
        mode_t want;
    } cases[] = {
        {022, 0, 0644},    {077, 0, 0600},    {002, 0, 0664},    {0, 0, 0666},
        {022, 0600, 0600}, {077, 0644, 0644}, {022, 0751, 0751},
    };
    for (const Case& c : cases) {
        Filled a;
        std::string out = path("out.txt");
        fs::remove(out);
        if (c.existing) {
            write("out.txt", "old\n");
            // An explicit chmod, since the mask does not apply to it and the case gets exactly the
            // mode it names.
            chmod(out.c_str(), c.existing);
        }
        // The mask is process-wide, so it is set just around the write under test and put back to
        // 022 straight after.
        umask(c.mask);
        writeweights(a.net, out.c_str());
        umask(022);
        EXPECT_EQ(mode_of(out), c.want) << std::oct << c.mask << " " << c.existing;
    }
    umask(saved);
}

TEST_F(OutputFiles, ALinkKeepsPointingAtTheFileItNames) {
    // The file the link names exists, or not yet (a dangling link): either
    // way the link stays a link and the file it names receives the output.
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "existing file" : "dangling link");
        Filled a;
        fs::remove_all(dir / "real");
        // Removes the link itself and not what it points at; on the first round neither name
        // exists, which is no error.
        fs::remove(dir / "link.txt");
        fs::create_directories(dir / "real");
        const std::string realFile = path("real/w.txt");
        if (targetExists) write("real/w.txt", "old\n");
        fs::create_symlink(dir / "real" / "w.txt", dir / "link.txt");
        writeweights(a.net, path("link.txt").c_str());
        // Asks about the link without following it: a rename over the link would have made it a
        // regular file.
        EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
        EXPECT_NE(slurp(realFile), "old\n");
        EXPECT_FALSE(slurp(realFile).empty());
        EXPECT_EQ(slurp(realFile), slurp(path("link.txt")));
        EXPECT_EQ(names(), (std::vector<std::string>{"link.txt", "real"}));
        std::vector<std::string> inReal;
        // A temporary left beside the real file would not show in names(), so the target's
        // directory is listed as well.
        for (const auto& e : fs::directory_iterator(dir / "real")) inReal.push_back(e.path().filename().string());
        EXPECT_EQ(inReal, std::vector<std::string>{"w.txt"});
    }
}

TEST_F(OutputFiles, NamesThatCannotBeCreatedKeepTheirMessages) {
    fs::create_directories(dir / "folder");
    // In order: a directory that does not exist, an existing directory, the same with a trailing
    // slash, and the empty name.
    for (const std::string& out : {path("missing/w.txt"), path("folder"), path("folder/"), std::string()}) {
        Filled a;
        int status = 0;
        EXPECT_EQ(fatal_message([&] { writeweights(a.net, out.c_str()); }, &status), "can't open file " + out + "\n");
        EXPECT_EQ(status, 1);
        // The results go to standard error instead.
        CaptureStderr();
        EXPECT_EQ(fatal_message([&] { writeactivations(a.net, out.c_str()); }), "");
        std::string err = GetCapturedStderr();
        // 17 is the 16 characters of "can't open file " plus the line end, so the name's own
        // length completes the first line.
        EXPECT_EQ(err.substr(0, out.size() + 17), "can't open file " + out + "\n") << out;
        // One line for the message and one for each of the 16 * 64 activations, 1025 in all.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1 + 16 * 64) << out;
        EXPECT_EQ(fatal_message([&] { writedead(a.net, out.c_str()); }, &status), "can't create file " + out + "\n");
        EXPECT_EQ(status, 1);
    }
    // The failed attempts leave no file behind, neither next to the folder nor inside it.
    EXPECT_EQ(names(), std::vector<std::string>{"folder"});
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

}  // namespace
