/*
 * Wraps a key source so that a read about to block first saves the screen as a numbered picture,
 * then passes the read on. A kbhit that returned true, or a pending second half of a key,
 * suppresses the picture for that read. Each picture is completed under a temporary name and then
 * claims the first free number from a counter kept for the wrapper's lifetime. A failed picture
 * does not stop the key read, and only the first failure is reported.
 */
#include "platform/snapshot_keys.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/output_file.h"
#include "platform/snapshot_png.h"

namespace {

class SnapshotKeys : public KeySource {
public:
    SnapshotKeys(std::unique_ptr<KeySource> inner, const Graphics& g, std::string dir, const GuardedFiles* guarded)
        : inner_(std::move(inner)), g_(g), dir_(std::move(dir)), guarded_(guarded) {}

    bool kbhit() override { return polled_ = inner_->kbhit(); }
    // A read right after kbhit said a key is there (the training loop's
    // poll) and the second half of an extended key do not wait: no picture.
    int getch() override {
        if (!polled_ && !inner_->buffered()) snapshot();
        // One kbhit answer covers one read: a second getch without a new poll counts as a wait
        // again.
        polled_ = false;
        return inner_->getch();
    }
    bool buffered() const override { return inner_->buffered(); }
    void set_at_stake(const std::string& what) override { inner_->set_at_stake(what); }

private:
    std::string picture_path(int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.png", number);
        return dir_ + "/" + name;
    }

    void snapshot() {
        // Serves only to place the temporary and to name early failures; the number is not used up
        // until the loop below, so after a failed write the next picture tries it again.
        const std::string first = picture_path(next_);
        if (!dir_made_) {
            if (mkdir(dir_.c_str(), 0777) != 0 && errno != EEXIST) {
                fail(first, std::strerror(errno));
                return;
            }
            dir_made_ = true;
        }
        // Written whole under a temporary name, so a reader watching the
        // folder never sees half a file; an ending signal meanwhile removes it.
        OutputFile out;
        if (!open_new_output(out, first)) {
            fail(first, std::strerror(errno));
            return;
        }
        std::string error;
        if (!write_screen_png_stream(g_, out.fp, error)) {
            fail(first, error);
            return;
        }
        if (!complete_output(out, error)) {
            fail(first, error);
            return;
        }
        // With 00001.png and 00002.png taken, two claims give EEXIST, the third takes 00003.png
        // and next_ ends at 4, so the next picture starts there.
        for (;;) {
            const std::string path = picture_path(next_++);
            std::string which;
            if (guarded_ && is_guarded(*guarded_, path.c_str(), which)) {
                say("screen snapshot " + path + " skipped: it is " +
                    (which.empty() ? std::string("the run file") : "the same file as " + which) +
                    ", which the program reads or writes\n");
                // The number is already used up, so the next picture tries the one after it.
                return;
            }
            const int err = claim_output_name(out, path);
            if (err == 0) return;
            if (err != EEXIST) {
                fail(path, std::strerror(err));
                return;
            }
        }
    }

    void fail(const std::string& path, const std::string& reason) {
        if (warned_) return;
        warned_ = true;
        say("can't write screen snapshot " + path + ": " + reason + "\n");
    }

    std::unique_ptr<KeySource> inner_;
    const Graphics& g_;
    std::string dir_;
    // Borrowed, like g_: both must outlive this object. Null means no file is guarded.
    const GuardedFiles* guarded_;
    int next_ = 1;
    bool dir_made_ = false;
    bool warned_ = false;
    bool polled_ = false;
};

}  // namespace

std::string snapshot_folder_problem(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? "" : "not a folder";
    if (errno != ENOENT) return std::strerror(errno);
    // The folder is made at the first picture, in the folder above it.
    std::string parent = dir;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const size_t slash = parent.rfind('/');
    // "shots" gives ".", "/shots" gives "/" and "a/b/" gives "a".
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "no folder " + parent + " to make it in";
    return "";
}

std::unique_ptr<KeySource> with_snapshots(std::unique_ptr<KeySource> inner, const Graphics& g, const std::string& dir,
                                          const GuardedFiles* guarded) {
    return std::make_unique<SnapshotKeys>(std::move(inner), g, dir, guarded);
}
