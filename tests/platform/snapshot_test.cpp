// Screen snapshots written while the program waits for keys.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <png.h>
#include <string>
#include <vector>

#include "platform/scripted_keys.h"
#include "platform/snapshot_keys.h"
#include "platform/snapshot_png.h"
#include "temporary_shim.h"

namespace {

namespace fs = std::filesystem;

// The sixteen colours of the standard palette, written out here so that a
// wrong entry in the program's own table cannot pass.
constexpr uint32_t STANDARD_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

struct Rgb {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // 0xRRGGBB
};

// Reads any PNG as 8-bit RGB with libpng's simplified interface.
bool read_png(const std::string& path, Rgb& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) return false;
    out.w = int(image.width), out.h = int(image.height);
    out.px.resize(size_t(out.w) * out.h);
    for (size_t i = 0; i < out.px.size(); ++i)
        out.px[i] = uint32_t(buf[3 * i]) << 16 | uint32_t(buf[3 * i + 1]) << 8 | buf[3 * i + 2];
    return true;
}

class Snapshots : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/morvane-snap-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        g = std::make_unique<Graphics>();
        initscreen(*g);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void expect_screen(const std::string& path, const Graphics& want) {
        Rgb img;
        ASSERT_TRUE(read_png(path, img)) << path;
        ASSERT_EQ(img.w, SCREEN_WIDTH);
        ASSERT_EQ(img.h, SCREEN_HEIGHT);
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                ASSERT_EQ(img.px[size_t(y) * SCREEN_WIDTH + x], STANDARD_RGB[want.pixel[y][x]])
                    << path << " " << x << "," << y;
    }
    std::string dir;
    std::unique_ptr<Graphics> g;
};

TEST_F(Snapshots, ExactPaletteColoursInEveryPixel) {
    // All sixteen colours, next to each other at odd and even columns.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) g->pixel[y][x] = uint8_t((x + y / 7) % 16);
    std::string error;
    ASSERT_TRUE(write_screen_png(*g, dir + "/a.png", error)) << error;
    expect_screen(dir + "/a.png", *g);
}

TEST_F(Snapshots, OnePerBlockingWaitNumberedInOrder) {
    ScriptedKeys* script = new ScriptedKeys{'E', 'E', key::extended, key::right, key::esc};
    auto keys = with_snapshots(std::unique_ptr<KeySource>(script), *g, dir);
    std::vector<std::unique_ptr<Graphics>> shown;
    // kbhit never snapshots, nor does the read that takes the key it saw
    // (the training loop's poll).
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(keys->kbhit());
    EXPECT_EQ(keys->getch(), 'E');
    EXPECT_TRUE(files().empty());
    for (int k = 0; k < 4; ++k) {
        setfillstyle(*g, 1, int16_t(k + 1));
        bar(*g, int16_t(10 * k), 0, int16_t(10 * k + 5), 5);
        shown.push_back(std::make_unique<Graphics>(*g));
        keys->getch();
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"00001.png", "00002.png", "00003.png", "00004.png"}));
    for (int k = 0; k < 4; ++k) expect_screen(dir + "/0000" + std::to_string(k + 1) + ".png", *shown[size_t(k)]);
}

// The second half of an extended key comes without waiting: no snapshot.
class HeldScanCode : public KeySource {
public:
    bool kbhit() override { return true; }
    int getch() override {
        held_ = !held_;
        return held_ ? key::extended : key::left;
    }
    bool buffered() const override { return held_; }

private:
    bool held_ = false;
};

TEST_F(Snapshots, NoneForABufferedScanCode) {
    auto keys = with_snapshots(std::make_unique<HeldScanCode>(), *g, dir);
    EXPECT_EQ(keys->getch(), key::extended);
    EXPECT_TRUE(keys->buffered());
    EXPECT_EQ(keys->getch(), key::left);
    EXPECT_EQ(keys->getch(), 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"00001.png", "00002.png"}));
}

TEST_F(Snapshots, MakesAMissingFolder) {
    std::string sub = dir + "/shots";
    auto keys = with_snapshots(std::make_unique<ScriptedKeys>(), *g, sub);
    EXPECT_EQ(keys->getch(), key::esc);
    EXPECT_TRUE(fs::exists(sub + "/00001.png"));
}

TEST_F(Snapshots, AFailedWriteIsReportedOnceAndKeysStillCome) {
    std::string blocked = dir + "/not-a-folder";
    std::FILE* f = std::fopen(blocked.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    auto keys = with_snapshots(std::make_unique<ScriptedKeys>(ScriptedKeys{'a', 'b'}), *g, blocked);
    testing::internal::CaptureStderr();
    EXPECT_EQ(keys->getch(), 'a');
    EXPECT_EQ(keys->getch(), 'b');
    EXPECT_EQ(keys->getch(), key::esc);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "can't write screen snapshot " + blocked + "/00001.png: Not a directory\n");
}

TEST_F(Snapshots, WriteFailureNamesTheReason) {
    std::string error;
    EXPECT_FALSE(write_screen_png(*g, dir + "/missing/x.png", error));
    EXPECT_EQ(error, "No such file or directory");
}

