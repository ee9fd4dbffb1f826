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
};

// Reads the next value. False at the end of the file or at text that does
// not read as a number; nothing is stored then, and every later read is
// false too. A UTF-8 byte-order mark at the very start of the file is
// skipped. Ends the program (Fatal, status 1) on a value that reads as
// infinite or not a number ("inf", "nan", "1e39"):
// "NAME: value K is not a finite number (TEXT)\n", K counted from 1; and on
// a failed read: "error reading NAME: REASON\n".
bool read_value(ValueReader& in, float& value);

// After a reading that stopped on text that is no number, the line that
// says where: "NAME: value K (line L) is not a number (TEXT); reading
// stopped there\n"; "" otherwise.
std::string stop_notice(const ValueReader& in);
