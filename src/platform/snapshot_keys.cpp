#include "platform/snapshot_keys.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/exit_cleanup.h"
#include "platform/snapshot_png.h"

namespace {

class SnapshotKeys : public KeySource {
public:
    SnapshotKeys(std::unique_ptr<KeySource> inner, const Graphics& g, std::string dir)
        : inner_(std::move(inner)), g_(g), dir_(std::move(dir)) {}

    bool kbhit() override { return polled_ = inner_->kbhit(); }
    // A read right after kbhit said a key is there (the training loop's
    // poll) and the second half of an extended key do not wait: no picture.
    int getch() override {
        if (!polled_ && !inner_->buffered()) snapshot();
        polled_ = false;
        return inner_->getch();
    }
    bool buffered() const override { return inner_->buffered(); }
    void set_at_stake(const std::string& what) override { inner_->set_at_stake(what); }

private:
    void snapshot() {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.png", next_++);
        std::string path = dir_ + "/" + name;
        // Written under another name and renamed, so a reader watching the
        // folder never sees half a file.
        std::string partial = path + ".part";
        std::string error;
        if (!dir_made_) {
            if (mkdir(dir_.c_str(), 0777) != 0 && errno != EEXIST) {
                fail(path, std::strerror(errno));
                return;
            }
            dir_made_ = true;
        }
        // An ending signal meanwhile removes the partial file.
        const bool armed = arm_temporary(partial);
        if (!write_screen_png(g_, partial, error)) {
            fail(path, error);
        } else if (std::rename(partial.c_str(), path.c_str()) != 0) {
            fail(path, std::strerror(errno));
            std::remove(partial.c_str());
        }
        if (armed) disarm_temporary(partial);
    }

    void fail(const std::string& path, const std::string& reason) {
        if (warned_) return;
        warned_ = true;
        say("can't write screen snapshot " + path + ": " + reason + "\n");
    }

    std::unique_ptr<KeySource> inner_;
    const Graphics& g_;
    std::string dir_;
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
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "no folder " + parent + " to make it in";
    return "";
}

std::unique_ptr<KeySource> with_snapshots(std::unique_ptr<KeySource> inner, const Graphics& g, const std::string& dir) {
    return std::make_unique<SnapshotKeys>(std::move(inner), g, dir);
}
