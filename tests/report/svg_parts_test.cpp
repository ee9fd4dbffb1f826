// The pieces the pictures are drawn with: formatted text of any length, and
// the colour scale from its first anchor to its last.
#include "report/svg_parts.h"

#include <gtest/gtest.h>
#include <string>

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

}  // namespace