// A termination while a snapshot is being written leaves no partial file.
// The temporary is made a FIFO here (the shim), so the child's write is
// caught midway for certain: it blocks once the pipe is full, with the file
// open, until the signal comes.
TEST_F(Snapshots, ATerminationMidWriteLeavesNoPartialFile) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Noise does not compress: the picture is larger than the pipe holds.
        uint32_t x = 12345;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int c = 0; c < SCREEN_WIDTH; ++c) {
                x = x * 1103515245u + 12345u;
                g->pixel[y][c] = uint8_t(x >> 27);
            }
        temporary_shim::after = temporary_shim::After::fifo;
        auto keys = with_snapshots(std::make_unique<ScriptedKeys>(), *g, dir);
        keys->getch();
        _exit(0);
    }
    // A child left blocked by a failed check would hold the test's output open.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    int fd = -1, ws = 0;
    bool exited = false;
    for (int tries = 0; fd < 0 && !exited && tries < 10000; ++tries) {
        for (const std::string& name : files()) {
            if (name.rfind(".00001.png.", 0) != 0) continue;
            // Made a plain file first, then the FIFO: wait for the FIFO.
            fd = open((dir + "/" + name).c_str(), O_RDONLY | O_NONBLOCK);
            struct stat st;
            if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))) {
                close(fd);
                fd = -1;
            }
        }
        exited = waitpid(pid, &ws, WNOHANG) == pid;
        if (exited) reaper.pid = 0;
        usleep(1000);
    }
    ASSERT_GE(fd, 0) << "no temporary beside the picture";
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    int waiting = 0;
    while (!exited && (ioctl(fd, FIONREAD, &waiting) != 0 || waiting < capacity)) {
        exited = waitpid(pid, &ws, WNOHANG) == pid;
        if (exited) reaper.pid = 0;
        usleep(1000);
    }
    ASSERT_FALSE(exited) << "the child finished a picture that cannot fit the pipe";
    kill(pid, SIGTERM);
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    reaper.pid = 0;
    close(fd);
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGTERM) << "the signal still ends the process";
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// A name planted where a picture is written (a link in a folder others may
// write to) is never followed: the picture goes to a temporary of its own
// and takes the next number no file holds.
TEST_F(Snapshots, APlantedLinkIsNeverFollowed) {
    const std::string victim = dir + "/victim.txt";
    std::FILE* f = std::fopen(victim.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("mine\n", f);
    std::fclose(f);
    const std::string shots = dir + "/shots";
    ASSERT_EQ(mkdir(shots.c_str(), 0777), 0);
    for (const char* planted : {"00001.png.part", "00001.png"})
        ASSERT_EQ(symlink(victim.c_str(), (shots + "/" + planted).c_str()), 0);
    auto keys = with_snapshots(std::make_unique<ScriptedKeys>(), *g, shots);
    EXPECT_EQ(keys->getch(), key::esc);
    std::FILE* in = std::fopen(victim.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char text[16] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, in), 5u);
    std::fclose(in);
    EXPECT_STREQ(text, "mine\n");
    expect_screen(shots + "/00002.png", *g);
}

// Two programs sharing one folder: each picture takes a number of its own,
// and none replaces another's.
TEST_F(Snapshots, TwoSourcesSharingAFolderNeverReplaceEachOthersPictures) {
    Graphics first = *g, second = *g;
    first.pixel[0][0] = 1;
    second.pixel[0][0] = 2;
    auto a = with_snapshots(std::make_unique<ScriptedKeys>(ScriptedKeys{'a', 'a'}), first, dir);
    auto b = with_snapshots(std::make_unique<ScriptedKeys>(ScriptedKeys{'b'}), second, dir);
    EXPECT_EQ(a->getch(), 'a');
    EXPECT_EQ(b->getch(), 'b');
    EXPECT_EQ(a->getch(), 'a');
    EXPECT_EQ(files(), (std::vector<std::string>{"00001.png", "00002.png", "00003.png"}));
    expect_screen(dir + "/00001.png", first);
    expect_screen(dir + "/00002.png", second);
    expect_screen(dir + "/00003.png", first);
}

// A number whose name is one of the files the program guards (a run's
// input, say) is passed over with a notice, that picture skipped.
TEST_F(Snapshots, AGuardedFileIsNeverReplaced) {
    const std::string patterns = dir + "/00001.png";
    std::FILE* f = std::fopen(patterns.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("1 0\n", f);
    std::fclose(f);
    GuardedFiles guarded;
    guard_name(guarded, patterns);
    auto keys = with_snapshots(std::make_unique<ScriptedKeys>(ScriptedKeys{'a'}), *g, dir, &guarded);
    testing::internal::CaptureStderr();
    EXPECT_EQ(keys->getch(), 'a');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "screen snapshot " + patterns +
                                                          " skipped: it is the same file as " + patterns +
                                                          ", which the program reads or writes\n");
    EXPECT_EQ(keys->getch(), key::esc);
    EXPECT_EQ(files(), (std::vector<std::string>{"00001.png", "00002.png"}));
    expect_screen(dir + "/00002.png", *g);
}

}  // namespace
