// A page the report cannot put in place is said so, like any other file of
// the report it fails to write, and the page there stays as it was.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "driver_support.h"
#include "spawn_program.h"

namespace {

using namespace driver_test;

// Sets or clears a file's immutable flag, which makes a rename over it fail;
// false where the file system or the user's rights do not allow it.
bool set_immutable(const char* path, bool on) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}

struct ImmutableFile {
    std::string path;
    bool set;
    explicit ImmutableFile(std::string p) : path(std::move(p)), set(set_immutable(path.c_str(), true)) {}
    ~ImmutableFile() {
        if (set) set_immutable(path.c_str(), false);
    }
};

TEST(ReportSession, APageThatCannotReplaceTheOldOneIsSaidSo) {
    ScratchDir dir;
    std::filesystem::create_directory("rep");
    write_file("rep/index.html", "old");
    write_file("r.run", "1\na.results RAMDOM/S RAMDOM a.weights 20 3 2 9 0.5 a.dead\n");
    const ImmutableFile old_page("rep/index.html");
    if (!old_page.set) GTEST_SKIP() << "no immutable files here";
    const Finished reported = run_morvane({"r.run"}, "/dev/null", {{"MORVANE_SEED", "3"}, {"MORVANE_REPORT", "rep"}});
    EXPECT_EQ(reported.status, 0);
    EXPECT_NE(reported.err.find("MORVANE_REPORT: error writing rep/index.html: "), std::string::npos) << reported.err;
    EXPECT_NE(reported.err.find("; the report stops here\n"), std::string::npos) << reported.err;
    EXPECT_EQ(read_file("rep/index.html"), "old");
}

}  // namespace
