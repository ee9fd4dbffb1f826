// The pieces the pictures are drawn with: formatted text of any length, and
// the colour scale from its first anchor to its last.
#include "report/svg_parts.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The formatter works in a buffer of a few hundred bytes and goes to the
// heap beyond it: every length reads back whole, with no byte more.
TEST(SvgParts, FormattedTextOfAnyLengthIsAppendedWhole) {
    for (const std::size_t n : {0u, 1u, 510u, 511u, 512u, 513u, 5000u}) {
        const std::string word(n, 'w');
        std::string out = "<";
        addf(out, "%s>%d", word.c_str(), 7);
        EXPECT_EQ(out, "<" + word + ">7") << n;
    }
}

// Dark blue at the bottom, yellow at the top, and nothing beyond either end.
TEST(SvgParts, TheColourScaleEndsOnItsAnchors) {
    EXPECT_EQ(colour(0.0), "#440154");
    EXPECT_EQ(colour(1.0), "#fde725");
    EXPECT_EQ(colour(-3.0), "#440154");
    EXPECT_EQ(colour(7.0), "#fde725");
    EXPECT_EQ(colour(0.5), "#23908c");  // halfway between anchors 4 and 5, rounded half away from 0
}

// Numbers in the pictures keep four significant digits, whatever their size.
TEST(SvgParts, NumbersKeepFourSignificantDigits) {
    const struct {
        double v;
        const char* text;
    } cases[] = {{2.0, "2"},
                 {0.123456, "0.1235"},
                 {-98.7654, "-98.77"},
                 {98766.0, "9.877e+04"},
                 {0.000123456, "0.0001235"},
                 {INFINITY, "not finite"}};
    for (const auto& c : cases) EXPECT_EQ(number(c.v), c.text) << c.v;
}

// The colour bar: its light end at the top, named by the highest value, and
// its dark end at the bottom, named by the lowest.
TEST(SvgParts, TheColourBarRunsFromTheLowestAtTheBottomToTheHighestAtTheTop) {
    std::string out;
    colour_bar(out, 10, 20, 64, -2.5, 7.0, "value");
    const std::size_t top = out.find("y=\"20.00\""), bottom = out.find("y=\"82.00\"");
    ASSERT_NE(top, std::string::npos) << out;
    ASSERT_NE(bottom, std::string::npos) << out;
    EXPECT_EQ(out.substr(out.find("fill=\"", top) + 6, 7), colour(1.0 - 0.5 / 32));
    EXPECT_EQ(out.substr(out.find("fill=\"", bottom) + 6, 7), colour(0.5 / 32));
    EXPECT_NE(out.find("<text x=\"28\" y=\"29\" class=\"s\">7</text>"), std::string::npos) << out;
    EXPECT_NE(out.find("<text x=\"28\" y=\"84\" class=\"s\">-2.5</text>"), std::string::npos) << out;
}

// Ticks fall on steps of 1, 2 or 5 times a power of ten, about as many as
// asked for, and an axis from 0 ends on a tick at or above the data.
TEST(SvgParts, TicksStepByOneTwoOrFiveAndEndAboveTheData) {
    const struct {
        double hi;
        int wanted;
        std::vector<double> ticks;
    } cases[] = {{10.0, 5, {0, 2, 4, 6, 8, 10}},
                 {7.0, 5, {0, 1, 2, 3, 4, 5, 6, 7}},
                 {30.0, 5, {0, 5, 10, 15, 20, 25, 30}},
                 {1.0, 4, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
                 {1.7, 5, {0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4, 1.6, 1.8}},
                 // Each side of the rounding edges between the steps (1.5, 3.5, 7.5 times a power of ten).
                 {7.5, 5, {0, 2, 4, 6, 8}},
                 {17.5, 5, {0, 5, 10, 15, 20}},
                 {36.0, 5, {0, 5, 10, 15, 20, 25, 30, 35, 40}},
                 {38.0, 5, {0, 10, 20, 30, 40}}};
    for (const auto& c : cases) {
        const std::vector<double> t = ticks(0.0, c.hi, c.wanted);
        ASSERT_EQ(t.size(), c.ticks.size()) << c.hi;
        for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], 1e-12) << c.hi << ", tick " << i;
    }
}

}  // namespace
