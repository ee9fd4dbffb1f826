#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/console.h"
#include "platform/descriptor_name.h"
#include "platform/exit_cleanup.h"
#include "platform/fatal.h"

namespace {

// The process's file mode mask. The kernel tells it in /proc without
// changing it; umask() can only read it by setting it, and a file another
// thread made in between would get no mask at all.
mode_t process_umask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return mode_t(mask & 0777);
    }
    static std::mutex setting;
    const std::lock_guard<std::mutex> held(setting);
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The mode a file created by fopen gets.
mode_t fresh_mode() { return 0666 & ~process_umask(); }

// The folder part of a path ("." for a bare name) and the last component.
void split(const std::string& path, std::string& dir, std::string& base) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir.assign(1, '.');
        base = path;
    } else {
        dir = slash == 0 ? std::string(1, '/') : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

// The new name of the file reaches the disk with the folder.
void sync_folder(const std::string& file) {
    std::string dir, base;
    split(file, dir, base);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

// Where the finished file belongs and with which mode and owner; false when
// the name is no regular file or free name, which is then written straight.
struct Replacement {
    std::string target;
    mode_t mode = 0;
    bool existed = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

bool plan_replacement(const char* name, Replacement& r) {
    const size_t len = std::strlen(name);
    if (len == 0 || name[len - 1] == '/') return false;
    struct stat st;
    if (stat(name, &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        r.existed = true;
        r.mode = st.st_mode & 0777;
        r.uid = st.st_uid;
        r.gid = st.st_gid;
        struct stat lst;
        if (lstat(name, &lst) == 0 && S_ISLNK(lst.st_mode)) {
            // Replace the file the link names, and keep the link.
            char* real = realpath(name, nullptr);
            if (!real) return false;
            r.target = real;
            std::free(real);
        } else {
            r.target = name;
        }
        return true;
    }
    if (errno != ENOENT) return false;
    struct stat lst;
    if (lstat(name, &lst) == 0) return false;  // a dangling link: fopen creates its file
    r.target = name;
    r.mode = fresh_mode();
    return true;
}

// The temporary's pattern: hidden, beside the file it replaces.
std::string temporary_template(const std::string& target) {
    std::string dir, base;
    split(target, dir, base);
    std::string prefix;  // a bare name stays a bare name
    if (target.find('/') != std::string::npos) prefix = dir.back() == '/' ? dir : dir + "/";
    return prefix + "." + base + ".XXXXXX";
}

bool open_temporary(OutputFile& out, const Replacement& r) {
    std::string templ = temporary_template(r.target);
    // Armed as it is made: Ctrl-C or a kill while it is open removes it.
    const int fd = make_armed_temporary(templ);
    if (fd < 0) return false;
    const auto give_up = [&] {
        close(fd);
        unlink(templ.c_str());
        disarm_temporary(templ);
        return false;
    };
    if (fchmod(fd, r.mode) != 0) return give_up();
    // Keep the replaced file's owner where we may (as root); otherwise it
    // becomes ours, as any new file would.
    if (r.existed && (r.uid != geteuid() || r.gid != getegid())) (void)fchown(fd, r.uid, r.gid);
    FILE* fp = fdopen(fd, "w");
    if (!fp) return give_up();
    out.fp = fp;
    out.temp = templ;
    out.target = r.target;
    return true;
}

bool is_writable_descriptor(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

// A descriptor name is written through a copy of its descriptor: appending
// where it appends, from where it stands otherwise, never truncated.
bool open_descriptor(OutputFile& out, int fd) {
    if (!is_writable_descriptor(fd)) {
        errno = EBADF;
        return false;
    }
    // What our own streams hold goes before the file's text.
    std::fflush(nullptr);
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return false;
    out.fp = fdopen(copy, "w");
    if (out.fp) return true;
    close(copy);
    return false;
}

}  // namespace

OutputFile::~OutputFile() {
    if (fp || !temp.empty()) discard_output(*this);
}

bool open_output(OutputFile& out, const char* name) {
    if (out.fp || !out.temp.empty()) discard_output(out);
    out.name = name;
    out.target = name;
    out.temp.clear();
    out.error = 0;
    const int fd = named_descriptor(name);
    if (fd >= 0) return open_descriptor(out, fd);
    Replacement r;
    if (plan_replacement(name, r)) {
        if (open_temporary(out, r)) return true;
        // A folder that takes no temporary (no write permission there) may
        // still hold a file we may write: that one is rewritten in place,
        // and the operator is told what that risks.
        out.fp = std::fopen(name, "w");
        if (out.fp && r.existed)
            say(out.name +
                ": its folder takes no temporary file; it is written in place, and an interruption can leave it "
                "part-written\n");
        return out.fp != nullptr;
    }
    out.fp = std::fopen(name, "w");
    return out.fp != nullptr;
}

bool open_new_output(OutputFile& out, const std::string& name) {
    if (out.fp || !out.temp.empty()) discard_output(out);
    out.name = name;
    out.error = 0;
    Replacement r;
    r.target = name;
    r.mode = fresh_mode();
    return open_temporary(out, r);
}

int claim_output_name(OutputFile& out, const std::string& name) {
    if (out.temp.empty()) return ENOENT;
    // A link fails where the name is taken, which a rename would replace.
    if (link(out.temp.c_str(), name.c_str()) != 0) return errno;
    unlink(out.temp.c_str());
    out.name = out.target = name;
    sync_folder(name);
    disarm_temporary(out.temp);
    out.temp.clear();
    return 0;
}

bool output_can_be_made(const char* name) {
    if (const int fd = named_descriptor(name); fd >= 0) return is_writable_descriptor(fd);
    struct stat st;
    if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) return !S_ISDIR(st.st_mode);
    Replacement r;
    // Whatever else stands in the way shows when the file is written.
    if (!plan_replacement(name, r)) return true;
    std::string templ = temporary_template(r.target);
    const int fd = make_armed_temporary(templ);
    if (fd >= 0) {
        close(fd);
        unlink(templ.c_str());
        disarm_temporary(templ);
        return true;
    }
    if (!r.existed) return false;
    // Written in place: it must open for writing (not truncated here).
    const int file = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return false;
    close(file);
    return true;
}

void output_printf(OutputFile& out, const char* format, ...) {
    if (!out.fp) return;
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(out.fp, format, args);
    va_end(args);
    if (n < 0 && out.error == 0) out.error = errno ? errno : EIO;
}

void output_write(OutputFile& out, const char* data, size_t size) {
    if (!out.fp || out.error != 0 || size == 0) return;
    errno = 0;
    if (std::fwrite(data, 1, size, out.fp) != size) out.error = errno ? errno : EIO;
}

bool complete_output(OutputFile& out, std::string& failure) {
    if (!out.fp) return true;
    int err = out.error;
    if (std::fflush(out.fp) != 0 && err == 0) err = errno;
    if (std::ferror(out.fp) && err == 0) err = EIO;
    struct stat st;
    const bool regular = fstat(fileno(out.fp), &st) == 0 && S_ISREG(st.st_mode);
    if (regular && fsync(fileno(out.fp)) != 0 && err == 0) err = errno;
    if (std::fclose(out.fp) != 0 && err == 0) err = errno;
    out.fp = nullptr;
    if (err == 0) return true;
    discard_output(out);
    failure = "error writing " + out.name + ": " + std::strerror(err);
    return false;
}

bool place_output(OutputFile& out, std::string& failure) {
    if (out.fp && !complete_output(out, failure)) return false;
    if (out.temp.empty()) return true;
    int err = 0;
    if (std::rename(out.temp.c_str(), out.target.c_str()) != 0) err = errno;
    if (err != 0)
        unlink(out.temp.c_str());
    else
        sync_folder(out.target);
    disarm_temporary(out.temp);
    out.temp.clear();
    if (err == 0) return true;
    failure = "error writing " + out.name + ": " + std::strerror(err);
    return false;
}

bool place_outputs(std::initializer_list<OutputFile*> files, std::string& failure) {
    const EndingSignalsHeld held;
    // A temporary that a signal's clean-up removed (the process went on, as
    // under an interpreter) fails the whole set before any file is replaced.
    for (OutputFile* out : files) {
        struct stat st;
        if (out->fp || out->temp.empty() || stat(out->temp.c_str(), &st) == 0) continue;
        const int err = errno;
        for (OutputFile* other : files) discard_output(*other);
        failure = "error writing " + out->name + ": " + std::strerror(err);
        return false;
    }
    for (OutputFile* out : files)
        if (!place_output(*out, failure)) return false;
    return true;
}

bool finish_output(OutputFile& out, std::string& failure) {
    return complete_output(out, failure) && place_output(out, failure);
}

void finish_output_or_stop(OutputFile& out) {
    std::string failure;
    if (!finish_output(out, failure)) fatal(failure + "\n");
}

void complete_output_or_stop(OutputFile& out) {
    std::string failure;
    if (!complete_output(out, failure)) fatal(failure + "\n");
}

void place_output_or_stop(OutputFile& out) {
    std::string failure;
    if (!place_output(out, failure)) fatal(failure + "\n");
}

void discard_output(OutputFile& out) {
    if (out.fp) std::fclose(out.fp);
    out.fp = nullptr;
    if (!out.temp.empty()) {
        unlink(out.temp.c_str());
        disarm_temporary(out.temp);
        out.temp.clear();
    }
}
