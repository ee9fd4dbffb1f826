#pragma once
// Numbers of the data files, read one at a time as "%f" reads them, counted
// so that a bad one can be named by its place in the file.

#include <cstdio>

struct ValueReader {
    FILE* fp;
    const char* name;  // the file as the run record names it, for the message
    long count = 0;    // values read so far
};

// Reads the next value. False at the end of the file or at text that does
// not read as a number; nothing is stored then. A value that reads as
// infinite or not a number ("inf", "nan", "1e39") ends the program (Fatal,
// status 1): "NAME: value K is not a finite number (TEXT)\n", K counted from 1.
bool read_value(ValueReader& in, float& value);
