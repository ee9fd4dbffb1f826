// The fast number text against the C library, byte for byte: every float
// written as printf "%f" writes it, and every text read as fscanf "%f" reads
// it (the characters it takes and the value), so files do not change.

#include "net/number_text.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "net/value_reader.h"
#include "net_fixture.h"
#include "platform/output_file.h"

namespace {

std::string printf_f(float v) {
    char s[400];
    std::snprintf(s, sizeof s, "%f", double(v));
    return s;
}

std::string fast_f(float v) {
    char s[MAX_FIXED6_CHARS];
    return std::string(s, format_fixed6(s, v));
}

// Floats where "%f" is hard: every exponent with its smallest, largest and
// some middle significands, the ties at the sixth decimal (odd multiples of
// 1/128) and their neighbours, the neighbourhood of the rounding to zero and
// of 2^43, subnormals, zeros, infinities, NaNs, and random bit patterns.
std::vector<float> hard_floats() {
    std::vector<uint32_t> bits;
    for (uint32_t e = 0; e < 256; ++e)
        for (uint32_t m : {0u, 1u, 2u, 0x400000u, 0x555555u, 0x7ffffeu, 0x7fffffu})
            for (uint32_t sign : {0u, 0x80000000u}) bits.push_back(sign | e << 23 | m);
    std::vector<float> v;
    for (uint32_t b : bits) v.push_back(std::bit_cast<float>(b));
    for (int j = 1; j < 2 * 131072; j += 2) {
        const float tie = float(j) / 128.0f;
        v.insert(v.end(), {tie, -tie, std::nextafter(tie, 0.0f), std::nextafter(tie, INFINITY)});
    }
    for (float x : {5e-7f,
                    4.9999997e-7f,
                    5.0000004e-7f,
                    1.5e-6f,
                    2.5e-6f,
                    0.0000005f,
                    0.0000015f,
                    1e-6f,
                    0.5f,
                    0.9999995f,
                    9.9999995f,
                    8796093022208.0f /* 2^43 */,
                    17592186044416.0f,
                    FLT_MAX,
                    FLT_MIN,
                    FLT_TRUE_MIN,
                    0.0f,
                    1.0f / 3.0f,
                    0.1f,
                    123456.7890625f})
        for (float y : {x, std::nextafter(x, 0.0f), std::nextafter(x, INFINITY), -x}) v.push_back(y);
    v.insert(v.end(), {INFINITY, -INFINITY, std::nanf(""), -std::nanf(""), std::nanf("0x1234")});
    std::mt19937 rng(12345);
    for (int k = 0; k < 2000000; ++k) v.push_back(std::bit_cast<float>(uint32_t(rng())));
    // Values in the range of real results: distances and weights.
    std::uniform_real_distribution<float> unit(-4.0f, 4.0f);
    for (int k = 0; k < 500000; ++k) v.push_back(unit(rng));
    return v;
}

TEST(FormatFixed6, EveryHardFloatAsPrintfWritesIt) {
    long mismatches = 0;
    for (float x : hard_floats()) {
        const std::string want = printf_f(x), got = fast_f(x);
        if (got != want && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << x << " (bits " << std::hex << std::bit_cast<uint32_t>(x) << "): printf "
                          << want << ", fast " << got;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(fast_f(-0.0f), "-0.000000");
    EXPECT_EQ(fast_f(-1e-9f), "-0.000000");
    EXPECT_EQ(fast_f(0.0078125f), "0.007812");  // a tie goes to the even digit
    EXPECT_EQ(fast_f(-std::nanf("")), printf_f(-std::nanf("")));
    EXPECT_EQ(fast_f(-FLT_MAX).size(), MAX_FIXED6_CHARS);
}

class WrittenLines : public TempDirTest {};

// The threaded writer puts every chunk in its place: a table large enough
// for many chunks on every formatter, and one narrow and one wide row shape.
TEST_F(WrittenLines, AreTheValuesInOrderAsPrintfWritesThem) {
    std::mt19937 rng(7);
    for (const auto& [nRows, nCols] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{20011, 3}, std::pair{600, 1601}}) {
        std::vector<std::vector<float>> table(static_cast<size_t>(nRows),
                                              std::vector<float>(static_cast<size_t>(nCols)));
        std::vector<const float*> rows;
        std::string want;
        for (auto& row : table) {
            for (float& x : row) {
                x = std::bit_cast<float>(uint32_t(rng()));
                if (rng() % 4) x = float(rng() % 100000) / 7.0f;
                want += printf_f(x) + "\n";
            }
            rows.push_back(row.data());
        }
        // On one thread (the caller alone) and on as many formatters as it takes.
        for (const int threads : {1, 64}) {
            const std::string file = path("lines.txt");
            OutputFile out;
            ASSERT_TRUE(open_output(out, file.c_str()));
            write_fixed6_lines(out, rows.data(), nRows, nCols, threads);
            finish_output_or_stop(out);
            EXPECT_TRUE(slurp(file) == want) << nRows << " x " << nCols << " on " << threads;
        }
    }
}

// What fscanf " %f" makes of the text: whether it reads a number, how many
// characters it takes, and the value.
struct Read {
    bool number;
    long length;
    uint32_t bits;
};
Read fscanf_f(const std::string& text) {
    std::string copy = text;
    FILE* fp = fmemopen(copy.data(), copy.size(), "r");
    float v = 0.0f;
    int n = 0;
    const bool ok = std::fscanf(fp, "%f%n", &v, &n) == 1;
    std::fclose(fp);
    return {ok, ok ? long(n) : 0, ok ? std::bit_cast<uint32_t>(v) : 0};
}
Read scanned(const ScannedNumber& s) {
    const bool ok = s.scan == NumberScan::Number;
    return {ok, ok ? long(s.length) : 0, ok ? std::bit_cast<uint32_t>(s.value) : 0};
}
bool same(const Read& a, const Read& b) { return a.number == b.number && a.length == b.length && a.bits == b.bits; }

// Compares with fscanf on the whole text, and checks that the text cut
// anywhere gives either More or the same answer (a number that ends before
// the cut).
void expect_reads_as_fscanf(const std::string& text, long& mismatches) {
    const Read want = fscanf_f(text);
    const Read got = scanned(scan_number(text.data(), text.data() + text.size(), true));
    if (!same(want, got) && ++mismatches <= 10)
        ADD_FAILURE() << "\"" << text << "\": fscanf " << want.number << " " << want.length << " " << std::hex
                      << want.bits << ", scan " << got.number << " " << got.length << " " << got.bits;
    for (size_t cut = 0; cut < text.size(); ++cut) {
        const ScannedNumber part = scan_number(text.data(), text.data() + cut, false);
        if (part.scan != NumberScan::More && !same(scanned(part), want) && ++mismatches <= 10)
            ADD_FAILURE() << "\"" << text << "\" cut at " << cut << " answers before its end";
    }
}

TEST(ScanNumber, EveryShortTextOfNumberCharactersAsFscanfReadsIt) {
    // Every text of up to four of these characters (a number never starts
    // with white space: the reader skips it first).
    const std::string alphabet = "019.eEpPxX+-afinty ";
    long mismatches = 0;
    std::vector<std::string> level = {""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> next;
        for (const std::string& s : level)
            for (char c : alphabet) next.push_back(s + c);
        for (const std::string& s : next)
            if (s[0] != ' ') expect_reads_as_fscanf(s, mismatches);
        level = std::move(next);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ScanNumber, OddTokensAsFscanfReadsThem) {
    const char* const tokens[] = {
        "nan",
        "NaN(123)",
        "-nan",
        "+nan",
        "nanx",
        "na",
        "n7",
        "inf",
        "-INF",
        "infinity",
        "INFINITYx",
        "infinit",
        "infin",
        "infx",
        "i9",
        "0x1p200",
        "0x1.8p1",
        "0X1P-3",
        "0x.8",
        "0x",
        "-0x",
        "+0x1",
        "0x.",
        "0xp1",
        "0x1p",
        "0x1p+",
        "0x1e5",
        "0x1.fffffep127",
        "0x1.ffffffp127",
        "0x1p-149",
        "0x1p-150",
        "0x1.8p-150",
        "1e",
        "1e+",
        "1e+5",
        "1e5e3",
        "1.5.3",
        "1,5",
        ".5",
        "5.",
        ".",
        "-.",
        "+.5e-3",
        ".e5",
        "0e5",
        "00e1",
        "-0",
        "+-5",
        "--5",
        "1e39",
        "-1e40",
        "1e-50",
        "3.4028235e38",
        "3.40282357e38",
        "3.4028236e38",
        "1e-45",
        "7e-46",
        "7.1e-46",
        "1.4e-45",
        "0.00000000000000000000000000000000000000000000070064923216240861",
        "1000000000000000000000000000000000000000000000000000",
        ("\xEF\xBB\xBF"
         "1"),
        "1\xEF\xBB\xBF",
        "5-3",
        "2.5000000000000000000000000000000000000000000000001",
        "16777217",
        "16777216.5",
        "16777217.000000001",
        "0.1",
        "0.30000001192092896",
        "123456789012345678901234567890e-20",
        "1e0000000000000000000000000000001",
        "1e-0000000000000000000000000000000045",
        "9e99999999999999999999",
        "1e-99999999999999999999",
    };
    long mismatches = 0;
    for (const char* t : tokens) {
        expect_reads_as_fscanf(t, mismatches);
        expect_reads_as_fscanf(std::string(t) + " 7", mismatches);
        expect_reads_as_fscanf(std::string(t) + "\n", mismatches);
    }
    // A number longer than any buffer, and every shape in which a float is
    // written out by the C library.
    expect_reads_as_fscanf("0." + std::string(5000, '0') + "1e5000", mismatches);
    expect_reads_as_fscanf(std::string(3000, '9') + "e-3000", mismatches);
    std::mt19937 rng(99);
    char s[400];
    for (int k = 0; k < 200000; ++k) {
        const float x = std::bit_cast<float>(uint32_t(rng()));
        for (const char* format : {"%.9g", "%f", "%a", "%.3e", "%.20g"}) {
            std::snprintf(s, sizeof s, format, double(x));
            expect_reads_as_fscanf(s, mismatches);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Whole files through the reader against the loop the reader replaced:
// fscanf " %f" until it fails, the values and where the reading ends.
class Reader : public TempDirTest {};

struct Outcome {
    std::vector<uint32_t> values;
    bool notFinite = false;  // ended at a value that is infinite or NaN
};

Outcome with_fscanf(const std::string& file) {
    Outcome o;
    FILE* fp = std::fopen(file.c_str(), "r");
    // The one thing read differently: a byte-order mark at the very start is skipped.
    char start[3] = {};
    if (std::fread(start, 1, 3, fp) != 3 || std::memcmp(start, "\xEF\xBB\xBF", 3) != 0) std::rewind(fp);
    float v;
    while (std::fscanf(fp, " %f", &v) == 1) {
        if (!std::isfinite(v)) {
            o.notFinite = true;
            break;
        }
        o.values.push_back(std::bit_cast<uint32_t>(v));
    }
    std::fclose(fp);
    return o;
}

Outcome with_reader(const std::string& file) {
    Outcome o;
    FILE* fp = open_data_file(file.c_str());
    ValueReader in{fp, file.c_str()};
    float v;
    try {
        while (read_value(in, v)) o.values.push_back(std::bit_cast<uint32_t>(v));
    } catch (const Fatal&) {
        o.notFinite = true;
    }
    std::fclose(fp);
    return o;
}

TEST_F(Reader, ReadsEveryFileAsTheFscanfLoopDid) {
    const char* const pieces[] = {"1",     "-2.5", "0x1p3",        "1e", "1e+", "7.",   ".5", "inf",
                                  "nan",   "infx", "1,",           "x",  "0x",  "1e39", "+3", "-",
                                  "1.5.3", "5-3",  "\xEF\xBB\xBF", "e5", "0e5"};
    const char* const spaces[] = {" ", "\n", "\r\n", "\t", "  \n\n", ""};
    std::mt19937 rng(3);
    for (int k = 0; k < 3000; ++k) {
        std::string text;
        const int n = 1 + int(rng() % 12);
        for (int i = 0; i < n; ++i) {
            // Mostly plain numbers, so that the odd pieces meet each other.
            text += rng() % 3 ? std::to_string(int(rng() % 1000) - 500) : pieces[rng() % std::size(pieces)];
            text += spaces[rng() % std::size(spaces)];
        }
        const std::string file = write("v.txt", text);
        const Outcome want = with_fscanf(file), got = with_reader(file);
        EXPECT_EQ(got.values, want.values) << text;
        EXPECT_EQ(got.notFinite, want.notFinite) << text;
    }
}

TEST_F(Reader, NumbersAcrossTheReadBuffersComeWhole) {
    // A few megabytes of numbers of every length, so that numbers and the
    // white space between them are cut at every kind of place.
    std::mt19937 rng(5);
    std::string text;
    char s[64];
    while (text.size() < (3u << 20)) {
        std::snprintf(s, sizeof s, rng() % 2 ? "%.9g" : "%f",
                      double(std::bit_cast<float>(uint32_t(rng()) & 0xbf7fffffu)));
        text += s;
        text += rng() % 5 ? " " : "\n";
    }
    const std::string file = write("big.txt", text);
    const Outcome want = with_fscanf(file), got = with_reader(file);
    EXPECT_FALSE(want.notFinite);
    EXPECT_GT(want.values.size(), 100000u);
    EXPECT_TRUE(got.values == want.values);
}

}  // namespace
