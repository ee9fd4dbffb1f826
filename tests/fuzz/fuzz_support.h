#pragma once
// Shared pieces of the fuzz targets: the input as a file the readers can
// open by name, kept in memory so that an execution costs no disk access.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz {

// The name of a file that holds exactly the given bytes; the same memory
// file is reused by every call.
inline const char* as_file(const uint8_t* data, size_t size) {
    static int fd = -1;
    static std::string name;
    if (fd < 0) {
        fd = memfd_create("morvane-fuzz", 0);
        if (fd < 0) std::abort();
        name = "/proc/self/fd/" + std::to_string(fd);
    }
    if (ftruncate(fd, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0) std::abort();
        done += size_t(n);
    }
    return name.c_str();
}

// Stops the fuzzer on a broken promise of the code under test.
inline void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace fuzz
