// Loaded into the program (LD_PRELOAD) by the durability and thread-setting
// tests: notes every fsync of a file ('f') or a folder ('d'), every rename
// ('r') and every thread started ('t'), in order, in the file
// MORVANE_SYNC_LOG names, and then does what was asked. A rename to a name
// that ends in MORVANE_FAIL_RENAME_TO fails instead, with EIO: a disk that
// gives up at the last step.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void note(char what) {
    const char* log = getenv("MORVANE_SYNC_LOG");
    if (!log) return;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)!write(fd, &what, 1);
    close(fd);
}

static char kind(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? 'd' : 'f';
}

int fsync(int fd) {
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    note(kind(fd));
    return real(fd);
}

int fdatasync(int fd) {
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    note(kind(fd));
    return real(fd);
}

int rename(const char* from, const char* to) {
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const char* fail = getenv("MORVANE_FAIL_RENAME_TO");
    const size_t n = fail ? strlen(fail) : 0, m = strlen(to);
    if (n > 0 && m >= n && strcmp(to + m - n, fail) == 0) {
        errno = EIO;
        return -1;
    }
    const int r = real(from, to);
    if (r == 0) note('r');
    return r;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    int (*real)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) =
        (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(RTLD_NEXT, "pthread_create");
    note('t');
    return real(thread, attr, start, arg);
}
