/*
 * Checks how a network's weights are read, drawn, scaled and written. The tests call readweights,
 * normalizeweights and writeweights on small networks, then compare the weights with values worked
 * out by hand or recomputed here. Values in a file and draws from the random source fill the
 * weights in the same order, all components of node 0, then those of node 1, and so on.
 * readweights also scales the nodes, so the expected numbers are unit rows and not the numbers in
 * the file. Calls that must end the program run inside fatal_message, which hands back the message
 * and the exit status.
 */
#include "net/weights.h"

#include <cmath>
#include <ctime>
#include <optional>
#include <vector>

#include "net_fixture.h"

namespace {

// Sums in double, where the square of a float is exact, so the rounding of this check stays far
// below the tolerances used with it.
double row_length(const Network& n, int i) {
    double s = 0.0;
    for (int j = 0; j < n.nInputNodes; ++j) s += double(n.Weights[i][j]) * double(n.Weights[i][j]);
    return std::sqrt(s);
}

// Flattens row by row: with two inputs, element 3 is component 1 of node 1. This is also the order
// of the values in a weights file.
std::vector<float> all_weights(const Network& n) {
    std::vector<float> w;
    for (int i = 0; i < n.nOutputNodes; ++i)
        for (int j = 0; j < n.nInputNodes; ++j) w.push_back(n.Weights[i][j]);
    return w;
}

class WeightsFile : public TempDirTest {};

TEST_F(WeightsFile, ThreeAndFourGiveSixAndEightTenthsOnOneLineOrTwo) {
    // The same two numbers with different white space, blank lines, an exponent, a plus sign and a
    // bare decimal point. The length of (3, 4) is 5, which gives 0.6 and 0.8.
    for (const char* text : {"3 4\n", "3\n4\n", "  3\t\n\n 4", "3.0e0 +4.\n"}) {
        AllocatedNetwork a(1, 2, 1);
        RandomSource rng;
        readweights(a.net, rng, write("w.txt", text).c_str());
        EXPECT_FLOAT_EQ(a.net.Weights[0][0], 0.6f) << text;
        EXPECT_FLOAT_EQ(a.net.Weights[0][1], 0.8f) << text;
        EXPECT_EQ(rng.state, RandomSource{}.state) << "a file must not touch the random source";
    }
}

TEST_F(WeightsFile, NodeByNodeAndExtraValuesIgnored) {
    AllocatedNetwork a(1, 2, 3);
    RandomSource rng;
    // Three nodes of two components; the fourth node's values are never used.
    readweights(a.net, rng, write("w.txt", "0 2\n5 0\n-1 -1\n9 9\n").c_str());
    // The rows (0, 2), (5, 0) and (-1, -1) have lengths 2, 5 and the square root of 2. The
    // comparison is exact, not within a tolerance.
    std::vector<float> want = {0.0f, 1.0f, 1.0f, 0.0f, float(-1 / std::sqrt(2.0)), float(-1 / std::sqrt(2.0))};
    EXPECT_EQ(all_weights(a.net), want);
}

TEST_F(WeightsFile, ShortFileOrAWordLeavesTheRestAtZero) {
    struct Case {
        const char* text;
        std::vector<float> want;
        const char* stop;  // the line naming the text, after "NAME: "; "" when the file just ends
    } cases[] = {
        {"3 4\n1", {0.6f, 0.8f, 1.0f, 0.0f, 0.0f, 0.0f}, ""},
        // Reading stops at the word for good: the 7 after it is never reached.
        {"3 4\nabc 7 7 7",
         {0.6f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f},
         "value 3 (line 2) is not a number (abc); reading stopped there\n"},
        {"3 4\r\n\r\n1,5",
         {0.6f, 0.8f, 1.0f, 0.0f, 0.0f, 0.0f},
         "value 4 (line 3) is not a number (,5); reading stopped there\n"},
        {"", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, ""},
        // A byte-order mark is skipped only at the very start.
        {"\xEF\xBB\xBF"
         "3 4",
         {0.6f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f},
         ""},
        {" \xEF\xBB\xBF"
         "3 4",
         {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
         "value 1 (line 1) is not a number (\xEF\xBB\xBF"
         "3); reading stopped there\n"},
        {"3\t\x01"
         "4",
         {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
         "value 2 (line 1) is not a number (\\x014); reading stopped there\n"},
        {"3 4 1 2 3 4 x", {0.6f, 0.8f, float(1 / std::sqrt(5.0)), float(2 / std::sqrt(5.0)), 0.6f, 0.8f}, ""},
    };
    // Each case gets a new network, since weights left by the case before could pass for values
    // read or hide a missing zero.
    for (const Case& c : cases) {
        AllocatedNetwork a(1, 2, 3);
        RandomSource rng;
        const std::string file = write("w.txt", c.text);
        testing::internal::CaptureStderr();
        readweights(a.net, rng, file.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), *c.stop ? file + ": " + c.stop : "") << c.text;
        EXPECT_EQ(all_weights(a.net), c.want) << c.text;  // zero rows stay zero, no NaN
    }
}

TEST_F(WeightsFile, NamesThatAreNotTheExactKeywordAreFileNames) {
    AllocatedNetwork a(1, 2, 1);
    RandomSource rng;
    for (const std::string name : {"ramdom", "RAMDOMx", "RAMDOM.TXT", "RAMDOM/T", "RAMDO", " RAMDOM", ""}) {
        int status = 0;
        // The empty name is passed on as it is; joined to the temporary folder it would no longer
        // be empty.
        std::string file = name.empty() ? name : path(name);
        // With the folder in place, only the missing file T makes the open fail. The folder stays
        // for the relative names below.
        if (name == "RAMDOM/T") std::filesystem::create_directories(dir / "RAMDOM");
        EXPECT_EQ(fatal_message([&] { readweights(a.net, rng, file.c_str()); }, &status),
                  "can't open file " + file + "\n");
        EXPECT_EQ(status, 1);
    }
    // Relative names, exactly as the run record gives them.
    std::filesystem::path here = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back below. The checks in
    // between are EXPECT, which carry on after a failure and so still reach that line.
    std::filesystem::current_path(dir);
    for (const char* name : {"ramdom", "RAMDOMx", "RAMDOM/T"})
        EXPECT_EQ(fatal_message([&] { readweights(a.net, rng, name); }), std::string("can't open file ") + name + "\n");
    std::filesystem::current_path(here);
}

// Row 1 is (3, 0, -4) with length 5. Row 0 holds (2, 0, 0), which would turn into (1, 0, 0) if it
// were scaled too.
TEST(Normalize, ScalesARowToUnitLengthInPlace) {
    AllocatedNetwork a(1, 3, 2);
    a.net.Weights[1][0] = 3.0f;
    a.net.Weights[1][2] = -4.0f;
    a.net.Weights[0][0] = 2.0f;
    normalizeweights(a.net, 1);
    EXPECT_FLOAT_EQ(a.net.Weights[1][0], 0.6f);
    EXPECT_EQ(a.net.Weights[1][1], 0.0f);
    EXPECT_FLOAT_EQ(a.net.Weights[1][2], -0.8f);
    EXPECT_EQ(a.net.Weights[0][0], 2.0f) << "only the named row changes";
}

// In float the sum of squares is 0 or infinite for each of these rows: 3e19 squared is 9e38, and
// 1e-30 squared is far below the smallest float. Dividing by such a length would give NaN,
// infinities or zeros, so the row must come back unchanged.
TEST(Normalize, RowsWithoutADirectionAreLeftAsTheyAre) {
    const float big = 3e19f;  // its square exceeds the largest float
    struct Case {
        std::vector<float> row;
    } cases[] = {{{0.0f, 0.0f, 0.0f}},
                 {{big, 1.0f, 0.0f}},
                 {{1e-30f, 1e-30f, 0.0f}} /* squares vanish */,
                 {{INFINITY, 0.0f, 1.0f}}};
    for (const Case& c : cases) {
        AllocatedNetwork a(1, 3, 1);
        for (int j = 0; j < 3; ++j) a.net.Weights[0][j] = c.row[size_t(j)];
        normalizeweights(a.net, 0);
        EXPECT_EQ(all_weights(a.net), c.row) << c.row[0];
    }
}

TEST(Normalize, SumIsFusedPerTermAndQuotientRoundedOnce) {
    // Values for which a float sum of rounded squares, a double sum and the
    // fused sum give three different lengths and so three different results.
    AllocatedNetwork a(1, 3, 1);
    const float w[3] = {0x1.c46d3cp-2f, 0x1.40d814p-2f, 0x1.92c0eap-1f};
    for (int j = 0; j < 3; ++j) a.net.Weights[0][j] = w[j];
    float sum = 0.0f;
    for (float x : w) sum = std::fmaf(x, x, sum);
    // Guards the test itself: if fmaf gave another sum here, the values expected below would prove
    // nothing.
    ASSERT_EQ(sum, 0x1.d30714p-1f);
    // The root is taken in double and then rounded to float before the division. Dividing by the
    // unrounded root could change the last bit, which the exact comparison below would show.
    float d = float(std::sqrt(double(sum)));
    normalizeweights(a.net, 0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(a.net.Weights[0][j], float(double(w[j]) / double(d))) << j;
}

class WriteWeights : public TempDirTest {};

TEST_F(WriteWeights, OneValuePerLineWithSixDecimalsReplacingTheFile) {
    AllocatedNetwork a(1, 2, 2);
    const float w[4] = {0.70710678f, -0.012345f, 1234.5f, -0.0000004f};
    for (int k = 0; k < 4; ++k) a.net.Weights[k / 2][k % 2] = w[k];
    // The old content is much longer than the 41 bytes written, so any of it left behind would
    // show up in the comparison.
    std::string out = write("out.txt", std::string(5000, 'x'));
    writeweights(a.net, out.c_str());
    // The last weight rounds to zero at six decimals but keeps its minus sign.
    EXPECT_EQ(slurp(out), "0.707107\n-0.012345\n1234.500000\n-0.000000\n");
}

TEST_F(WriteWeights, FileThatCannotBeCreatedIsFatal) {
    AllocatedNetwork a(1, 2, 2);
    std::string out = path("no/such/folder/w.txt");
    int status = 0;
    EXPECT_EQ(fatal_message([&] { writeweights(a.net, out.c_str()); }, &status), "can't open file " + out + "\n");
    EXPECT_EQ(status, 1);
}

TEST_F(WriteWeights, UnitRowsComeBackWithinSixDecimals) {
    AllocatedNetwork a(1, 5, 4);
    RandomSource rng;
    for (int i = 0; i < 4; ++i) {
        // Subtracting 0.5 gives weights of both signs, so that minus signs make the round trip
        // too.
        for (int j = 0; j < 5; ++j) a.net.Weights[i][j] = float(rng.rand() / 32767.0 - 0.5);
        normalizeweights(a.net, int16_t(i));
    }
    std::vector<float> before = all_weights(a.net);
    writeweights(a.net, path("w.txt").c_str());
    AllocatedNetwork b(1, 5, 4);
    readweights(b.net, rng, path("w.txt").c_str());
    std::vector<float> after = all_weights(b.net);
    // Six decimals put each value off by at most 5e-7. Over five components that shifts the length
    // by at most about 1.1e-6, and reading scales the row again, so a weight moves by about 1.6e-6
    // at worst.
    for (size_t k = 0; k < before.size(); ++k) EXPECT_NEAR(after[k], before[k], 2e-6) << k;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(row_length(b.net, i), 1.0, 1e-6);
}

// Random weights, from a seed the caller gives or from the clock.
class RandomWeights : public testing::Test {
protected:
    // Returns the flattened weights for one seed, or for the clock when seed is empty. If after is
    // given, it receives a copy of the source as the draws left it.
    static std::vector<float> draw(std::optional<uint16_t> seed, int16_t nInput = 3, int16_t nOutput = 16,
                                   RandomSource* after = nullptr) {
        AllocatedNetwork a(1, nInput, nOutput);
        RandomSource rng;
        rng.rand();  // wherever an earlier run left it: the seed replaces it
        readweights(a.net, rng, "RAMDOM", seed);
        if (after) *after = rng;
        return all_weights(a.net);
    }
    // What the weights must be for a given seed: the draws in node order, each node scaled.
    static std::vector<float> expected(uint16_t seed, int nInput = 3, int nOutput = 16) {
        RandomSource rng;
        rng.srand(seed);
        std::vector<float> w;
        for (int i = 0; i < nOutput; ++i) {
            std::vector<double> raw;
            double s = 0.0;
            for (int j = 0; j < nInput; ++j) {
                // Each draw is rounded to float before it is squared, as a stored weight would be.
                // The length below stays in double, so callers compare within 1e-6 and not bit for
                // bit.
                raw.push_back(float(rng.rand() / 32767.0));
                s += raw.back() * raw.back();
            }
            for (double r : raw) w.push_back(float(r / std::sqrt(s)));
        }
        return w;
    }
};

TEST_F(RandomWeights, UnitLengthAndNonNegative) {
    AllocatedNetwork a(1, 7, 100);
    RandomSource rng;
    readweights(a.net, rng, "RAMDOM", 12345);
    for (int i = 0; i < 100; ++i) {
        EXPECT_NEAR(row_length(a.net, i), 1.0, 1e-6) << i;
        for (int j = 0; j < 7; ++j) {
            EXPECT_GE(a.net.Weights[i][j], 0.0f);
            EXPECT_LE(a.net.Weights[i][j], 1.0f);
        }
    }
}

TEST_F(RandomWeights, TheSeedGivenSeedsTheSource) {
    std::vector<float> w42 = draw(42);
    EXPECT_EQ(draw(42), w42);
    for (size_t k = 0; k < w42.size(); ++k) EXPECT_NEAR(w42[k], expected(42)[k], 1e-6) << k;
    EXPECT_NE(draw(43), w42);
    // The two ends of the 16-bit seed range must not give the same weights.
    EXPECT_NE(draw(65535), draw(0));

    // The source ends right after the draws: one per weight.
    RandomSource after, replay;
    draw(42, 3, 16, &after);
    replay.srand(42);
    // 16 nodes of 3 components take 48 draws. One draw more or less, or a source not reseeded
    // first, would leave another state.
    for (int k = 0; k < 48; ++k) replay.rand();
    EXPECT_EQ(after.state, replay.state);
}

TEST_F(RandomWeights, WithoutASeedTheClockSeeds) {
    // The clock is read before and after the draw, so the seed lies between the two readings even
    // if a second passes meanwhile.
    std::time_t t0 = std::time(nullptr);
    std::vector<float> w = draw(std::nullopt, 2, 4);
    std::time_t t1 = std::time(nullptr);
    bool matched = false;
    for (std::time_t t = t0; t <= t1 && !matched; ++t) {
        // The seed is the low 16 bits of the time: 65541 would seed with 5. Each second in the
        // span is tried until one gives the weights drawn.
        std::vector<float> e = expected(uint16_t(t), 2, 4);
        matched = true;
        for (size_t k = 0; k < w.size(); ++k) matched = matched && std::fabs(w[k] - e[k]) <= 1e-6f;
    }
    EXPECT_TRUE(matched);
}

// Only the exact name asks for random weights; anything else is a file name.
TEST(RandomWeightsName, IsExactlyRamdom) {
    EXPECT_TRUE(is_random_weights("RAMDOM"));
    for (const char* name : {"ramdom", "RAMDOM ", "RAMDOM/T", "RANDOM", ""})
        EXPECT_FALSE(is_random_weights(name)) << name;
}

}  // namespace
