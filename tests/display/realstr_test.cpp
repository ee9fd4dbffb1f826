/*
 * Calls realstr on a table of values and compares the whole text it leaves in the caller's buffer.
 * The table shows digits being cut, not rounded: 1.999 becomes 1.99, and 0.06f, which is stored
 * just under 0.06, becomes 0.0599. A second test takes the width pairs 3, 3 and 6, 4 and bounds
 * the length of the result.
 */
#include "display/realstr.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct Case {
    float valor;
    int16_t maxstring, decimales;
    const char* text;
};

// Worked examples first, then edge cases, then values outside the limits.
const Case CASES[] = {
    {0.5f, 3, 3, "0.50"},
    {0.05f, 3, 3, "0.05"},
    {1.999f, 3, 3, "1.99"},
    {-0.25f, 3, 3, "-0.2"},
    {12.5f, 3, 3, "12.5"},
    {123.4f, 3, 3, "123"},
    {-0.0f, 3, 3, "0.00"},
    {0.3f, 6, 4, "0.3000"},
    {0.7f, 6, 4, "0.6999"},
    {0.0f, 6, 4, "0.0000"},
    {-0.5f, 6, 4, "-0.5000"},
    {150.5f, 6, 4, "150.500"},
    {1234.5f, 3, 3, "1234"},
    {-0.00001f, 6, 4, "-0.0000"},
    {0.001f, 6, 4, "0.0010"},
    {0.06f, 6, 4, "0.0599"},
    {7.25f, 6, 0, "7"},
    {12.5f, 6, 3, "12.500"},  // exactly filling the width: no decimal gained
    {7.25f, 99, 0, "7"},
    {-12.75f, 3, 3, "-12"},
    {9.99999f, 6, 4, "9.9999"},
    {32767.9f, 3, 3, "32767"},
    {-32767.5f, 6, 4, "-32767"},
    // Outside the limits.
    {32768.0f, 3, 3, "*****"},
    {-1e9f, 6, 4, "-*****"},
    {std::numeric_limits<float>::infinity(), 6, 4, "*****"},
    {-std::numeric_limits<float>::infinity(), 3, 3, "-*****"},
    {std::numeric_limits<float>::quiet_NaN(), 3, 3, "NaN"},
    {0.123456f, 10, 6, "0.1234"},  // at most 4 decimals
    {2.5f, -1, 3, "2"},
    {2.5f, 6, -1, "2"},
};

TEST(Realstr, Table) {
    for (const Case& c : CASES) {
        char text[12];
        // The filler makes a missing terminator show: without a zero from realstr the comparison
        // would run into the x characters and fail.
        std::memset(text, 'x', sizeof text);
        realstr(c.valor, text, c.maxstring, c.decimales);
        EXPECT_STREQ(text, c.text) << "realstr(" << c.valor << ", " << c.maxstring << ", " << c.decimales << ")";
    }
}

// The callers' widths never need more than the 10 characters of their buffers.
TEST(Realstr, CallersWidthsFitTenCharacters) {
    const float values[] = {-32767.9999f, 32767.9999f, -9.9999f, -1e30f, std::nanf("")};
    for (float v : values)
        for (auto [w, d] : {std::pair<int16_t, int16_t>{3, 3}, {6, 4}}) {
            char text[10];
            realstr(v, text, w, d);
            // Nine characters and the terminator fill the ten of the buffer, so a tenth character
            // would put the terminator past its end.
            EXPECT_LE(std::strlen(text), 9u) << v;
        }
}

}  // namespace
