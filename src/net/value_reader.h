#pragma once
// The data files (weights and patterns): opened for reading, and their
// numbers read one at a time as "%f" reads them, counted so that a bad one
// can be named by its place in the file.

#include <cstdio>

// Opens a data file for reading; nullptr when it cannot be opened or is a
// folder (which would otherwise open and read as an empty file).
FILE* open_data_file(const char* name);

struct ValueReader {
    FILE* fp;
    const char* name;  // the file as the run record names it, for the messages
    long count = 0;    // values read so far
};

// Reads the next value. False at the end of the file or at text that does
// not read as a number; nothing is stored then. Ends the program (Fatal,
// status 1) on a value that reads as infinite or not a number ("inf", "nan",
// "1e39"): "NAME: value K is not a finite number (TEXT)\n", K counted from 1;
// and on a failed read: "error reading NAME: REASON\n".
bool read_value(ValueReader& in, float& value);
