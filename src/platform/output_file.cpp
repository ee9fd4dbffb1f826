#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/exit_cleanup.h"
#include "platform/fatal.h"

namespace {

// The mode a file created by fopen gets.
mode_t fresh_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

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

bool open_temporary(OutputFile& out, const Replacement& r) {
    std::string dir, base;
    split(r.target, dir, base);
    std::string prefix;  // a bare name stays a bare name
    if (r.target.find('/') != std::string::npos) prefix = dir.back() == '/' ? dir : dir + "/";
    std::string templ = prefix + "." + base + ".XXXXXX";
    const int fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) return false;
    if (fchmod(fd, r.mode) != 0) {
        close(fd);
        unlink(templ.c_str());
        return false;
    }
    // Keep the replaced file's owner where we may (as root); otherwise it
    // becomes ours, as any new file would.
    if (r.existed && (r.uid != geteuid() || r.gid != getegid())) (void)fchown(fd, r.uid, r.gid);
    FILE* fp = fdopen(fd, "w");
    if (!fp) {
        close(fd);
        unlink(templ.c_str());
        return false;
    }
    out.fp = fp;
    out.temp = templ;
    out.target = r.target;
    // Ctrl-C or a kill while the temporary is open removes it.
    arm_temporary(out.temp);
    return true;
}

}  // namespace

OutputFile::~OutputFile() {
    if (fp) discard_output(*this);
}

bool open_output(OutputFile& out, const char* name) {
    if (out.fp) discard_output(out);
    out.name = name;
    out.target = name;
    out.temp.clear();
    out.error = 0;
    Replacement r;
    // A folder that takes no temporary (no write permission there) may still
    // hold a file we may write: that one is written straight.
    if (plan_replacement(name, r) && open_temporary(out, r)) return true;
    out.fp = std::fopen(name, "w");
    return out.fp != nullptr;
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

bool finish_output(OutputFile& out, std::string& failure) {
    if (!out.fp) return true;
    int err = out.error;
    if (std::fflush(out.fp) != 0 && err == 0) err = errno;
    if (std::ferror(out.fp) && err == 0) err = EIO;
    struct stat st;
    const bool regular = fstat(fileno(out.fp), &st) == 0 && S_ISREG(st.st_mode);
    if (regular && fsync(fileno(out.fp)) != 0 && err == 0) err = errno;
    if (std::fclose(out.fp) != 0 && err == 0) err = errno;
    out.fp = nullptr;
    if (!out.temp.empty()) {
        if (err == 0 && std::rename(out.temp.c_str(), out.target.c_str()) != 0) err = errno;
        if (err != 0)
            unlink(out.temp.c_str());
        else
            sync_folder(out.target);
        disarm_temporary(out.temp);
        out.temp.clear();
    }
    if (err == 0) return true;
    failure = "error writing " + out.name + ": " + std::strerror(err);
    return false;
}

void finish_output_or_stop(OutputFile& out) {
    std::string failure;
    if (!finish_output(out, failure)) fatal(failure + "\n");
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
