#include "net/value_reader.h"

#include <cmath>
#include <string>

#include "driver/fatal.h"

namespace {

// The longest piece of the offending text that the message quotes.
constexpr int MAX_QUOTED = 40;

// The value's text as it stands in the file when the stream can go back to
// it, else the value as read.
std::string offending_text(FILE* fp, float r, int length) {
    const long end = std::ftell(fp);
    if (end >= length && length > 0 && std::fseek(fp, end - length, SEEK_SET) == 0) {
        char text[MAX_QUOTED];
        const size_t want = size_t(length < MAX_QUOTED ? length : MAX_QUOTED);
        const size_t got = std::fread(text, 1, want, fp);
        if (got == want) return std::string(text, got) + (length > MAX_QUOTED ? "..." : "");
    }
    if (std::isnan(r)) return std::signbit(r) ? "-nan" : "nan";
    return r < 0 ? "-inf" : "inf";
}

}  // namespace

bool read_value(ValueReader& in, float& value) {
    int start = 0, end = 0;
    float r;
    if (std::fscanf(in.fp, " %n%f%n", &start, &r, &end) != 1) return false;
    ++in.count;
    if (!std::isfinite(r))
        fatal(std::string(in.name) + ": value " + std::to_string(in.count) + " is not a finite number (" +
              offending_text(in.fp, r, end - start) + ")\n");
    value = r;
    return true;
}
