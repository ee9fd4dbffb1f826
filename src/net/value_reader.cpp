#include "net/value_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "net/number_text.h"
#include "platform/fatal.h"

namespace {

// The longest piece of the offending text that the messages quote.
constexpr size_t MAX_QUOTED = 40;
// Bytes read from the file at a time.
constexpr size_t READ_BYTES = 1 << 18;
// Unread bytes kept at hand before a number is scanned, so that almost
// every number is scanned whole on the first try.
constexpr size_t LOOKAHEAD = 64;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string quoted(const char* text, size_t length) {
    return std::string(text, std::min(length, MAX_QUOTED)) + (length > MAX_QUOTED ? "..." : "");
}

// Reads more of the file after the unread bytes, moving them to the front;
// the buffer grows only for a single number longer than it.
void read_more(ValueReader& in) {
    ReadAhead& a = in.ahead;
    if (a.at_end) return;
    if (a.pos > 0) {
        std::memmove(a.bytes.data(), a.bytes.data() + a.pos, a.end - a.pos);
        a.end -= a.pos;
        a.pos = 0;
    }
    if (a.bytes.size() < READ_BYTES) a.bytes.resize(READ_BYTES);
    if (a.end == a.bytes.size()) a.bytes.resize(2 * a.bytes.size());
    // The descriptor's own read returns what a pipe or terminal holds
    // without waiting for a whole buffer; nothing has gone through fp's
    // buffer before.
    for (;;) {
        const ssize_t got = ::read(fileno(in.fp), a.bytes.data() + a.end, a.bytes.size() - a.end);
        if (got > 0) {
            a.end += size_t(got);
            return;
        }
        if (got == 0) {
            a.at_end = true;
            return;
        }
        if (errno != EINTR) fatal(std::string("error reading ") + in.name + ": " + std::strerror(errno) + "\n");
    }
}

// At least `want` unread bytes at hand, unless the file ends first.
void keep_at_hand(ValueReader& in, size_t want) {
    while (in.ahead.end - in.ahead.pos < want && !in.ahead.at_end) read_more(in);
}

// The text where the reading stopped: its word, as far as the quote goes.
void stop_at_text(ValueReader& in) {
    ReadAhead& a = in.ahead;
    keep_at_hand(in, MAX_QUOTED + 1);
    size_t length = 0;
    while (a.pos + length < a.end && !is_space(a.bytes[a.pos + length])) ++length;
    in.stop_text = quoted(a.bytes.data() + a.pos, length);
    in.stop_line = in.line;
    a.stopped = true;
}

// The value's text as it stands in the file when the file is one that can
// be read again (a regular file), else the value as read.
std::string offending_text(const ValueReader& in, const char* text, size_t length, float r) {
    if (lseek(fileno(in.fp), 0, SEEK_CUR) >= 0) return quoted(text, length);
    if (std::isnan(r)) return std::signbit(r) ? "-nan" : "nan";
    return r < 0 ? "-inf" : "inf";
}

// A byte stays as it is, unless it is a control character, shown as \xNN.
std::string shown(const std::string& text) {
    std::string s;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02x", b);
            s += esc;
        } else {
            s += c;
        }
    }
    return s;
}

}  // namespace

FILE* open_data_file(const char* name) {
    FILE* fp = std::fopen(name, "r");
    if (!fp) return nullptr;
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(fp);
        errno = EISDIR;
        return nullptr;
    }
    return fp;
}

bool read_value(ValueReader& in, float& value) {
    ReadAhead& a = in.ahead;
    if (a.stopped) return false;
    if (!a.started) {
        // Editors on some systems begin a UTF-8 file with a byte-order mark.
        a.started = true;
        keep_at_hand(in, 3);
        if (a.end - a.pos >= 3 && std::memcmp(a.bytes.data() + a.pos, "\xEF\xBB\xBF", 3) == 0) a.pos += 3;
    }
    // White space before the number, as "%f" skips it.
    for (;;) {
        while (a.pos < a.end && is_space(a.bytes[a.pos])) {
            if (a.bytes[a.pos] == '\n') ++in.line;
            ++a.pos;
        }
        if (a.pos < a.end) break;
        if (a.at_end) {
            a.stopped = true;
            return false;
        }
        read_more(in);
    }
    keep_at_hand(in, LOOKAHEAD);
    ScannedNumber n;
    for (;;) {
        n = scan_number(a.bytes.data() + a.pos, a.bytes.data() + a.end, a.at_end);
        if (n.scan != NumberScan::More) break;
        read_more(in);
    }
    if (n.scan == NumberScan::NoNumber) {
        stop_at_text(in);
        return false;
    }
    const char* text = a.bytes.data() + a.pos;
    a.pos += n.length;
    ++in.count;
    if (!std::isfinite(n.value))
        fatal(std::string(in.name) + ": value " + std::to_string(in.count) + " is not a finite number (" +
              offending_text(in, text, n.length, n.value) + ")\n");
    value = n.value;
    return true;
}

std::string stop_notice(const ValueReader& in) {
    if (in.stop_text.empty()) return "";
    return std::string(in.name) + ": value " + std::to_string(in.count + 1) + " (line " + std::to_string(in.stop_line) +
           ") is not a number (" + shown(in.stop_text) + "); reading stopped there\n";
}
