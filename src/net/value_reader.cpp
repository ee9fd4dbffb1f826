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
// White space within a line.
bool is_blank(char c) { return c != '\n' && is_space(c); }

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

// Whether the byte `off` past the unread start is at hand, reading more
// until it is or the file ends.
bool have(ValueReader& in, size_t off) {
    while (in.ahead.pos + off >= in.ahead.end && !in.ahead.at_end) read_more(in);
    return in.ahead.pos + off < in.ahead.end;
}

// The first look at the file: a UTF-8 byte-order mark, which editors on
// some systems begin a file with, is skipped.
void begin_file(ValueReader& in) {
    ReadAhead& a = in.ahead;
    if (a.started) return;
    a.started = true;
    keep_at_hand(in, 3);
    if (a.end - a.pos >= 3 && std::memcmp(a.bytes.data() + a.pos, "\xEF\xBB\xBF", 3) == 0) a.pos += 3;
}

// Moves the reading to the end of the current line (its line end unread).
void skip_to_line_end(ValueReader& in) {
    ReadAhead& a = in.ahead;
    for (;;) {
        const void* nl = std::memchr(a.bytes.data() + a.pos, '\n', a.end - a.pos);
        if (nl) {
            a.pos = size_t(static_cast<const char*>(nl) - a.bytes.data());
            return;
        }
        a.pos = a.end;
        if (a.at_end) return;
        read_more(in);
    }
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
    begin_file(in);
    // White space before the number, as "%f" skips it, and comment lines.
    for (;;) {
        while (a.pos < a.end) {
            const char c = a.bytes[a.pos];
            if (!is_space(c)) {
                if (c != '#' || !in.skips_comments || !a.line_start) break;
                skip_to_line_end(in);
                continue;
            }
            if (c == '\n') {
                ++in.line;
                a.line_start = true;
            }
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
    a.line_start = false;
    ++in.count;
    if (!std::isfinite(n.value))
        fatal(std::string(in.name) + ": value " + std::to_string(in.count) + " is not a finite number (" +
              offending_text(in, text, n.length, n.value) + ")\n");
    value = n.value;
    return true;
}

bool next_line(ValueReader& in, std::string& text, long& number, bool take) {
    ReadAhead& a = in.ahead;
    if (a.stopped) return false;
    begin_file(in);
    for (;;) {
        // The line's end: its line-end byte, or the end of the file.
        size_t e = a.pos;
        for (;;) {
            const void* nl = std::memchr(a.bytes.data() + e, '\n', a.end - e);
            if (nl) {
                e = size_t(static_cast<const char*>(nl) - a.bytes.data());
                break;
            }
            e = a.end;
            if (a.at_end || (!take && e - a.pos >= MAX_PEEKED_LINE)) break;
            const size_t seen = e - a.pos;
            read_more(in);
            e = a.pos + seen;
        }
        size_t b = a.pos;
        while (b < e && is_blank(a.bytes[b])) ++b;
        const bool skipped = b == e || a.bytes[b] == '#';
        if (!skipped) {
            text.assign(a.bytes.data() + a.pos, e - a.pos);
            number = in.line;
            if (!take) return true;
        }
        if (skipped && e == a.end) {
            if (a.at_end) {
                a.pos = e;
                return false;
            }
            // A comment (or blanks) beyond the look-ahead: past it all.
            a.pos = e;
            skip_to_line_end(in);
            continue;
        }
        // Taken or skipped: the reading goes on after the line end.
        a.pos = e < a.end ? e + 1 : e;
        if (e < a.end) ++in.line;
        a.line_start = true;
        if (!skipped) return true;
    }
}

bool read_label(ValueReader& in, std::string& label) {
    ReadAhead& a = in.ahead;
    if (a.stopped) return false;
    size_t k = 0;
    while (have(in, k) && is_blank(a.bytes[a.pos + k])) ++k;
    if (!have(in, k) || a.bytes[a.pos + k] == '\n') return false;
    const size_t start = k;
    while (have(in, k) && !is_space(a.bytes[a.pos + k])) ++k;
    const size_t stop = k;
    const char* word = a.bytes.data() + a.pos + start;
    if (scan_number(word, word + (stop - start), true).scan != NumberScan::NoNumber) return false;
    while (have(in, k) && is_blank(a.bytes[a.pos + k])) ++k;
    if (have(in, k) && a.bytes[a.pos + k] != '\n') return false;
    label.assign(word, stop - start);
    a.pos += stop;
    a.line_start = false;
    return true;
}

bool whole_number(const std::string& text, float& value) {
    if (text.empty()) return false;
    const ScannedNumber n = scan_number(text.data(), text.data() + text.size(), true);
    if (n.scan != NumberScan::Number || n.length != text.size()) return false;
    value = n.value;
    return true;
}

void take_value(ValueReader& in, const std::string& text, float value) {
    ++in.count;
    if (!std::isfinite(value))
        fatal(std::string(in.name) + ": value " + std::to_string(in.count) + " is not a finite number (" +
              quoted(text.data(), text.size()) + ")\n");
}

std::string quoted_text(const std::string& text) { return shown(quoted(text.data(), text.size())); }

std::string stop_notice(const ValueReader& in) {
    if (!in.stop_message.empty()) return in.stop_message;
    if (in.stop_text.empty()) return "";
    return std::string(in.name) + ": value " + std::to_string(in.count + 1) + " (line " + std::to_string(in.stop_line) +
           ") is not a number (" + shown(in.stop_text) + "); reading stopped there\n";
}
