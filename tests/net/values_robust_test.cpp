// Numbers in the weights and pattern files that would poison the map
// (infinite, NaN, out of float range) stop the program with the file and
// the value's place; everything else reads as before.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "net/patterns.h"
#include "net/weights.h"
#include "net_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct BadValue {
    const char* text;
    const char* message;  // after "NAME: "; "" when the file reads without error
};

// Two input components, so value k of the file is component (k-1) % 2.
const BadValue cases[] = {
    {"3 4 inf 1", "value 3 is not a finite number (inf)\n"},
    {"nan 1 1 1", "value 1 is not a finite number (nan)\n"},
    {"1 -inf 1 1", "value 2 is not a finite number (-inf)\n"},
    {"1\n2\n3\n1e39\n", "value 4 is not a finite number (1e39)\n"},
    {"  -1e40 0 0 0", "value 1 is not a finite number (-1e40)\n"},
    {"1 1 INFINITY 1", "value 3 is not a finite number (INFINITY)\n"},
    {"1 1 1 NaN", "value 4 is not a finite number (NaN)\n"},
    {"1 0x1p200 1 1", "value 2 is not a finite number (0x1p200)\n"},
    {"1 1 infx 1", "value 3 is not a finite number (inf)\n"},  // "%f" takes "inf" and stops there
    {"1 1 1 1000000000000000000000000000000000000000000000000000",
     "value 4 is not a finite number "
     "(1000000000000000000000000000000000000000...)\n"},
    // Finite values, however extreme, are no error.
    {"3.4e38 1 1e-50 1", ""},
    {"-3.4e38 0 1 1", ""},
    // Values beyond those used are never read.
    {"1 1 1 1 inf nan", ""},
    // Reading stops at a word, before the bad value after it.
    {"1 1 x inf", ""},
};

class NonFinite : public TempDirTest {};

TEST_F(NonFinite, InAWeightsFileStopsTheProgramNamingTheValue) {
    for (const BadValue& c : cases) {
        AllocatedNetwork a(1, 2, 2);
        RandomSource rng;
        std::string file = write("w.txt", c.text);
        int status = 0;
        std::string got = fatal_message([&] { readweights(a.net, rng, file.c_str()); }, &status);
        if (*c.message) {
            EXPECT_EQ(got, file + ": " + c.message) << c.text;
            EXPECT_EQ(status, 1) << c.text;
        } else {
            EXPECT_EQ(got, "") << c.text;
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) EXPECT_TRUE(std::isfinite(a.net.Weights[i][j])) << c.text;
        }
    }
}

TEST_F(NonFinite, InAPatternFileStopsTheProgramNamingTheValue) {
    for (const BadValue& c : cases) {
        AllocatedNetwork a(2, 2, 1);
        RandomSource rng;
        std::string file = write("p.txt", c.text);
        int status = 0;
        CaptureStderr();
        std::string got = fatal_message([&] { readpatterns(a.net, rng, file.c_str()); }, &status);
        std::string notices = GetCapturedStderr();
        if (*c.message) {
            EXPECT_EQ(got, file + ": " + c.message) << c.text;
            EXPECT_EQ(status, 1) << c.text;
            EXPECT_EQ(notices, "") << c.text;
        } else {
            EXPECT_EQ(got, "") << c.text;
            for (int p = 0; p < a.net.nPatterns; ++p)
                for (int i = 0; i < 2; ++i) EXPECT_TRUE(std::isfinite(a.net.out0[p][i])) << c.text;
        }
    }
}

TEST_F(NonFinite, PatternValuesAreCountedAcrossPatterns) {
    // The fifth value is component 0 of pattern 2; later patterns are never read.
    AllocatedNetwork a(3, 2, 1);
    RandomSource rng;
    std::string file = write("p.txt", "3 4\n1 0\nnan 1\n");
    EXPECT_EQ(fatal_message([&] { readpatterns(a.net, rng, file.c_str()); }),
              file + ": value 5 is not a finite number (nan)\n");
    AllocatedNetwork b(2, 2, 1);
    CaptureStderr();
    EXPECT_EQ(fatal_message([&] { readpatterns(b.net, rng, file.c_str()); }), "");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(b.net.nPatterns, 2);
}

TEST_F(NonFinite, AStreamThatCannotGoBackShowsTheValueAsRead) {
    for (const auto& [text, shown] :
         {std::pair{"1 1e39 1 1", "inf"}, std::pair{"1 -1e39 1 1", "-inf"}, std::pair{"nan 1 1 1", "nan"}}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(::write(fds[1], text, std::strlen(text)), ssize_t(std::strlen(text)));
        close(fds[1]);
        std::string name = "/dev/fd/" + std::to_string(fds[0]);
        AllocatedNetwork a(1, 2, 2);
        RandomSource rng;
        std::string got = fatal_message([&] { readweights(a.net, rng, name.c_str()); });
        close(fds[0]);
        EXPECT_NE(got.find(std::string("is not a finite number (") + shown + ")\n"), std::string::npos) << got;
    }
}

TEST_F(NonFinite, WeightsStopForGoodAtTheFirstTextThatIsNoNumber) {
    // "%f" gives up on "n7" after taking some of it, and a later read would
    // find the 7s: the weights after the failed read must still stay 0.0.
    for (const char* text : {"3 4\nn7 7 7", "3 4\n-x 5 5", "3 4\ni9 9 9"}) {
        AllocatedNetwork a(1, 2, 2);
        RandomSource rng;
        readweights(a.net, rng, write("w.txt", text).c_str());
        EXPECT_FLOAT_EQ(a.net.Weights[0][0], 0.6f) << text;
        EXPECT_FLOAT_EQ(a.net.Weights[0][1], 0.8f) << text;
        EXPECT_EQ(a.net.Weights[1][0], 0.0f) << text;
        EXPECT_EQ(a.net.Weights[1][1], 0.0f) << text;
    }
}

}  // namespace

namespace {

class DataFiles : public TempDirTest {};

TEST_F(DataFiles, AFolderIsAFileThatCannotBeOpened) {
    std::filesystem::create_directories(dir / "folder");
    const std::string name = path("folder");
    AllocatedNetwork a(2, 2, 2);
    RandomSource rng;
    int status = 0;
    EXPECT_EQ(fatal_message([&] { readweights(a.net, rng, name.c_str()); }, &status), "can't open file " + name + "\n");
    EXPECT_EQ(status, 1);
    CaptureStderr();
    EXPECT_EQ(fatal_message([&] { readpatterns(a.net, rng, name.c_str()); }, &status),
              "can't open file " + name + "\n");
    EXPECT_EQ(GetCapturedStderr(), "") << "not read as an empty pattern file";
    EXPECT_EQ(a.net.nPatterns, 2);
}

TEST_F(DataFiles, AFailedReadIsAnErrorNotTheEndOfTheFile) {
    // Reading this file at its start fails with EIO.
    const char* failing = "/proc/self/mem";
    AllocatedNetwork a(2, 2, 2);
    RandomSource rng;
    int status = 0;
    EXPECT_EQ(fatal_message([&] { readweights(a.net, rng, failing); }, &status),
              std::string("error reading ") + failing + ": Input/output error\n");
    EXPECT_EQ(status, 1);
    CaptureStderr();
    EXPECT_EQ(fatal_message([&] { readpatterns(a.net, rng, failing); }, &status),
              std::string("error reading ") + failing + ": Input/output error\n");
    EXPECT_EQ(GetCapturedStderr(), "");
}

}  // namespace
