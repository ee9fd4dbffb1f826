/*
 * Checks how readpatterns fills the input table, either with random pairs when the field starts
 * with the keyword RAMDOM/ or with the numbers of a file. The random tests lean on RandomSource
 * being a plain copyable state: a copy taken beforehand replays the same draws, which shows both
 * the values stored and how many draws were used. The file tests check the scaling to unit length,
 * the pattern count after a short file, and the notices on standard error. Refused fields are
 * checked for their message and exit status, and some also for leaving the random source
 * untouched.
 */
#include "net/patterns.h"

#include <cmath>
#include <vector>

#include "net_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Flattens the table row by row so that it can be compared in one step. It does not look at the
// pattern count, so the caller must keep count and cols within what was allocated.
std::vector<float> rows(const Network& n, int count, int cols) {
    std::vector<float> v;
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < cols; ++c) v.push_back(n.out0[r][c]);
    return v;
}

// Number of draws that took the source from `before` to `after`.
long draws_between(RandomSource before, const RandomSource& after, long limit = 10000000) {
    // Works on its own copy of the source, so the caller's stays where it is. Equal states give 0,
    // and a state not met within the limit gives -1.
    for (long k = 0; k <= limit; ++k) {
        if (before.state == after.state) return k;
        before.rand();
    }
    return -1;
}

// The acceptance rule stated a second time, as the tests' own yardstick. T is a triangle with its
// point at (0.5, 0) that widens to the full width at n1 = 1: n0 = 0.75 needs n1 of at least 0.5.
// It covers half of the unit square. C is a cross of two bands, each from 0.25 to 0.75, and misses
// only the four corners, so it covers 3/4. Any other letter accepts the whole square.
bool density_accepts(char c, float n0, float n1) {
    if (c == 'T') return 2.0 * std::fabs(double(n0) - 0.5) <= double(n1);
    if (c == 'C') return std::fabs(double(n0) - 0.5) <= 0.25 || std::fabs(double(n1) - 0.5) <= 0.25;
    return true;
}

// Starts from a fresh source on each call, so two fields that mean the same give identical tables.
std::vector<float> generate(const char* field, int16_t nPatterns = 50, int16_t nInput = 2) {
    AllocatedNetwork a(nPatterns, nInput, 1);
    RandomSource rng;
    readpatterns(a.net, rng, field);
    return rows(a.net, nPatterns, nInput);
}

TEST(SyntheticPatterns, LetterIsUpperCasedAndTheRestOfTheFieldIgnored) {
    EXPECT_EQ(generate("RAMDOM/t"), generate("RAMDOM/T"));
    EXPECT_EQ(generate("RAMDOM/c"), generate("RAMDOM/C"));
    EXPECT_EQ(generate("RAMDOM/Sxyz"), generate("RAMDOM/S"));
    EXPECT_EQ(generate("RAMDOM/crux"), generate("RAMDOM/C"));
    // Without this the equalities above would also hold if the letter had no effect at all.
    EXPECT_NE(generate("RAMDOM/T"), generate("RAMDOM/S"));
}

TEST(SyntheticPatterns, OtherLettersAreRefusedBeforeAnyDraw) {
    // The message shows the letter in upper case and then the field as it was given. Only the
    // first character after the slash counts, so xS is refused despite its S, and in "RAMDOM/ T"
    // the letter is the blank.
    struct Case {
        const char* field;
        const char* message;
    } cases[] = {
        {"RAMDOM/x", "No entiendo RAMDOM/X RAMDOM/x \n"}, {"RAMDOM/xS", "No entiendo RAMDOM/X RAMDOM/xS \n"},
        {"RAMDOM/1", "No entiendo RAMDOM/1 RAMDOM/1 \n"}, {"RAMDOM/ T", "No entiendo RAMDOM/  RAMDOM/ T \n"},
        {"RAMDOM/", "No entiendo RAMDOM/ RAMDOM/ \n"},
    };
    for (const Case& c : cases) {
        AllocatedNetwork a(3, 2, 1);
        RandomSource rng;
        int status = 0;
        std::string got = fatal_message([&] { readpatterns(a.net, rng, c.field); }, &status);
        EXPECT_EQ(got, c.message) << c.field;
        // With nothing after the slash the letter is the string's end, and that zero byte must not
        // get into the message.
        EXPECT_EQ(got.find('\0'), std::string::npos) << c.field;
        EXPECT_EQ(status, 1);
        EXPECT_EQ(rng.state, RandomSource{}.state) << c.field;
        // The table is still all zeros, so nothing was stored before the refusal.
        EXPECT_EQ(rows(a.net, 3, 2), std::vector<float>(6, 0.0f)) << c.field;
    }
}

