#pragma once
// The two layouts of a pattern file: numbers separated by blanks (the
// original one, where a pattern may span lines), or comma-separated values,
// one pattern a line. Either may begin with a header line that names the
// components, and a pattern's line may end with its label.

#include <string>
#include <vector>

#include "net/value_reader.h"

// Labels are kept up to this many bytes (cut at a character boundary).
constexpr size_t MAX_LABEL_BYTES = 64;

enum class PatternLayout { blanks, commas };

struct FileStart {
    PatternLayout layout = PatternLayout::blanks;
    bool has_header = false;
    std::vector<std::string> header;  // the header's fields, in order
};

// Looks at the first line that is neither empty nor a comment: a comma in
// it makes the file comma-separated; when none of its fields is a number it
// is a header, and is read past. Comment lines are skipped from here on.
FileStart read_file_start(ValueReader& in);

// A field of a comma-separated line: blanks around it taken off, and
// double quotes around it (a doubled quote inside standing for one).
struct CommaField {
    std::string text;
    bool quoted = false;  // quoted text is a name or a label, never a number
};
std::vector<CommaField> comma_fields(const std::string& line);
// The fields of a line split by blanks.
std::vector<std::string> blank_fields(const std::string& line);

// Reads the next pattern line of a comma-separated file into row[0..n):
// n numbers, optionally followed by one field that is not a number, its
// label. False at the end of the file, or at a line of another shape: the
// reading stops there, with the stop line naming the value and the line.
bool read_comma_pattern(ValueReader& in, float* row, int n, std::string& label);

// A label as kept: at most MAX_LABEL_BYTES, never cutting a UTF-8 character.
std::string kept_label(const std::string& text);
