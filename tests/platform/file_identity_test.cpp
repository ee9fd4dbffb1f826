// Whether two names are one file, by device and inode. Inode numbers are only
// unique within one file system: two file systems may hold files with the
// same number, and those are two files.

#include "platform/file_identity.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "support/temp_dir.h"
#include "support/two_file_systems.h"

namespace {

class FileIdentities : public TempDirTest {};

// A file in /dev/shm and one in the scratch folder (two file systems), the
// second's inode number made the first's: still two files. The same file
// under two names stays one.
TEST_F(FileIdentities, AreTheDeviceAndTheInodeNotTheInodeAlone) {
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    char templ[] = "/dev/shm/morvane-identity-XXXXXX";
    const int fd = mkstemp(templ);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string here = write("here.txt", "1\n");
    ASSERT_EQ(link(here.c_str(), path("there.txt").c_str()), 0);

    const FileIdentity shm = identify_file(templ);
    FileIdentity local = identify_file(here.c_str());
    unlink(templ);
    ASSERT_TRUE(shm.exists && local.exists);
    ASSERT_NE(shm.dev, local.dev) << "/dev/shm and " << dir << " are one file system";
    EXPECT_TRUE(is_same_file(local, identify_file(path("there.txt").c_str())));
    local.ino = shm.ino;
    EXPECT_FALSE(is_same_file(local, shm));
    EXPECT_FALSE(is_same_file(shm, local));
}

// The same, with files that really share an inode number: two fresh tmpfs
// file systems, mounted in a namespace of a child of our own, number their
// files alike. The child answers through its status.
enum ChildStatus { BothTwo = 0, TakenAsOne = 1, NoNamespace = 2, NoEqualNumbers = 3, LinkNotOne = 4 };

int compare_in_namespace(const std::string& base) {
    const std::string a = base + "/a", b = base + "/b";
    if (!two_file_systems::mount_two(a, b, "64k")) return NoNamespace;
    const std::string in_a = a + "/f", in_b = b + "/f", also_a = a + "/g";
    for (const std::string& f : {in_a, in_b}) {
        const int fd = open(f.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return NoEqualNumbers;
        close(fd);
    }
    if (link(in_a.c_str(), also_a.c_str()) != 0) return NoEqualNumbers;
    struct stat sa, sb;
    if (stat(in_a.c_str(), &sa) != 0 || stat(in_b.c_str(), &sb) != 0) return NoEqualNumbers;
    if (sa.st_ino != sb.st_ino || sa.st_dev == sb.st_dev) return NoEqualNumbers;
    if (!is_same_file(identify_file(in_a.c_str()), identify_file(also_a.c_str()))) return LinkNotOne;
    return is_same_file(identify_file(in_a.c_str()), identify_file(in_b.c_str())) ? TakenAsOne : BothTwo;
}

TEST_F(FileIdentities, OneInodeNumberOnTwoFileSystemsIsTwoFiles) {
    std::filesystem::create_directory(dir / "a");
    std::filesystem::create_directory(dir / "b");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(compare_in_namespace(dir.string()));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    switch (WEXITSTATUS(status)) {
    case NoNamespace:
        GTEST_SKIP() << "no user and mount namespace to mount two tmpfs in";
    case NoEqualNumbers:
        GTEST_SKIP() << "two fresh tmpfs did not number their first files alike";
    case LinkNotOne:
        FAIL() << "one file under two names was taken as two files";
        break;
    case TakenAsOne:
        FAIL() << "two files with one inode number on two file systems were taken as one";
        break;
    case BothTwo:
        break;
    default:
        FAIL() << "child status " << WEXITSTATUS(status);
    }
}

}  // namespace
