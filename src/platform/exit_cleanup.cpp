#include "platform/exit_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Signal handlers can reach nothing else, so the clean-ups live here. A slot
// holds either a temporary's name or a function. Its state is the one word
// the handler and the threads share: the threads change slots under a mutex
// with the ending signals held back; the handler takes no lock (it may run
// on any thread, even one in the middle of a change), it only claims an
// armed slot from Armed to Firing, and a thread that would free a slot being
// fired waits until the handler is done with it.
enum SlotState : int { Free, Filling, Armed, Firing, Fired };
struct Cleanup {
    std::atomic<int> state{Free};
    void (*undo)() = nullptr;
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free slot states");
// A run holds its three files open at once, and the module may run several.
constexpr int max_cleanups = 32;
Cleanup cleanups[max_cleanups];
int registered = 0;  // slots in use, Fired ones included; under table_lock
std::mutex table_lock;
std::atomic<int> signals_caught{0};
// Threads placing a set of files (EndingSignalsHeld): a signal taken by
// another thread meanwhile waits for them, or it would remove the temporaries
// not yet renamed and leave the set half old, half new.
std::atomic<int> steps_held{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads it");

const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr int nending = sizeof ending_signals / sizeof ending_signals[0];
struct sigaction previous[nending];
std::atomic<int> installed[nending];

void put_back_handlers() {
    for (int i = 0; i < nending; ++i)
        if (installed[i].exchange(0) != 0) sigaction(ending_signals[i], &previous[i], nullptr);
}

void on_ending_signal(int sig) {
    const int saved_errno = errno;
    signals_caught.fetch_add(1);
    // Bounded, so that a thread stuck in its step (a folder on a hung
    // network file system) cannot keep the process from ending.
    for (int waited = 0; steps_held.load() > 0 && waited < 10000; ++waited) {
        const timespec ms{0, 1000 * 1000};
        nanosleep(&ms, nullptr);
    }
    for (Cleanup& c : cleanups) {
        int armed = Armed;
        if (!c.state.compare_exchange_strong(armed, Firing)) continue;
        if (c.undo)
            c.undo();
        else
            unlink(c.path);
        // Still counted until its owner lets it go: a process that goes on
        // (a previous handler that returns, as an interpreter's does) keeps
        // its count right and gets the handlers again at the next arming.
        c.state.store(Fired);
    }
    // The previous action receives the signal as soon as this handler returns.
    put_back_handlers();
    raise(sig);
    errno = saved_errno;
}

void install_handlers() {
    for (int i = 0; i < nending; ++i) {
        if (installed[i].load() != 0) continue;
        struct sigaction now {};
        sigaction(ending_signals[i], nullptr, &now);
        if (now.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = on_ending_signal;
        sigemptyset(&sa.sa_mask);
        for (int other : ending_signals) sigaddset(&sa.sa_mask, other);
        previous[i] = now;
        installed[i].store(1);
        sigaction(ending_signals[i], &sa, nullptr);
    }
}

// Changes to the table are made by one thread at a time, with the ending
// signals held back on it, so the handler never interrupts a change on the
// thread that makes it, and that thread never waits for itself.
class TableHeld {
public:
    TableHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : ending_signals) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
        table_lock.lock();
    }
    ~TableHeld() {
        table_lock.unlock();
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    TableHeld(const TableHeld&) = delete;
    TableHeld& operator=(const TableHeld&) = delete;

private:
    sigset_t old_;
};

bool take_slot(void (*undo)(), const char* path) {
    for (Cleanup& c : cleanups) {
        int expected = Free;
        if (!c.state.compare_exchange_strong(expected, Filling)) continue;
        c.undo = undo;
        if (path)
            std::memcpy(c.path, path, std::strlen(path) + 1);
        else
            c.path[0] = '\0';
        c.state.store(Armed);  // the slot is whole before it counts
        ++registered;
        // Also after a handler put back the earlier ones and the process went on.
        install_handlers();
        return true;
    }
    return false;
}

bool is_held(const Cleanup& c) {
    const int s = c.state.load();
    return s == Armed || s == Firing || s == Fired;
}

void free_slot(Cleanup& c) {
    for (;;) {
        int s = c.state.load();
        if (s == Firing) continue;  // a handler on another thread is using it
        if (c.state.compare_exchange_strong(s, Filling)) break;
    }
    c.undo = nullptr;
    c.path[0] = '\0';
    c.state.store(Free);
    if (--registered == 0) put_back_handlers();
}

}  // namespace

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
    steps_held.fetch_add(1);
}

EndingSignalsHeld::~EndingSignalsHeld() {
    steps_held.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

bool arm_temporary(const std::string& path) {
    if (path.empty() || path.size() >= PATH_MAX) return false;
    TableHeld held;
    return take_slot(nullptr, path.c_str());
}

int make_armed_temporary(std::string& templ) {
    if (templ.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Held back until the name is in the table: a signal then removes it.
    TableHeld held;
    const int fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // A full table leaves it unarmed, as arm_temporary would: written all the same.
    (void)take_slot(nullptr, templ.c_str());
    return fd;
}

void disarm_temporary(const std::string& path) {
    TableHeld held;
    for (Cleanup& c : cleanups)
        if (is_held(c) && !c.undo && path == c.path) {
            free_slot(c);
            return;
        }
}

void add_exit_cleanup(void (*undo)()) {
    TableHeld held;
    for (const Cleanup& c : cleanups)
        if (is_held(c) && c.undo == undo) return;
    take_slot(undo, nullptr);
}

void remove_exit_cleanup(void (*undo)()) {
    TableHeld held;
    for (Cleanup& c : cleanups)
        if (is_held(c) && c.undo == undo) {
            free_slot(c);
            return;
        }
}

int ending_signals_caught() { return signals_caught.load(); }
