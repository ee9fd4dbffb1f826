// Which names stand for a descriptor the process holds: the standard ones,
// /dev/fd/N and /proc/{self,thread-self,PID}/fd/N with N a whole decimal
// number of an open descriptor. Anything else is a plain name, opened anew.

#include "platform/descriptor_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(DescriptorName, IsAWholeNumberOfAnOpenDescriptorUnderAKnownFolder) {
    // Descriptor 0 must be open, so that a name read as 0 by mistake shows.
    if (fcntl(0, F_GETFD) == -1) {
        ASSERT_EQ(open("/dev/null", O_RDONLY), 0);
    }
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 3);
    const std::string n = std::to_string(fd);
    const std::string own = std::to_string(getpid());
    const std::string parent = std::to_string(getppid());
    // fd + 2^32 and fd + 2^64 read as fd if the digits wrapped round.
    const std::string wrapped = std::to_string((1LL << 32) + fd);
    const std::string wrapped_twice = "18446744073709551616";  // 2^64, read as 0 if it wrapped
    // Every digit counts, the highest too: a descriptor numbered with a 9.
    int nine = 9;
    while (fcntl(nine, F_GETFD) != -1) nine += 10;
    ASSERT_EQ(dup2(fd, nine), nine);
    struct Case {
        std::string name;
        int fd;
    } cases[] = {
        {"/dev/stdin", 0},
        {"/dev/stdout", 1},
        {"/dev/stderr", 2},
        {"/dev/fd/" + n, fd},
        {"/proc/self/fd/" + n, fd},
        {"/proc/thread-self/fd/" + n, fd},
        {"/proc/" + own + "/fd/" + n, fd},
        {"/dev/fd/0", 0},
        {"/dev/fd/00" + n, fd},
        {"/dev/fd/" + std::to_string(nine), nine},
        {"/proc/" + parent + "/fd/" + n, -1},  // another process's descriptor
        {"/dev/fd/", -1},
        {"/proc/self/fd/", -1},
        {"/dev/fd/+" + n, -1},
        {"/dev/fd/-" + n, -1},
        {"/dev/fd/" + n + "x", -1},
        {"/dev/fd/" + n + "/", -1},
        {"/dev/fd/" + wrapped, -1},
        {"/dev/fd/" + wrapped_twice, -1},
        {"/dev/fd/987", -1},  // not open
        {"/dev/fdx/" + n, -1},
        {"dev/fd/" + n, -1},
        {"/dev/stdout2", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(named_descriptor(c.name.c_str()), c.fd) << c.name;
    close(nine);
    close(fd);
    EXPECT_EQ(named_descriptor(("/dev/fd/" + n).c_str()), -1) << "closed";
}

}  // namespace
