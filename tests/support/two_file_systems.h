#pragma once
// Two fresh tmpfs file systems, mounted in a user and mount namespace of the
// calling process's own (a forked child: the namespace is for good): their
// first files share an inode number, which only a device tells apart. No
// root needed where unprivileged namespaces are allowed.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace two_file_systems {

inline bool write_text(const char* file, const std::string& text) {
    const int fd = open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

// Mounts a tmpfs of the given size (mount's "size=" value) on each of the
// folders a and b; false when this system allows no such namespace.
inline bool mount_two(const std::string& a, const std::string& b, const char* size) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    write_text("/proc/self/setgroups", "deny");
    if (!write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return false;
    // Nothing mounted here reaches the namespace we came from.
    // The source and type are ignored for a change of propagation, but named:
    // a checker of system calls takes a null there for an error.
    if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = std::string("size=") + size;
    return mount("none", a.c_str(), "tmpfs", 0, options.c_str()) == 0 &&
           mount("none", b.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace two_file_systems
