/*
 * Reduces a name or an open descriptor to a FileIdentity and compares two of them. A file that
 * stat finds is known by device and inode, a name it does not find by its resolved path, and
 * anything that is not a regular file matches nothing. is_guarded identifies the new name once,
 * then tries the held identities and after them the stored names, which it identifies afresh on
 * each call.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/descriptor_name.h"

namespace {

FileIdentity from_stat(const struct stat& st) {
    FileIdentity id;
    id.special = !S_ISREG(st.st_mode);
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
}

// Where writing name would create a file: a dangling symbolic link creates
// the file it names, so the chain is followed before the path is resolved.
std::string resolved_path(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    // Forty hops at most, so links that point at each other in a circle cannot keep the loop
    // going.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat lst;
        if (lstat(p.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) break;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        // A relative target counts from the link's own folder: /a/link naming b/c gives /a/b/c.
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal().string() : r.string();
}

}  // namespace

FileIdentity identify_descriptor(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0) return from_stat(st);
    FileIdentity none;
    // A descriptor that fstat refuses is marked special, so is_same_file matches it with nothing.
    none.special = true;
    return none;
}

FileIdentity identify_file(const char* name) {
    const int fd = named_descriptor(name);
    if (fd >= 0) return identify_descriptor(fd);
    struct stat st;
    if (stat(name, &st) == 0) return from_stat(st);
    FileIdentity id;
    id.path = resolved_path(name);
    return id;
}

bool is_same_file(const FileIdentity& a, const FileIdentity& b) {
    if (a.special || b.special || a.exists != b.exists) return false;
    return a.exists ? a.dev == b.dev && a.ino == b.ino : a.path == b.path;
}

void guard_name(GuardedFiles& guarded, const std::string& name) {
    if (std::find(guarded.names.begin(), guarded.names.end(), name) == guarded.names.end())
        guarded.names.push_back(name);
}

bool is_guarded(const GuardedFiles& guarded, const char* name, std::string& which) {
    const FileIdentity id = identify_file(name);
    for (const FileIdentity& held : guarded.held)
        if (is_same_file(id, held)) {
            which.clear();
            return true;
        }
    for (const std::string& other : guarded.names)
        if (is_same_file(id, identify_file(other.c_str()))) {
            which = other;
            return true;
        }
    return false;
}
