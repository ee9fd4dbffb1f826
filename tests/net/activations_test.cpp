/*
 * Checks the text writeactivations makes from out2: one value per line with six decimals, pattern
 * after pattern. Each test fills an allocated network, writes to a path under the temporary
 * folder, then compares the file or the captured standard error with the exact text and checks
 * where net.p ends.
 */
#include "net/activations.h"

#include <string>

#include "net_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class Activations : public TempDirTest {};

// Steps of an eighth are exact in a float, so six decimals show them unrounded: p = 1, j = 2 gives
// 12 / 8 - 0.5 = 1.0.
void fill(Network& n, int patterns) {
    for (int p = 0; p < patterns; ++p)
        for (int j = 0; j < n.nOutputNodes; ++j) n.out2[p][j] = float(p * 10 + j) / 8.0f - 0.5f;
}

TEST_F(Activations, PatternByPatternOnePerLineReplacingTheFile) {
    AllocatedNetwork a(2, 3, 4);
    fill(a.net, 2);
    // Rounds to zero at six decimals but keeps its sign, hence "-0.000000".
    a.net.out2[1][3] = -0.0000004f;
    // The nearest float is 123456.7890625, hence the printed 123456.789062.
    a.net.out2[0][1] = 123456.789f;
    // Longer than the new output, so any old text left behind would fail the comparison.
    std::string out = write("r.txt", std::string(10000, '9') + "\n");
    CaptureStderr();
    writeactivations(a.net, out.c_str());
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(slurp(out),
              "-0.500000\n123456.789062\n-0.250000\n-0.125000\n"
              "0.750000\n0.875000\n1.000000\n-0.000000\n");
    EXPECT_EQ(a.net.p, 2);
}

TEST_F(Activations, OnlyTheRunsPatternsAndZerosWithoutTraining) {
    AllocatedNetwork a(5, 2, 4);
    a.net.nPatterns = 3;  // lowered by a short pattern file
    // Row 4 is allocated but past the three patterns; writing it would break the twelve expected
    // zeros.
    a.net.out2[4][0] = 1.0f;
    writeactivations(a.net, path("r.txt").c_str());
    std::string want;
    for (int k = 0; k < 12; ++k) want += "0.000000\n";
    EXPECT_EQ(slurp(path("r.txt")), want);
    EXPECT_EQ(a.net.p, 3);
}

TEST_F(Activations, FileThatCannotBeCreatedSendsTheValuesToStandardError) {
    AllocatedNetwork a(2, 2, 2);
    fill(a.net, 2);
    std::string out = path("missing/r.txt");
    CaptureStderr();
    writeactivations(a.net, out.c_str());
    EXPECT_EQ(GetCapturedStderr(), "can't open file " + out + "\n-0.500000\n-0.375000\n0.750000\n0.875000\n");
    EXPECT_EQ(a.net.p, 2);
    EXPECT_FALSE(std::filesystem::exists(out));

    // Many values still arrive complete and in order.
    AllocatedNetwork b(300, 1, 400);
    std::string want = "can't open file " + out + "\n";
    for (int p = 0; p < 300; ++p)
        for (int j = 0; j < 400; ++j) {
            // The expected text is printed from the stored float, so both sides round alike.
            b.net.out2[p][j] = float(p) + float(j) / 1000.0f;
            char line[32];
            std::snprintf(line, sizeof line, "%f\n", double(b.net.out2[p][j]));
            want += line;
        }
    CaptureStderr();
    writeactivations(b.net, out.c_str());
    EXPECT_EQ(GetCapturedStderr(), want);
    // Standard error is still usable afterwards.
    CaptureStderr();
    std::fputs("later\n", stderr);
    EXPECT_EQ(GetCapturedStderr(), "later\n");
}

}  // namespace
