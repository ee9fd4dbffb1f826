// The clash check on names that hold one file in two ways, or two files that
// look alike: an output written through a descriptor over a plain name of the
// same file, and two file systems whose files share an inode number.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "driver_support.h"
#include "spawn_program.h"
#include "support/two_file_systems.h"

namespace {

using namespace driver_test;
namespace fs = std::filesystem;

const std::string PATTERNS = "1 0\n0 1\n1 1\n2 1\n";
const std::string EARLIER = "EARLIER\n";
const std::map<std::string, std::string> SEEDED = {{"MORVANE_SEED", "5"}};

std::string run_line(const std::string& results, const std::string& patterns, const std::string& dead) {
    return results + " " + patterns + " RAMDOM w.out 4 3 2 4 0.3 " + dead + "\n";
}

// `morvane a.run > r.txt` with the results on /dev/stdout and the dead file
// named r.txt: one output would replace the file the other is written to.
// Only two descriptor names may share a file (each adds to it in turn).
TEST(Clashes, ADescriptorNameAndAPlainNameOfOneFileAreOneOutput) {
    ScratchDir dir;
    write_file("p.txt", PATTERNS);
    write_file("r.txt", EARLIER);
    write_file("a.run", "1\n" + run_line("/dev/stdout", "p.txt", "r.txt"));
    const int fd = open("r.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Launch l{{"a.run"}, "/dev/null", SEEDED};
    l.outFd = fd;
    const Finished f = launch(l);
    close(fd);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err,
              "a.run: record 1, field 10 (dead file): r.txt is the same file as field 1 (results); each output "
              "needs a file of its own\n");
    EXPECT_EQ(read_file("r.txt"), EARLIER);
    EXPECT_EQ(files_here(), (std::vector<std::string>{"a.run", "p.txt", "r.txt"}));
}

// What the child reports through its status.
enum ChildStatus { Ran = 0, Refused = 1, NoNamespace = 2, NoEqualNumbers = 3 };

// In a user and mount namespace of its own, two fresh tmpfs file systems:
// the pattern file on one, an earlier results file on the other, the first
// file of each and so of one inode number. The run must take them as two.
int run_across_file_systems(const std::string& base) {
    const std::string a = base + "/a", b = base + "/b";
    if (!two_file_systems::mount_two(a, b, "1m")) return NoNamespace;
    const std::string patterns = a + "/p.txt", results = b + "/r.out";
    write_file(patterns, PATTERNS);
    write_file(results, EARLIER);
    struct stat sp, sr;
    if (stat(patterns.c_str(), &sp) != 0 || stat(results.c_str(), &sr) != 0) return NoEqualNumbers;
    if (sp.st_ino != sr.st_ino || sp.st_dev == sr.st_dev) return NoEqualNumbers;
    write_file("a.run", "1\n" + run_line(results, patterns, "d.out"));
    const Finished f = run_morvane({"a.run"}, "/dev/null", SEEDED);
    const bool ran = f.status == 0 && f.err == "" && read_file(patterns) == PATTERNS &&
                     read_file(results).rfind(EARLIER, 0) != 0 && !read_file(results).empty();
    if (!ran) std::fprintf(stderr, "status %d: %s", f.status, f.err.c_str());
    return ran ? Ran : Refused;
}

TEST(Clashes, FilesOfOneInodeNumberOnTwoFileSystemsAreTwoFiles) {
    ScratchDir dir;
    fs::create_directory("a");
    fs::create_directory("b");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(run_across_file_systems(dir.path().string()));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    switch (WEXITSTATUS(status)) {
    case NoNamespace:
        GTEST_SKIP() << "no user and mount namespace to mount two tmpfs in";
    case NoEqualNumbers:
        GTEST_SKIP() << "two fresh tmpfs did not number their first files alike";
    case Refused:
        FAIL() << "the run was refused or its files are wrong (its message above)";
        break;
    case Ran:
        break;
    default:
        FAIL() << "child status " << WEXITSTATUS(status);
    }
}

}  // namespace