// A random pattern is a pair that goes into inputs 0 and 1, so one input is too few. The letter is
// checked before the number of inputs, which is why the last call reports the letter although the
// network is too narrow as well.
TEST(SyntheticPatterns, OneInputNodeIsRefused) {
    AllocatedNetwork a(3, 1, 1);
    RandomSource rng;
    int status = 0;
    EXPECT_EQ(fatal_message([&] { readpatterns(a.net, rng, "RAMDOM/T"); }, &status),
              "RAMDOM/T patterns need at least 2 input nodes; the run asks for 1\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(rng.state, RandomSource{}.state);
    // A wrong letter is still reported as such.
    EXPECT_EQ(fatal_message([&] { readpatterns(a.net, rng, "RAMDOM/q"); }), "No entiendo RAMDOM/Q RAMDOM/q \n");
}

class Density : public testing::TestWithParam<char> {};

TEST_P(Density, EveryPatternPassesItsTestAndRejectedPairsAreRedrawn) {
    const char c = GetParam();
    const int16_t n = 4000;
    // Three inputs, one more than a pair fills, so that the third column can be checked to stay
    // zero.
    AllocatedNetwork a(n, 3, 1);
    RandomSource rng, start;
    std::string field = std::string("RAMDOM/") + c;
    readpatterns(a.net, rng, field.c_str());
    EXPECT_EQ(a.net.nPatterns, n);
    EXPECT_EQ(a.net.p, n);

    // Both numbers of a pair are drawn on every attempt; the stored pairs are
    // the accepted ones, in order.
    RandomSource replay = start;
    long attempts = 0;
    for (int p = 0; p < n; ++p) {
        float n0 = a.net.out0[p][0], n1 = a.net.out0[p][1];
        // A draw divided by 32767.0 can reach both 0 and 1, so both ends are allowed.
        ASSERT_TRUE(n0 >= 0.0f && n0 <= 1.0f && n1 >= 0.0f && n1 <= 1.0f) << p;
        ASSERT_TRUE(density_accepts(c, n0, n1)) << p << ": " << n0 << ", " << n1;
        ASSERT_EQ(a.net.out0[p][2], 0.0f) << p;
        float r0, r1;
        // Repeats the drawing independently: both numbers are taken before the test, and a
        // rejected pair is dropped whole. Redrawing only one number would shift the sequence, and
        // the comparison below would fail at the next pattern.
        do {
            r0 = float(replay.rand() / 32767.0);
            r1 = float(replay.rand() / 32767.0);
            ++attempts;
        } while (!density_accepts(c, r0, r1));
        ASSERT_EQ(r0, n0) << p;
        ASSERT_EQ(r1, n1) << p;
    }
    // Equal end states show that nothing was drawn beyond the last accepted pair.
    EXPECT_EQ(replay.state, rng.state);
    long draws = draws_between(start, rng);
    EXPECT_EQ(draws, 2 * attempts);
    // The mean is two draws divided by the share of the square that is accepted: 2 / (1/2) = 4 for
    // T and 2 / (3/4) = 8/3 for C. S rejects nothing, so its count is exact, while the others get
    // a tolerance for chance.
    double perPattern = double(draws) / n;
    if (c == 'S') {
        EXPECT_EQ(draws, 2L * n);
    } else if (c == 'T') {
        EXPECT_NEAR(perPattern, 4.0, 0.25);
    } else {
        EXPECT_NEAR(perPattern, 8.0 / 3.0, 0.15);
    }
}

INSTANTIATE_TEST_SUITE_P(Letters, Density, testing::Values('T', 'C', 'S'));

TEST(SyntheticPatterns, TheBorderOfTheTriangleBelongsToIt) {
    // Seeded with 0, draws 1582 and 1583 are a pair on the triangle's edge.
    RandomSource rng;
    rng.srand(0);
    for (int k = 0; k < 1582; ++k) rng.rand();
    // A copy reads the pair in advance and leaves rng in front of it for readpatterns.
    RandomSource peek = rng;
    float n0 = float(peek.rand() / 32767.0), n1 = float(peek.rand() / 32767.0);
    // Makes sure the pair lies exactly on the edge. A strict comparison in the reader would reject
    // it and draw again, and the final state would then differ from that of peek.
    ASSERT_EQ(2.0 * std::fabs(double(n0) - 0.5), double(n1));
    AllocatedNetwork a(1, 2, 1);
    readpatterns(a.net, rng, "RAMDOM/T");
    EXPECT_EQ(rows(a.net, 1, 2), (std::vector<float>{n0, n1}));
    EXPECT_EQ(rng.state, peek.state);
}

TEST(SyntheticPatterns, ContinueTheSourceWhereItStands) {
    // From a fresh source the first pattern of S is the first two draws.
    AllocatedNetwork a(2, 2, 1);
    // Both start in the same state; ref repeats the draws one by one in the order in which the
    // table is filled, row by row.
    RandomSource rng, ref;
    readpatterns(a.net, rng, "RAMDOM/S");
    // The draws are stored as they are: random patterns are not scaled to unit length as those of
    // a file are.
    EXPECT_EQ(a.net.out0[0][0], float(ref.rand() / 32767.0));
    EXPECT_EQ(a.net.out0[0][1], float(ref.rand() / 32767.0));
    EXPECT_EQ(a.net.out0[1][0], float(ref.rand() / 32767.0));
    EXPECT_EQ(a.net.out0[1][1], float(ref.rand() / 32767.0));

    // A source that has been drawn from is not reseeded.
    AllocatedNetwork b(2, 2, 1);
    readpatterns(b.net, rng, "RAMDOM/S");
    EXPECT_EQ(b.net.out0[0][0], float(ref.rand() / 32767.0));
    EXPECT_EQ(b.net.out0[0][1], float(ref.rand() / 32767.0));
}

class PatternFile : public TempDirTest {};

TEST_F(PatternFile, PatternsAreScaledToUnitLength) {
    AllocatedNetwork a(3, 2, 1);
    RandomSource rng;
    CaptureStderr();
    // Line ends do not divide patterns here: -5 and 0 stand on two lines and form the second one.
    // The third has length 13, from 5 and 12, and the two 99 are left over once three patterns are
    // full.
    readpatterns(a.net, rng, write("p.txt", "3 4\n-5\n0\n0.5e1 1.2e1 99 99\n").c_str());
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(rows(a.net, 3, 2), (std::vector<float>{0.6f, 0.8f, -1.0f, 0.0f, float(5 / 13.0), float(12 / 13.0)}));
    EXPECT_EQ(a.net.nPatterns, 3);
    EXPECT_EQ(a.net.p, 3);
    // Reading a file draws nothing from the random source.
    EXPECT_EQ(rng.state, RandomSource{}.state);
}

TEST_F(PatternFile, ZeroOrHugePatternIsStoredUnscaled) {
    AllocatedNetwork a(3, 2, 1);
    RandomSource rng;
    // A zero pattern has no length to divide by, and 3e19 squared is 9e38, above the largest float
    // of about 3.4e38. Leaving such a pattern alone does not affect the next one, which is scaled
    // as usual.
    readpatterns(a.net, rng, write("p.txt", "0 0\n3e19 1\n3 4\n").c_str());
    EXPECT_EQ(rows(a.net, 3, 2), (std::vector<float>{0.0f, 0.0f, 3e19f, 1.0f, 0.6f, 0.8f}));
}

TEST_F(PatternFile, ShortFileLowersThePatternCount) {
    // Only whole patterns count: seven values at two each give 3, with one left over. Reading does
    // not resume after a bad word, so the 5 6 behind x0 is lost.
    struct Case {
        const char* text;
        int16_t asked;
        int16_t read;
        const char* notice;
        const char* stop;  // the line after the notice, after "NAME: "; "" when the file just ends
    } cases[] = {
        {"3 4 1 0 0 2 7", 5, 3, "3  de  5 patrones leidos \n", ""},
        {"", 4, 0, "0  de  4 patrones leidos \n", ""},
        {"3 4\n1 0\nabc\n5 6\n", 3, 2, "2  de  3 patrones leidos \n",
         "value 5 (line 3) is not a number (abc); reading stopped there\n"},
        {"3 4 1 x0 5 6", 3, 1, "1  de  3 patrones leidos \n",
         "value 4 (line 1) is not a number (x0); reading stopped there\n"},
        {"3 4 1 0 0 2 7 7 7", 3, 3, "", ""},  // more values than needed: no notice
        {"3 4 1 0 x", 2, 2, "", ""},          // text after the values needed is never read
    };
    for (const Case& c : cases) {
        AllocatedNetwork a(c.asked, 2, 1);
        RandomSource rng;
        CaptureStderr();
        const std::string file = write("p.txt", c.text);
        readpatterns(a.net, rng, file.c_str());
        EXPECT_EQ(GetCapturedStderr(), c.notice + (*c.stop ? file + ": " + c.stop : "")) << c.text;
        EXPECT_EQ(a.net.nPatterns, c.read) << c.text;
        EXPECT_EQ(a.net.p, c.read) << c.text;
        for (int p = 0; p < c.read; ++p)
            EXPECT_NEAR(std::hypot(a.net.out0[p][0], a.net.out0[p][1]), 1.0, 1e-6) << c.text << " " << p;
    }
    // The cut-off pattern keeps what was read of it, unscaled.
    AllocatedNetwork a(5, 2, 1);
    RandomSource rng;
    CaptureStderr();
    readpatterns(a.net, rng, write("p.txt", "3 4 1 0 0 2 7").c_str());
    GetCapturedStderr();
    // Row 3 lies outside the lowered count of 3 but still holds the lone 7; the 0 beside it was
    // never written.
    EXPECT_EQ(a.net.out0[3][0], 7.0f);
    EXPECT_EQ(a.net.out0[3][1], 0.0f);
}

TEST_F(PatternFile, FileNamesThatLookLikeTheKeyword) {
    AllocatedNetwork a(2, 2, 1);
    RandomSource rng;
    std::filesystem::path here = std::filesystem::current_path();
    // The names are relative, so the test moves into its temporary directory, where none of them
    // exists yet.
    std::filesystem::current_path(dir);
    // The keyword counts only in capitals and with its slash; all of these are taken as file
    // names.
    for (const char* name : {"ramdom/T", "RAMDOMT", "RAMDOM", "Ramdom/S", "nothing.txt"}) {
        int status = 0;
        EXPECT_EQ(fatal_message([&] { readpatterns(a.net, rng, name); }, &status),
                  std::string("can't open file ") + name + "\n");
        EXPECT_EQ(status, 1);
    }
    // A real file whose name starts like the keyword in lower case is read.
    std::filesystem::create_directories(dir / "ramdom");
    write("ramdom/T", "0 2\n4 3\n");
    readpatterns(a.net, rng, "ramdom/T");
    // The working directory belongs to the whole process, so it goes back for the tests that
    // follow.
    std::filesystem::current_path(here);
    EXPECT_EQ(rows(a.net, 2, 2), (std::vector<float>{0.0f, 1.0f, 0.8f, 0.6f}));
}

}  // namespace
