/*
 * Splits lines into fields and turns them into a header, or into a pattern's row and label.
 * read_file_start comes first: it peeks at the first line with content, picks the layout and
 * consumes the line only if it is a header, so a data line is still there for the first pattern.
 * read_comma_pattern then takes one line per call; a line of the wrong shape marks the reader
 * stopped, and later reads return false.
 */
#include "net/pattern_layout.h"

#include <cstring>

namespace {

// A carriage return counts as a blank, so a line ending in CR LF leaves no stray character on its
// last field.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool is_number_field(const CommaField& f, float& value) { return !f.quoted && whole_number(f.text, value); }

void stop_line(ValueReader& in, long line, const std::string& what) {
    in.stop_message = std::string(in.name) + ": " + what + "; reading stopped there\n";
    in.stop_line = line;
    in.ahead.stopped = true;
}

// k counts from 1 within the line, on top of the values already accepted: with count at 6, the
// second field is value 8. This holds only while the line's own values are uncounted.
std::string value_at(const ValueReader& in, long k, long line) {
    return "value " + std::to_string(in.count + k) + " (line " + std::to_string(line) + ")";
}

}  // namespace

std::vector<CommaField> comma_fields(const std::string& line) {
    std::vector<CommaField> fields;
    size_t i = 0;
    const size_t n = line.size();
    for (;;) {
        CommaField f;
        while (i < n && is_blank(line[i])) ++i;
        if (i < n && line[i] == '"') {
            f.quoted = true;
            // Commas and blanks inside the quotes are kept as text; without a closing quote the
            // field runs to the end of the line.
            for (++i; i < n; ++i) {
                if (line[i] != '"') {
                    f.text += line[i];
                } else if (i + 1 < n && line[i + 1] == '"') {
                    f.text += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            // Anything between the closing quote and the comma stays with
            // the field, so that a malformed field is never a number.
            const size_t rest = i;
            while (i < n && line[i] != ',') ++i;
            size_t e = i;
            while (e > rest && is_blank(line[e - 1])) --e;
            f.text += line.substr(rest, e - rest);
        } else {
            const size_t b = i;
            while (i < n && line[i] != ',') ++i;
            size_t e = i;
            while (e > b && is_blank(line[e - 1])) --e;
            f.text = line.substr(b, e - b);
        }
        fields.push_back(std::move(f));
        // A comma at the very end still yields one more, empty field: 1,2, gives three fields.
        if (i >= n) return fields;
        ++i;  // the comma
    }
}

std::vector<std::string> blank_fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const size_t b = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        if (i > b) fields.push_back(line.substr(b, i - b));
    }
    return fields;
}

FileStart read_file_start(ValueReader& in) {
    FileStart start;
    in.skips_comments = true;
    std::string line;
    long number = 0;
    if (!next_line(in, line, number, false)) return start;
    start.layout = line.find(',') != std::string::npos ? PatternLayout::commas : PatternLayout::blanks;
    float v;
    if (start.layout == PatternLayout::commas) {
        std::vector<CommaField> fields = comma_fields(line);
        for (const CommaField& f : fields)
            if (is_number_field(f, v)) return start;
        for (CommaField& f : fields) start.header.push_back(std::move(f.text));
    } else {
        std::vector<std::string> fields = blank_fields(line);
        for (const std::string& f : fields)
            if (whole_number(f, v)) return start;
        start.header = std::move(fields);
    }
    start.has_header = true;
    // The first call only peeked, so the header must be taken here or it would be read as a
    // pattern.
    next_line(in, line, number, true);
    return start;
}

bool read_comma_pattern(ValueReader& in, float* row, int n, std::string& label) {
    std::string line;
    long number = 0;
    if (!next_line(in, line, number, true)) return false;
    const std::vector<CommaField> fields = comma_fields(line);
    const int count = int(fields.size());
    float v;
    // All the checks come before anything is stored or counted, so a refused line leaves row
    // untouched and value_at gives the right number.
    for (int i = 0; i < n && i < count; ++i)
        if (!is_number_field(fields[i], v)) {
            stop_line(in, number,
                      value_at(in, i + 1, number) + " is not a number (" + quoted_text(fields[i].text) + ")");
            return false;
        }
    if (count < n) {
        stop_line(in, number,
                  value_at(in, count + 1, number) + " is missing: the line holds " + std::to_string(count) +
                      " of the " + std::to_string(n) + " values of a pattern");
        return false;
    }
    if (count > n && is_number_field(fields[n], v)) {
        stop_line(in, number,
                  value_at(in, n + 1, number) + " is one more than the " + std::to_string(n) +
                      " values of a pattern (" + quoted_text(fields[n].text) + ")");
        return false;
    }
    if (count > n + 1) {
        stop_line(in, number,
                  "line " + std::to_string(number) + " holds more than " + std::to_string(n) + " values and a label (" +
                      quoted_text(fields[n + 1].text) + ")");
        return false;
    }
    for (int i = 0; i < n; ++i) {
        // Known to succeed by now; the call is for v. Infinity and NaN pass as numbers, and
        // take_value ends the program on them.
        is_number_field(fields[i], v);
        take_value(in, fields[i].text, v);
        row[i] = v;
    }
    label = count > n ? kept_label(fields[n].text) : std::string();
    return true;
}

std::string kept_label(const std::string& text) {
    if (text.size() <= MAX_LABEL_BYTES) return text;
    // Byte 64 is the first one dropped. If a three-byte character fills bytes 63 to 65, byte 64 is
    // a continuation byte, so e steps back to 63 and the whole character goes.
    size_t e = MAX_LABEL_BYTES;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (e > 0 && (static_cast<unsigned char>(text[e]) & 0xC0) == 0x80) --e;
    return text.substr(0, e);
}
