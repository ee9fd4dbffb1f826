#include "driver/run_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/fatal.h"

// Items are read as words between white space, as "%d", "%s" and "%f" would
// meet them, but every word must be its field whole: a record that runs short,
// a number that does not read as one (or reads as infinite or NaN), a name
// too long for its buffer, a zero byte in a word or a count outside the
// 16-bit range stops the program before the run touches any file, so a bad
// record can never train on stale or garbled values.

namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Longer than this, a word is no count or learning rate a person writes,
// and reading on would only hold a run file without white space in memory.
constexpr std::size_t MAX_NUMBER_CHARS = 4096;

// How reading a word ended: at white space or the end of the file after a
// word, at the end of the file before any, at a zero byte (it would end the
// text early and let the rest pass unseen), or at `limit` characters with
// more to come. The last two stop reading at once, so a run file without
// white space (/dev/zero) is refused after a few bytes.
enum class Word { Read, End, ZeroByte, TooLong };

// The next white-space separated word. A failed read (a folder given as the
// run file, a disk error) is no end of the file: it stops the program.
Word next_word(FILE* fp, const std::string& file, std::string& word, std::size_t limit) {
    word.clear();
    errno = 0;
    int c = std::getc(fp);
    while (c != EOF && is_space(c)) c = std::getc(fp);
    while (c != EOF && !is_space(c)) {
        if (c == 0) return Word::ZeroByte;
        if (word.size() == limit) return Word::TooLong;
        word.push_back(char(c));
        c = std::getc(fp);
    }
    if (c == EOF && std::ferror(fp)) fatal("error reading " + file + ": " + std::strerror(errno ? errno : EIO) + "\n");
    return word.empty() ? Word::End : Word::Read;
}

enum class Reading { Ok, NotInteger, OutOfRange };

// Only an optional sign and decimal digits, as "%d" takes them.
bool is_integer_text(const std::string& word) {
    const char* text = word.c_str();
    const char* digits = text + ((*text == '+' || *text == '-') ? 1 : 0);
    return *digits != '\0' && std::strspn(digits, "0123456789") == std::strlen(digits);
}

Reading read_integer(const std::string& word, int16_t& value) {
    if (!is_integer_text(word)) return Reading::NotInteger;
    const char* text = word.c_str();
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || v < INT16_MIN || v > INT16_MAX) return Reading::OutOfRange;
    value = int16_t(v);
    return Reading::Ok;
}

enum class Real { Ok, NotNumber, NotFinite };

Real read_real(const std::string& word, float& value) {
    const char* text = word.c_str();
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text || *end != '\0') return Real::NotNumber;
    // "inf", "nan" or beyond the float range: a learning rate that would
    // fill the trained weights with NaN.
    if (!std::isfinite(v)) return Real::NotFinite;
    value = v;
    return Real::Ok;
}

struct FieldReader {
    FILE* fp;
    const std::string& file;
    int record;
    int field = 0;
    std::string word;

    // The next word, at most limit characters; the end of the file is a
    // missing field. A zero byte or an overlong word is returned as such.
    Word next(std::size_t limit) {
        ++field;
        const Word w = next_word(fp, file, word, limit);
        if (w == Word::End) bad_field(file, record, field, "missing");
        return w;
    }
    void name(char (&buffer)[MAX_NAME_CHARS + 1]) {
        switch (next(MAX_NAME_CHARS)) {
        case Word::TooLong:
            bad_field(file, record, field, "name longer than 65 characters");
        case Word::ZeroByte:
            bad_field(file, record, field, "name holds a zero byte");
        default:
            break;
        }
        std::memcpy(buffer, word.c_str(), word.size() + 1);
    }
    void integer(int16_t& value) {
        const Word w = next(MAX_NUMBER_CHARS);
        // Only digits so far: so many of them are outside the range.
        if (w == Word::TooLong && is_integer_text(word))
            bad_field(file, record, field, "integer outside -32768..32767");
        if (w != Word::Read) bad_field(file, record, field, "not an integer");
        switch (read_integer(word, value)) {
        case Reading::NotInteger:
            bad_field(file, record, field, "not an integer");
        case Reading::OutOfRange:
            bad_field(file, record, field, "integer outside -32768..32767");
        case Reading::Ok:
            break;
        }
    }
    void real(float& value) {
        if (next(MAX_NUMBER_CHARS) != Word::Read) bad_field(file, record, field, "not a number");
        switch (read_real(word, value)) {
        case Real::NotNumber:
            bad_field(file, record, field, "not a number");
        case Real::NotFinite:
            bad_field(file, record, field, "not a finite number");
        case Real::Ok:
            break;
        }
    }
};

}  // namespace

void bad_field(const std::string& file, int record, int field, const std::string& why) {
    fatal(file + ": record " + std::to_string(record) + ", field " + std::to_string(field) + " (" +
          FIELD_NAMES[field - 1] + "): " + why + "\n");
}

int16_t read_nruns(FILE* fpRun, const std::string& runFileName) {
    std::string word;
    // Editors on some systems begin a UTF-8 file with a byte-order mark.
    // Its first byte begins no integer, so a start that is no whole mark
    // is a count that is not an integer.
    if (const int c = std::getc(fpRun); c != 0xEF) {
        std::ungetc(c, fpRun);
    } else if (std::getc(fpRun) != 0xBB || std::getc(fpRun) != 0xBF) {
        if (std::ferror(fpRun))
            fatal("error reading " + runFileName + ": " + std::strerror(errno ? errno : EIO) + "\n");
        fatal(runFileName + ": number of runs: not an integer\n");
    }
    switch (next_word(fpRun, runFileName, word, MAX_NUMBER_CHARS)) {
    case Word::End:
        fatal(runFileName + ": number of runs: missing\n");
    case Word::ZeroByte:
        fatal(runFileName + ": number of runs: not an integer\n");
    case Word::TooLong:
        fatal(runFileName +
              ": number of runs: " + (is_integer_text(word) ? "integer outside -32768..32767\n" : "not an integer\n"));
    case Word::Read:
        break;
    }
    int16_t nRuns = 0;
    switch (read_integer(word, nRuns)) {
    case Reading::NotInteger:
        fatal(runFileName + ": number of runs: not an integer\n");
    case Reading::OutOfRange:
        fatal(runFileName + ": number of runs: integer outside -32768..32767\n");
    case Reading::Ok:
        break;
    }
    return nRuns;
}

void read_run_record(FILE* fpRun, const std::string& runFileName, int record, RunRecord& rec) {
    // Read into a copy: the record in use changes only when all ten fields are good.
    RunRecord next;
    FieldReader in{fpRun, runFileName, record, 0, {}};
    in.name(next.szResults);
    in.name(next.szPattern);
    in.name(next.szWeights);
    in.name(next.szWeightsOut);
    in.integer(next.nPatterns);
    in.integer(next.nIterations);
    in.integer(next.nInputNodes);
    in.integer(next.nOutputNodes);
    in.real(next.eta0);
    in.name(next.fich_dead);
    rec = next;
}
