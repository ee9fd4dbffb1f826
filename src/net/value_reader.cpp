#include "net/value_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/fatal.h"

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
    int start = 0, end = 0;
    float r;
    errno = 0;
    if (std::fscanf(in.fp, " %n%f%n", &start, &r, &end) != 1) {
        // The end of the file and text that is no number end the reading;
        // a disk that fails to deliver the file is an error.
        if (std::ferror(in.fp))
            fatal(std::string("error reading ") + in.name + ": " + std::strerror(errno ? errno : EIO) + "\n");
        return false;
    }
    ++in.count;
    if (!std::isfinite(r))
        fatal(std::string(in.name) + ": value " + std::to_string(in.count) + " is not a finite number (" +
              offending_text(in.fp, r, end - start) + ")\n");
    value = r;
    return true;
}
