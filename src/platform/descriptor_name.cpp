/*
 * Finds which descriptor of this process a file name spells, by comparing text alone, without
 * touching the file system. Each helper answers -1 for no match, and named_descriptor also turns a
 * number that is not open into -1.
 */
#include "platform/descriptor_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// The descriptor number a whole digit string gives, -1 when it is none.
int descriptor_number(const char* digits) {
    if (*digits == '\0') return -1;
    long n = 0;
    for (const char* c = digits; *c; ++c) {
        if (*c < '0' || *c > '9') return -1;
        n = n * 10 + (*c - '0');
        // Tested after every digit, so n stops growing long before a 64-bit long could overflow,
        // however many digits follow.
        if (n > INT_MAX) return -1;
    }
    return int(n);
}

// The number after prefix, -1 when name does not start with it.
int after_prefix(const char* name, const std::string& prefix) {
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return -1;
    return descriptor_number(name + prefix.size());
}

int descriptor_of_name(const char* name) {
    if (std::strcmp(name, "/dev/stdin") == 0) return 0;
    if (std::strcmp(name, "/dev/stdout") == 0) return 1;
    if (std::strcmp(name, "/dev/stderr") == 0) return 2;
    // The process number is asked for on each call, so a forked child matches its own.
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& prefix :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"), own}) {
        const int fd = after_prefix(name, prefix);
        if (fd >= 0) return fd;
    }
    return -1;
}

}  // namespace

int named_descriptor(const char* name) {
    const int fd = descriptor_of_name(name);
    if (fd < 0 || fcntl(fd, F_GETFD) == -1) return -1;
    return fd;
}
