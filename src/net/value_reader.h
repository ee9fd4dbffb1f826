#pragma once
// The data files (weights and patterns): opened for reading, and their
// numbers read one at a time as "%f" reads them, counted so that a bad one
// can be named by its place in the file.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Opens a data file for reading; nullptr when it cannot be opened or is a
// folder (which would otherwise open and read as an empty file).
FILE* open_data_file(const char* name);

// The file's bytes as read so far, and where the reading stands in them.
struct ReadAhead {
    std::vector<char> bytes;
    size_t pos = 0, end = 0;  // unread bytes: [pos, end)
    bool at_end = false;      // the file has no bytes after `end`
    bool started = false;     // the start of the file has been looked at
    bool stopped = false;     // reading is over for good
    bool line_start = true;   // only blanks since the last line end
};

struct ValueReader {
    FILE* fp;
    const char* name;  // the file as the run record names it, for the messages
    long count = 0;    // values read so far
    long line = 1;     // the line of the next unread text
    // The text at which reading stopped because it is no number, and its
    // line; empty when the file ended (or has not stopped).
    std::string stop_text = {};
    long stop_line = 0;
    ReadAhead ahead = {};
    // Pattern files only: a line whose first non-blank character is '#' is
    // skipped. Weights files keep reading as they always have.
    bool skips_comments = false;
    // A stop line of the caller's own wording, used instead of the one on
    // stop_text when set.
    std::string stop_message = {};
};

// Reads the next value. False at the end of the file or at text that does
// not read as a number; nothing is stored then, and every later read is
// false too. A UTF-8 byte-order mark at the very start of the file is
// skipped. Ends the program (Fatal, status 1) on a value that reads as
// infinite or not a number ("inf", "nan", "1e39"):
// "NAME: value K is not a finite number (TEXT)\n", K counted from 1; and on
// a failed read: "error reading NAME: REASON\n".
bool read_value(ValueReader& in, float& value);

// Pattern files, line by line. The next line that is neither empty (blanks
// only) nor a comment, without its line end, and its number; false at the
// end of the file. With take the line is read, else it stays the next text.
// A line longer than MAX_PEEKED_LINE bytes is cut there when not taken.
constexpr size_t MAX_PEEKED_LINE = size_t(1) << 20;
bool next_line(ValueReader& in, std::string& text, long& number, bool take);

// Right after a pattern's last value: when the rest of its line is one
// field that does not start a number, reads it as the pattern's label.
// Otherwise reads nothing (a word followed by more stops the next read_value
// as before).
bool read_label(ValueReader& in, std::string& label);

// Whether the whole of text is one number as "%f" reads it, and its value.
bool whole_number(const std::string& text, float& value);
// A value of the file taken by the caller: counted, and refused (Fatal, as
// read_value does) when it is not finite. text is the value as written.
void take_value(ValueReader& in, const std::string& text, float value);

// Text of the file as the messages quote it: cut after 40 bytes, control
// characters shown as \xNN.
std::string quoted_text(const std::string& text);

// After a reading that stopped on text that is no number, the line that
// says where: "NAME: value K (line L) is not a number (TEXT); reading
// stopped there\n"; "" otherwise.
std::string stop_notice(const ValueReader& in);
