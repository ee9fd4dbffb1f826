#include "net/number_text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "platform/parallel_slices.h"

namespace {

// "00".."99", for the six decimals two at a time.
constexpr char two_digits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_two(char* out, unsigned n) {
    out[0] = two_digits[2 * n];
    out[1] = two_digits[2 * n + 1];
    return out + 2;
}

}  // namespace

char* format_fixed6(char* out, float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const unsigned biased = (bits >> 23) & 0xff;
    const uint64_t fraction = bits & 0x7fffff;
    // The value is m * 2^e exactly; m * 10^6 fits in 44 bits.
    const uint64_t m = biased ? fraction | 0x800000 : fraction;
    const int e = biased ? int(biased) - 150 : -149;
    const uint64_t scaled = m * 1000000;
    uint64_t q;  // the value in millionths, rounded to nearest, ties to even
    if (biased == 0xff || e > 19) {
        // Infinity, NaN and values from 2^43 up: the library's exact
        // conversion (the same digits, at a slower pace).
        return std::to_chars(out, out + MAX_FIXED6_CHARS, double(value), std::chars_format::fixed, 6).ptr;
    } else if (e >= 0) {
        q = scaled << e;
    } else if (-e >= 45) {
        q = 0;  // below half a millionth: scaled < 2^44 <= half of 2^-e
    } else {
        const int k = -e;
        q = scaled >> k;
        const uint64_t rest = scaled & ((uint64_t(1) << k) - 1);
        const uint64_t half = uint64_t(1) << (k - 1);
        q += uint64_t(rest > half) | (uint64_t(rest == half) & q & 1);  // no branch: the digits are random
    }
    if (bits >> 31) *out++ = '-';  // "%f" keeps the sign of zero and of values that round to it
    const uint64_t units = q / 1000000;
    if (units < 10)
        *out++ = char('0' + units);  // most values in these files
    else
        out = std::to_chars(out, out + 20, units).ptr;
    *out++ = '.';
    const auto decimals = unsigned(q - units * 1000000);
    out = put_two(out, decimals / 10000);
    out = put_two(out, decimals / 100 % 100);
    return put_two(out, decimals % 100);
}

namespace {

// A chunk is about this many values: large enough that the threads rarely
// meet, small enough that the buffers in flight stay a few megabytes.
constexpr size_t CHUNK_VALUES = 16384;
constexpr size_t LINE_CHARS = MAX_FIXED6_CHARS + 1;
constexpr unsigned MAX_FORMATTERS = 8;

struct Table {
    const float* const* rows;
    int nCols;
    int rows_per_chunk;
    int nRows;
};

size_t format_chunk(const Table& t, size_t chunk, char* buffer) {
    const int first = int(chunk) * t.rows_per_chunk;
    const int last = std::min(t.nRows, first + t.rows_per_chunk);
    char* out = buffer;
    for (int r = first; r < last; ++r) {
        const float* row = t.rows[r];
        for (int c = 0; c < t.nCols; ++c) {
            out = format_fixed6(out, row[c]);
            *out++ = '\n';
        }
    }
    return size_t(out - buffer);
}

}  // namespace

void write_fixed6_lines(OutputFile& out, const float* const* rows, int nRows, int nCols, int threads_at_most) {
    if (nRows <= 0 || nCols <= 0) return;
    const int rows_per_chunk = int(std::max<size_t>(1, CHUNK_VALUES / size_t(nCols)));
    const Table t{rows, nCols, rows_per_chunk, nRows};
    const size_t chunks = (size_t(nRows) + size_t(rows_per_chunk) - 1) / size_t(rows_per_chunk);
    const size_t chunk_chars = size_t(rows_per_chunk) * size_t(nCols) * LINE_CHARS;
    const int threads = int(std::min<size_t>({size_t(std::max(1, threads_at_most)), MAX_FORMATTERS, chunks}));

    // Each thread formats a chunk, waits for the chunks before it to be
    // written, writes it and only then takes the next, lowest first: the
    // chunks in flight are consecutive and no more than the threads, so
    // chunk c's buffer, c % threads, was last used by a chunk already
    // written.
    std::vector<std::unique_ptr<char[]>> buffers(static_cast<size_t>(threads));
    for (auto& b : buffers) b.reset(new char[chunk_chars]);
    std::atomic<int64_t> written{0};  // chunks written so far
    parallel_slices(int(chunks), threads, [&](int c) {
        char* text = buffers[size_t(c % threads)].get();
        const size_t size = format_chunk(t, size_t(c), text);
        for (int64_t seen = written.load(); seen != c; seen = written.load()) written.wait(seen);
        output_write(out, text, size);
        written.store(int64_t(c) + 1);
        written.notify_all();
    });
}

