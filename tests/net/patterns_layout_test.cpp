// Pattern files as users have them: a header, comma-separated values,
// labels and comments; each read to the same numbers as the blank-separated
// file of the same values.

#include <vector>

#include "net/pattern_layout.h"
#include "net/patterns.h"
#include "net_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class PatternLayoutTest : public TempDirTest {};

// Gathers what one call of readpatterns leaves behind, so that two files can be compared field by
// field.
struct Reading {
    std::vector<float> values;  // the rows read, as stored
    PatternText text;
    std::string notices;
    int16_t read = 0;
};

// Standard error is captured only around the call, so the notices are exactly what the reading
// printed. The values are taken up to the pattern count as readpatterns leaves it, not up to the
// count asked for; a pattern that was cut off is therefore not among them.
Reading read_file(const std::string& file, int16_t asked, int16_t inputs) {
    AllocatedNetwork a(asked, inputs, 1);
    RandomSource rng;
    Reading r;
    CaptureStderr();
    readpatterns(a.net, rng, file.c_str(), r.text);
    r.notices = GetCapturedStderr();
    r.read = a.net.nPatterns;
    for (int p = 0; p < a.net.nPatterns; ++p)
        for (int i = 0; i < inputs; ++i) r.values.push_back(a.net.out0[p][i]);
    return r;
}

TEST_F(PatternLayoutTest, EveryLayoutReadsTheSameNumbersAsTheBlankSeparatedFile) {
    const std::string plain = write("plain.txt", "5.1 3.5 1.4\n4.9 3 1.4\n6.3 3.3 6\n");
    const Reading want = read_file(plain, 3, 3);
    // The reference must itself be read whole and without a notice, or the comparisons below would
    // prove nothing.
    ASSERT_EQ(want.read, 3);
    ASSERT_EQ(want.notices, "");
    // The labels hold one entry for each pattern, empty where it has none. The quoted case puts
    // several rules together: a byte-order mark and CR LF line ends leave no trace, a comma inside
    // quotes stays in the name, and a doubled quote stands for one, so "a ""b""" becomes a "b". In
    // the blank layout a pattern may run over two lines, and its label follows the last value, as
    // with split.
    struct Case {
        const char* text;
        std::vector<std::string> names;
        std::string label_name;
        std::vector<std::string> labels;
    } cases[] = {
        {"a b c\n5.1 3.5 1.4\n4.9 3 1.4\n6.3 3.3 6\n", {"a", "b", "c"}, "", {"", "", ""}},
        {"5.1,3.5,1.4\n4.9,3,1.4\n6.3,3.3,6\n", {}, "", {"", "", ""}},
        {"5.1,3.5,1.4,Iris-setosa\n4.9,3,1.4,Iris-setosa\n6.3,3.3,6,Iris-virginica\n\n",
         {},
         "",
         {"Iris-setosa", "Iris-setosa", "Iris-virginica"}},
        {"\xEF\xBB\xBF\"sepal length\", \"sepal, width\" ,petal,\"class\"\r\n5.1, 3.5 ,1.4,\"setosa\"\r\n"
         "# a comment\r\n4.9,3,1.4,\"a \"\"b\"\"\"\r\n\r\n6.3,3.3,6,\"7\"\r\n",
         {"sepal length", "sepal, width", "petal"},
         "class",
         {"setosa", "a \"b\"", "7"}},
        {"# made by hand\n  # indented too\nx y z label\n5.1 3.5 1.4 one\n4.9 3\n1.4\tsplit \n6.3 3.3 6\n",
         {"x", "y", "z"},
         "label",
         {"one", "split", ""}},
        // Comment lines between the patterns, after a line of values.
        {"5.1 3.5 1.4\n# the second\n4.9 3 1.4 two\n  # indented\n\t#\n6.3 3.3\n# between two values\n6\n",
         {},
         "",
         {"", "two", ""}},
        // A header with another count of fields is read past, naming nothing.
        {"only two\n5.1 3.5 1.4 4.9 3 1.4\n6.3 3.3 6\n", {}, "", {"", "", ""}},
    };
    for (const Case& c : cases) {
        const Reading got = read_file(write("p.txt", c.text), 3, 3);
        EXPECT_EQ(got.notices, "") << c.text;
        // Compared exactly, not within a tolerance: the layout must not change a single value.
        EXPECT_EQ(got.values, want.values) << c.text;
        EXPECT_EQ(got.text.names, c.names) << c.text;
        EXPECT_EQ(got.text.label_name, c.label_name) << c.text;
        EXPECT_EQ(got.text.labels, c.labels) << c.text;
    }
}

