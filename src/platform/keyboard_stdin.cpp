#include "platform/keyboard_stdin.h"

#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>

#include "platform/escape_decoder.h"
#include "platform/terminal_mode.h"

namespace {

// kbhit runs once per training step. Only every CALLS_PER_LOOK calls does it
// read the (coarse, system-call free) clock, and only every TOUCH_NS does it
// ask the descriptor for input.
constexpr unsigned CALLS_PER_LOOK = 64;
constexpr int64_t TOUCH_NS = 1'000'000;
// An Esc with nothing after it for this long is the Esc key itself.
constexpr int LONE_ESC_MS = 30;
constexpr int64_t LONE_ESC_NS = int64_t(LONE_ESC_MS) * 1'000'000;

int64_t coarse_now_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class FdKeys : public KeySource {
public:
    explicit FdKeys(int fd) : fd_(fd) {
        struct stat st;
        regular_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        terminal_ = !regular_ && terminal_enter_raw(fd);
        // Read ahead what a file or pipe already holds, so the first keys are
        // seen by the very first kbhit.
        if (!terminal_) wait_and_read(0);
    }
    ~FdKeys() override {
        if (terminal_) terminal_restore();
    }

    bool kbhit() override {
        if (!codes_.empty()) return true;
        if (eof_) return false;
        if (regular_) {  // a file never makes us wait
            wait_and_read(0);
            return !codes_.empty();
        }
        if (++calls_ < CALLS_PER_LOOK) return false;
        calls_ = 0;
        int64_t now = coarse_now_ns();
        if (now - last_touch_ < TOUCH_NS) return false;
        last_touch_ = now;
        wait_and_read(0);
        if (decode_waiting(decoder_) && now - sequence_since_ >= LONE_ESC_NS) decode_timeout(decoder_, codes_);
        return !codes_.empty();
    }

    int getch() override {
        for (;;) {
            if (!codes_.empty()) {
                int c = codes_.front();
                codes_.pop_front();
                last_was_zero_ = c == 0;
                return c;
            }
            last_was_zero_ = false;
            if (eof_) {
                if (decode_waiting(decoder_)) {
                    decode_timeout(decoder_, codes_);
                    continue;
                }
                return key::esc;
            }
            bool waiting = decode_waiting(decoder_);
            if (!wait_and_read(waiting ? LONE_ESC_MS : -1) && waiting && decode_waiting(decoder_))
                decode_timeout(decoder_, codes_);
        }
    }

    // The scan code of an extended key whose 0 was just handed out.
    bool buffered() const override { return last_was_zero_ && !codes_.empty(); }

private:
    // Waits up to timeout_ms (-1: for ever, 0: not at all) for input and takes
    // what is there. False when nothing came in time.
    bool wait_and_read(int timeout_ms) {
        if (!regular_) {
            struct pollfd p {
                fd_, POLLIN, 0
            };
            int r = poll(&p, 1, timeout_ms);
            if (r < 0 && errno == EINTR) return true;  // the caller looks again
            if (r <= 0) {
                if (r < 0) eof_ = true;
                return false;
            }
        }
        unsigned char buf[512];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) return true;
            eof_ = true;  // a hung-up terminal or an unreadable descriptor: no more keys
            return false;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (terminal_) {
            for (ssize_t i = 0; i < n; ++i) decode_byte(decoder_, buf[i], codes_);
            if (decode_waiting(decoder_)) sequence_since_ = coarse_now_ns();
        } else {
            codes_.insert(codes_.end(), buf, buf + n);
        }
        return true;
    }

    int fd_;
    bool regular_ = false;
    bool terminal_ = false;
    bool eof_ = false;
    bool last_was_zero_ = false;
    std::deque<int> codes_;
    EscapeDecoder decoder_;
    unsigned calls_ = 0;
    int64_t last_touch_ = 0;
    int64_t sequence_since_ = 0;
};

}  // namespace

std::unique_ptr<KeySource> open_fd_keys(int fd) { return std::make_unique<FdKeys>(fd); }

std::unique_ptr<KeySource> open_stdin_keys() { return open_fd_keys(STDIN_FILENO); }