namespace {

// Only ever compared with a lower-case letter, which it equals exactly for
// that letter in either case (as "%f" compares in the C locale).
char lower(char c) { return char(c | 0x20); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f'); }

// What strtof makes of the characters "%f" took: the value of their
// longest prefix that is a number. Plain decimal text goes through
// from_chars; the rare rest (hexadecimal, infinity, NaN, beyond the float
// range) through strtof itself.
ScannedNumber convert(const char* text, size_t length, bool plain) {
    if (plain) {
        const char* from = text + (*text == '+' ? 1 : 0);
        float v;
        const auto [ptr, ec] = std::from_chars(from, text + length, v, std::chars_format::general);
        if (ec == std::errc()) return {NumberScan::Number, length, v};
        if (ec == std::errc::invalid_argument) return {NumberScan::NoNumber};
    }
    const std::string copy(text, length);
    char* stop = nullptr;
    const float v = std::strtof(copy.c_str(), &stop);
    if (stop == copy.c_str()) return {NumberScan::NoNumber};
    return {NumberScan::Number, length, v};
}

}  // namespace

ScannedNumber scan_number(const char* text, const char* end, bool at_end) {
    const size_t n = size_t(end - text);
    size_t i = 0;
    // Past the end of the text: a file that ends there fails the number
    // (or ends it, where noted); a text that goes on must be read further.
    const ScannedNumber more{NumberScan::More}, none{NumberScan::NoNumber};

    size_t sign = 0;
    if (i < n && (text[i] == '+' || text[i] == '-')) sign = ++i;
    if (i >= n) return at_end ? none : more;

    // "nan", and "inf" or "infinity": once begun, the word must be whole.
    auto word = [&](const char* rest) -> bool {
        for (; *rest; ++rest, ++i)
            if (i >= n || lower(text[i]) != *rest) return false;
        return true;
    };
    if (lower(text[i]) == 'n' || lower(text[i]) == 'i') {
        const bool is_nan = lower(text[i]) == 'n';
        ++i;
        if (!word(is_nan ? "an" : "nf")) return i >= n && !at_end ? more : none;
        if (!is_nan) {
            if (i >= n && !at_end) return more;
            if (i < n && lower(text[i]) == 'i') {
                ++i;
                if (!word("nity")) return i >= n && !at_end ? more : none;
            }
        }
        return convert(text, i, false);
    }

    char exponent_char = 'e';
    bool hex = false;
    if (text[i] == '0') {
        ++i;
        if (i >= n && !at_end) return more;
        if (i < n && lower(text[i]) == 'x') {
            hex = true;
            exponent_char = 'p';
            ++i;
        }
    }
    // A leading 0 not followed by x is a digit, so "0e5" takes its exponent.
    bool got_digit = i > sign && !hex, got_dot = false, got_exponent = false;
    for (;; ++i) {
        if (i >= n) {
            if (!at_end) return more;
            break;
        }
        const char c = text[i];
        if (is_digit(c) || (!got_exponent && hex && is_hex_digit(c)))
            got_digit = true;
        else if (got_exponent && lower(text[i - 1]) == exponent_char && (c == '-' || c == '+'))
            ;
        else if (got_digit && !got_exponent && lower(c) == exponent_char)
            got_exponent = got_dot = true;
        else if (c == '.' && !got_dot)
            got_dot = true;
        else
            break;
    }
    // Nothing but a sign, or only the "0x" of a hexadecimal number.
    if (i == sign || (hex && i == sign + 2)) return none;
    return convert(text, i, !hex);
}
