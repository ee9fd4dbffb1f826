// Run files with bytes a text editor would not put there: a zero byte must
// not cut a field short unseen, and a learning rate must be a finite number.

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "run_harness.h"

namespace {

using namespace driver_test;

// Joins two pieces of text with one zero byte between them. The byte is added as a counted string
// because a zero inside a plain literal would end it there.
std::string z(const std::string& before, const std::string& after) { return before + std::string(1, '\0') + after; }

// Read as C strings, the spliced fields would pass as shorter valid ones: 3, 0.3 and RAMDOM. The
// rate -3.5e38 is finite as a double but lies beyond the float range, which ends near 3.4028e38,
// so it is refused along with inf and NaN.
TEST(RunFileBytes, ZeroBytesAndNonFiniteRatesAreRefusedBeforeAnyFile) {
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {z("1", "9\n") + record("a", "RAMDOM/S", "RAMDOM", 3, 1, 2, 4), "runs.txt: number of runs: not an integer\n"},
        {"1\na.results RAMDOM/S RAMDOM a.weights " + z("3", "00") + " 1 2 4 0.3 a.dead\n",
         "runs.txt: record 1, field 5 (nPatterns): not an integer\n"},
        {"1\na.results RAMDOM/S RAMDOM a.weights 3 1 2 4 " + z("0.3", "e9") + " a.dead\n",
         "runs.txt: record 1, field 9 (eta0): not a number\n"},
        {"1\na.results RAMDOM/S " + z("RAMDOM", ".w") + " a.weights 3 1 2 4 0.3 a.dead\n",
         "runs.txt: record 1, field 3 (weights): name holds a zero byte\n"},
        {"1\n" + record("a", "RAMDOM/S", "RAMDOM", 3, 1, 2, 4, "inf"),
         "runs.txt: record 1, field 9 (eta0): not a finite number\n"},
        {"1\n" + record("a", "RAMDOM/S", "RAMDOM", 3, 1, 2, 4, "-INFINITY"),
         "runs.txt: record 1, field 9 (eta0): not a finite number\n"},
        {"1\n" + record("a", "RAMDOM/S", "RAMDOM", 3, 1, 2, 4, "NaN"),
         "runs.txt: record 1, field 9 (eta0): not a finite number\n"},
        {"1\n" + record("a", "RAMDOM/S", "RAMDOM", 3, 1, 2, 4, "-3.5e38"),
         "runs.txt: record 1, field 9 (eta0): not a finite number\n"},
    };
    // A new folder for each case keeps the file list below to what this one run file caused.
    for (const Case& c : cases) {
        ScratchDir dir;
        Harness h;
        const RunResult r = h.run(c.text);
        EXPECT_EQ(r.message, c.message) << c.text;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(files_here(), std::vector<std::string>{"runs.txt"});
    }
    // Extreme but finite rates are taken as written.
    for (const char* eta0 : {"3.4e38", "-1e-45", "0"}) {
        // Near both ends of what a float can hold: 3.4e38 is just below the largest, and -1e-45
        // rounds to the smallest denormal, which must not be refused as an underflow. With 0
        // iterations the rate is read but trains nothing.
        ScratchDir dir;
        Harness h;
        const RunResult r = h.run("1\n" + record("a", "RAMDOM/S", "RAMDOM", 3, 0, 2, 4, eta0));
        EXPECT_EQ(r.status, 0) << eta0 << ": " << r.message;
        // Compared exactly, so the rate must round to the same float as strtof gives.
        EXPECT_EQ(h.prog.rec.eta0, std::strtof(eta0, nullptr)) << eta0;
    }
}

}  // namespace