TEST_F(PatternLayoutTest, ALineOfAnotherShapeStopsTheReadingAndIsNamed) {
    struct Case {
        const char* text;
        int16_t read;
        const char* stop;  // after "NAME: "
    } cases[] = {
        // Decimal commas are never misread as more values.
        {"1,5;2,3\n", 0, "value 2 (line 1) is not a number (5;2); reading stopped there\n"},
        {"1,2\n3\n", 1,
         "value 4 (line 2) is missing: the line holds 1 of the 2 values of a pattern; reading stopped there\n"},
        {"1,2\n3,4,5\n", 1, "value 5 (line 2) is one more than the 2 values of a pattern (5); reading stopped there\n"},
        {"1,2,a,b\n", 0, "line 1 holds more than 2 values and a label (b); reading stopped there\n"},
        {"h1,h2\n1,2\n\"3\",4\n", 1, "value 3 (line 3) is not a number (3); reading stopped there\n"},
        // Blank layout: a word that is not the last field after a pattern
        // stops the reading as it always has.
        {"1 2 a 3 4\n", 1, "value 3 (line 1) is not a number (a); reading stopped there\n"},
        {"1 a\n", 0, "value 2 (line 1) is not a number (a); reading stopped there\n"},
        {"1 2 # not at a line start\n", 1, "value 3 (line 1) is not a number (#); reading stopped there\n"},
    };
    for (const Case& c : cases) {
        const std::string file = write("p.txt", c.text);
        const Reading got = read_file(file, 3, 2);
        EXPECT_EQ(got.read, c.read) << c.text;
        // Three patterns are asked for and no case supplies them, so the count notice comes first
        // each time and the reason follows on its own line.
        EXPECT_EQ(got.notices, std::to_string(c.read) + "  de  3 patrones leidos \n" + file + ": " + c.stop) << c.text;
    }
}

// Text that is no number merely stops the reading, but inf is a number to the scanner, and it ends
// the run instead of lowering the pattern count. It is value 4, the second of the second pattern.
TEST_F(PatternLayoutTest, NonFiniteValuesInACommaFileEndTheProgram) {
    AllocatedNetwork a(2, 2, 1);
    RandomSource rng;
    const std::string file = write("p.txt", "1,2\n3,inf\n");
    int status = 0;
    EXPECT_EQ(fatal_message([&] { readpatterns(a.net, rng, file.c_str()); }, &status),
              file + ": value 4 is not a finite number (inf)\n");
    EXPECT_EQ(status, 1);
}

TEST_F(PatternLayoutTest, ACommentLongerThanTheLookAheadIsSkippedWhole) {
    // The two nines lie beyond the look-ahead but still on the comment line. If the skipping ended
    // at the look-ahead's limit, they would be read as the first values.
    const std::string text = "#" + std::string(MAX_PEEKED_LINE + 5, 'x') + " 9 9\n5.1 3.5 1.4\n4.9 3 1.4\n6.3 3.3 6\n";
    const Reading got = read_file(write("p.txt", text), 3, 3);
    EXPECT_EQ(got.notices, "");
    EXPECT_EQ(got.values, read_file(write("q.txt", "5.1 3.5 1.4 4.9 3 1.4 6.3 3.3 6"), 3, 3).values);
}

TEST(KeptLabel, LongLabelsAreCutAtACharacterBoundary) {
    // The limit is 64 bytes, not 64 characters.
    EXPECT_EQ(kept_label(std::string(70, 'a')), std::string(64, 'a'));
    // "é" is two bytes: byte 64 would split it.
    const std::string accents = std::string(63, 'a') + "\xC3\xA9";
    // The text has 66 bytes. A plain cut at 64 would keep the first half of the accented letter,
    // so the whole letter goes and 63 bytes remain.
    EXPECT_EQ(kept_label(accents + "x"), std::string(63, 'a'));
    EXPECT_EQ(kept_label("short"), "short");
}

}  // namespace
