/*
 * Holds one terminal in raw mode and puts its saved settings back on exit, on an ending signal and
 * around a suspend. Entering saves the settings, hooks the clean-ups and then switches; restoring
 * puts the settings back and unhooks the handlers. The shared held record links these paths, and
 * its fd of -1 means nothing is held, which turns a repeated restore into a no-op.
 */
#include "platform/terminal_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/exit_cleanup.h"

namespace {

// Signal handlers can reach nothing else, so the held terminal lives here.
struct HeldTerminal {
    int fd = -1;
    struct termios saved {};
    struct termios raw {};
};
HeldTerminal held;

struct sigaction previous_tstp;
bool suspend_handler_installed = false;

void put_back_settings() {
    if (held.fd >= 0) tcsetattr(held.fd, TCSANOW, &held.saved);
}

// An ending signal: the exit clean-up calls this before the signal goes on.
void restore_on_signal() {
    put_back_settings();
    held.fd = -1;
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
    // SIGTSTP is blocked while its own handler runs, so without this the raise below would stay
    // pending instead of stopping the process here.
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(SIGTSTP);  // stops here until continued
    sigaction(SIGTSTP, &mine, nullptr);
    if (fd >= 0) tcsetattr(fd, TCSANOW, &held.raw);
}

void install_handlers() {
    add_exit_cleanup(restore_on_signal);
    sigaction(SIGTSTP, nullptr, &previous_tstp);
    // A SIGTSTP that was already ignored stays ignored, and remove_handlers then has no suspend
    // handler to put back.
    if (previous_tstp.sa_handler != SIG_IGN) {
        struct sigaction sa {};
        sa.sa_handler = on_suspend;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTSTP, &sa, nullptr);
        suspend_handler_installed = true;
    }
}

void remove_handlers() {
    remove_exit_cleanup(restore_on_signal);
    if (suspend_handler_installed) sigaction(SIGTSTP, &previous_tstp, nullptr);
    suspend_handler_installed = false;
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
    // Set before the switch, so a signal arriving between the two still finds the terminal to
    // restore.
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
