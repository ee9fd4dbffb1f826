/*
 * Puts test versions of mkostemp and rename in front of the C library's. Each finds the next
 * definition of its name through dlsym, calls that first, and then acts on the value a test has
 * put in after. With after left at nothing, both only pass the call on.
 */
#include "temporary_shim.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace temporary_shim {

After after = After::nothing;
int signal_number = SIGTERM;
pthread_t other_thread{};

}  // namespace temporary_shim

extern "C" int mkostemp(char* templ, int flags) {
    using Real = int (*)(char*, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mkostemp"));
    int fd = real(templ, flags);
    if (fd < 0) return fd;
    switch (temporary_shim::after) {
    case temporary_shim::After::nothing:
        break;
    case temporary_shim::After::raise_signal:
        raise(temporary_shim::signal_number);
        break;
    // These two act in rename, so the temporary stays a plain file here.
    case temporary_shim::After::rename_then_raise:
    case temporary_shim::After::rename_then_signal_other_thread:
        break;
    case temporary_shim::After::fifo:
        // The plain file goes first, because mkfifo fails on a name that exists; templ already
        // holds the name the real call filled in.
        close(fd);
        unlink(templ);
        if (mkfifo(templ, 0600) != 0) return -1;
        // Opened for reading too, so that on Linux the open does not wait for another reader.
        fd = open(templ, O_RDWR | flags);
        break;
    }
    return fd;
}

extern "C" int rename(const char* from, const char* to) noexcept {
    using Real = int (*)(const char*, const char*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "rename"));
    const int r = real(from, to);
    if (temporary_shim::after == temporary_shim::After::rename_then_raise) raise(temporary_shim::signal_number);
    if (temporary_shim::after == temporary_shim::After::rename_then_signal_other_thread) {
        pthread_kill(temporary_shim::other_thread, temporary_shim::signal_number);
        usleep(200 * 1000);
    }
    return r;
}
