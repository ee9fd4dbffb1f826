#include "platform/exit_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Signal handlers can reach nothing else, so the clean-ups live here. A slot
// holds either a temporary's name or a function.
struct Cleanup {
    volatile sig_atomic_t used = 0;
    void (*undo)() = nullptr;
    char path[PATH_MAX] = {};
};
// A run holds its three files open at once, and the module may run several.
constexpr int max_cleanups = 32;
Cleanup cleanups[max_cleanups];
int registered = 0;

const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr int nending = sizeof ending_signals / sizeof ending_signals[0];
struct sigaction previous[nending];
volatile sig_atomic_t installed[nending];

void put_back_handlers() {
    for (int i = 0; i < nending; ++i)
        if (installed[i]) {
            sigaction(ending_signals[i], &previous[i], nullptr);
            installed[i] = 0;
        }
}

void on_ending_signal(int sig) {
    for (Cleanup& c : cleanups) {
        if (!c.used) continue;
        c.used = 0;
        if (c.undo)
            c.undo();
        else
            unlink(c.path);
    }
    // The previous action receives the signal as soon as this handler returns.
    put_back_handlers();
    raise(sig);
}

void install_handlers() {
    for (int i = 0; i < nending; ++i) {
        struct sigaction now {};
        sigaction(ending_signals[i], nullptr, &now);
        if (now.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = on_ending_signal;
        sigemptyset(&sa.sa_mask);
        for (int other : ending_signals) sigaddset(&sa.sa_mask, other);
        previous[i] = now;
        installed[i] = 1;
        sigaction(ending_signals[i], &sa, nullptr);
    }
}

// Changes to the table are made with the ending signals held back, so the
// handler never sees half a slot.
using SignalsHeld = EndingSignalsHeld;

bool take_slot(void (*undo)(), const char* path) {
    for (Cleanup& c : cleanups) {
        if (c.used) continue;
        c.undo = undo;
        if (path)
            std::memcpy(c.path, path, std::strlen(path) + 1);
        else
            c.path[0] = '\0';
        std::atomic_signal_fence(std::memory_order_release);  // the slot is whole before it counts
        c.used = 1;
        if (registered++ == 0) install_handlers();
        return true;
    }
    return false;
}

void free_slot(Cleanup& c) {
    c.used = 0;
    std::atomic_signal_fence(std::memory_order_release);
    c.undo = nullptr;
    c.path[0] = '\0';
    if (--registered == 0) put_back_handlers();
}

}  // namespace

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

bool arm_temporary(const std::string& path) {
    if (path.empty() || path.size() >= PATH_MAX) return false;
    SignalsHeld held;
    return take_slot(nullptr, path.c_str());
}

int make_armed_temporary(std::string& templ) {
    if (templ.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Held back until the name is in the table: a signal then removes it.
    SignalsHeld held;
    const int fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // A full table leaves it unarmed, as arm_temporary would: written all the same.
    (void)take_slot(nullptr, templ.c_str());
    return fd;
}

void disarm_temporary(const std::string& path) {
    SignalsHeld held;
    for (Cleanup& c : cleanups)
        if (c.used && !c.undo && path == c.path) {
            free_slot(c);
            return;
        }
}

void add_exit_cleanup(void (*undo)()) {
    SignalsHeld held;
    for (const Cleanup& c : cleanups)
        if (c.used && c.undo == undo) return;
    take_slot(undo, nullptr);
}

void remove_exit_cleanup(void (*undo)()) {
    SignalsHeld held;
    for (Cleanup& c : cleanups)
        if (c.used && c.undo == undo) {
            free_slot(c);
            return;
        }
}
