/*
 * Writes messages to standard error and keeps one progress line there that is rewritten in place.
 * progress_shown remembers whether that line is on the screen, so that say and progress_done can
 * remove it first. Until enable_progress finds a terminal, the progress calls do nothing.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
bool progress_on = false;
bool progress_shown = false;
}  // namespace

void enable_progress(bool on) { progress_on = on && isatty(STDERR_FILENO); }

void clear_progress() {
    if (!progress_shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progress_shown = false;
}

void progress(const std::string& line) {
    if (!progress_on) return;
    // A line that wrapped could no longer be rewritten in place: it is cut
    // short of the terminal's last column.
    std::string shown = line;
    struct winsize ws {};
    // At 80 columns, a line of 80 or more bytes is cut to 79. A failed query or a width of 0 or 1
    // leaves it whole.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && shown.size() >= ws.ws_col)
        shown.resize(ws.ws_col - 1u);
    std::fprintf(stderr, "\r\033[K%s", shown.c_str());
    std::fflush(stderr);
    progress_shown = true;
}

void progress_done(const std::string& line) {
    if (!progress_on) return;
    clear_progress();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void say(const std::string& text) {
    clear_progress();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void sayf(const char* format, ...) {
    va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    // Measuring uses up its argument list, so it gets the copy and args stays fresh for the second
    // pass. A negative result becomes an empty message.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> buf(size_t(n > 0 ? n : 0) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    va_end(args);
    say(std::string(buf.data(), size_t(n > 0 ? n : 0)));
}

void keep_standard_streams_open() {
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means closed; errno counts only once fcntl has failed.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: fd itself, as every lower one is open.
        const int got = open("/dev/null", O_RDWR);
        if (got >= 0 && got != fd) close(got);
    }
}
