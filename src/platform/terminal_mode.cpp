#include "platform/terminal_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Signal handlers can reach nothing else, so the held terminal lives here.
struct HeldTerminal {
    int fd = -1;
    struct termios saved {};
    struct termios raw {};
};
HeldTerminal held;

// Signals that end the process by default (SIGABRT: an uncaught exception):
// the terminal is restored first.
const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr int nending = sizeof ending_signals / sizeof ending_signals[0];
struct sigaction previous[nending];
struct sigaction previous_tstp;
bool handlers_installed = false;

void put_back_settings() {
    if (held.fd >= 0) tcsetattr(held.fd, TCSANOW, &held.saved);
}

void on_ending_signal(int sig) {
    // SA_RESETHAND has restored the default action; raising again once this
    // handler returns ends the process with the signal's usual status.
    put_back_settings();
    held.fd = -1;
    raise(sig);
}

void on_suspend(int) {
    int fd = held.fd;
    put_back_settings();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction mine;
    sigaction(SIGTSTP, &dfl, &mine);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(SIGTSTP);  // stops here until continued
    sigaction(SIGTSTP, &mine, nullptr);
    if (fd >= 0) tcsetattr(fd, TCSANOW, &held.raw);
}

void install_handlers() {
    for (int i = 0; i < nending; ++i) {
        sigaction(ending_signals[i], nullptr, &previous[i]);
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (previous[i].sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = on_ending_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(ending_signals[i], &sa, nullptr);
    }
    sigaction(SIGTSTP, nullptr, &previous_tstp);
    if (previous_tstp.sa_handler != SIG_IGN) {
        struct sigaction sa {};
        sa.sa_handler = on_suspend;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTSTP, &sa, nullptr);
    }
    handlers_installed = true;
}

void remove_handlers() {
    if (!handlers_installed) return;
    for (int i = 0; i < nending; ++i) sigaction(ending_signals[i], &previous[i], nullptr);
    sigaction(SIGTSTP, &previous_tstp, nullptr);
    handlers_installed = false;
}

}  // namespace

bool terminal_enter_raw(int fd) {
    if (held.fd >= 0 || !isatty(fd)) return false;
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return false;
    held.saved = t;
    t.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
    t.c_lflag |= ISIG;
    t.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    held.raw = t;
    static bool at_exit_registered = false;
    if (!at_exit_registered) {
        std::atexit(terminal_restore);
        at_exit_registered = true;
    }
    install_handlers();
    held.fd = fd;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        terminal_restore();
        return false;
    }
    return true;
}

void terminal_restore() {
    if (held.fd < 0) return;
    put_back_settings();
    held.fd = -1;
    remove_handlers();
}
