#pragma once
// Numbers as text, at memory speed: floats written exactly as printf "%f"
// writes them, and the number at the start of a text found exactly as
// fscanf "%f" finds it. Both are exact (no digit differs from the C library's
// for any float), so files do not change with the speed.

#include <cstddef>

struct OutputFile;

// The longest text format_fixed6 writes: a sign, the 39 integer digits of
// the largest float, the point and six decimals.
constexpr size_t MAX_FIXED6_CHARS = 47;

// Writes double(value) as "%f" does ("-0.000000", "inf", "-nan" included),
// with no terminating zero; returns one past the last character written.
char* format_fixed6(char* out, float value);

// Writes every value of rows[0..nRows) x [0..nCols) with "%f\n", row by
// row, to out. Large tables are formatted in chunks on up to `threads`
// threads (the caller among them) and written in order through a bounded
// set of buffers; a failed write is kept for finish_output, as with every
// other write.
void write_fixed6_lines(OutputFile& out, const float* const* rows, int nRows, int nCols, int threads);

// How the number at the start of a text reads with "%f".
enum class NumberScan {
    Number,    // `length` characters form a number (possibly infinite or NaN)
    NoNumber,  // the text is no number: "%f" fails there
    More       // the text ends before the number does; more text is needed
};
struct ScannedNumber {
    NumberScan scan;
    size_t length = 0;  // characters "%f" takes, even past what its value uses ("1e+" takes 3)
    float value = 0.0f;
};

// Scans the number that starts at text (no white space before it) the way
// glibc's fscanf "%f" does: optional sign, "nan", "inf" or "infinity" in any
// case, decimal or "0x" hexadecimal digits with one point and an exponent,
// taking the longest run of characters that could continue a number. With
// at_end the text ends with the file; otherwise a number that reaches its
// end reports More.
ScannedNumber scan_number(const char* text, const char* end, bool at_end);
