// The caption of the map in the principal plane when the patterns have too
// many inputs and too many rows to decompose directly: the iteration that
// takes its place says, with its number of passes, when it stopped short.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "net/network.h"
#include "report/quality.h"
#include "report/report_page.h"

namespace {

constexpr int COUNT = 300;  // inputs and patterns, both past the direct ways

enum class Spread {
    // Signs on every input, one of them ten times the others: the other
    // variances crowd together, and no 30 passes part the second from them.
    crowded,
    // Three directions of variances 9, 4 and 1, and nothing else.
    three_apart,
};

float value_at(Spread s, int p, int j, uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    const float sign = (state >> 31) ? 1.0f : -1.0f;
    if (s == Spread::crowded) return sign * (j == 0 ? 10.0f : 1.0f);
    const float a[3] = {3.0f * float((p * 7) % 5 - 2), 2.0f * float((p * 3) % 4) - 3.0f, float((p % 3) - 1)};
    return j < 3 ? a[j] : 0.0f;
}

TEST(ProjectionCaption, TheIterationSaysWhenItStoppedShortOfConverging) {
    const struct {
        Spread spread;
        bool is_short;
    } cases[] = {{Spread::crowded, true}, {Spread::three_apart, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.is_short ? "crowded" : "three apart");
        HeldNetwork held{int16_t(COUNT), int16_t(COUNT), 9};
        Network& net = held.net;
        net.Side = 3;
        uint32_t state = 12345u;
        for (int p = 0; p < COUNT; ++p)
            for (int j = 0; j < COUNT; ++j) net.out0[p][j] = value_at(c.spread, p, j, state);
        for (int n = 0; n < 9; ++n)
            for (int j = 0; j < COUNT; ++j) net.Weights[n][j] = 0.0f;
        std::vector<int16_t> winners(std::size_t(COUNT), 0);
        RunFacts f;
        f.number = 1;
        f.weights_out = "w";
        f.side = 3;
        f.inputs = COUNT;
        f.patterns = COUNT;
        const std::string section = make_run_entry(f, measure_map(net, winners.data()), {}, net).section;
        ASSERT_NE(section.find("Map in input space (principal components), run 1"), std::string::npos);
        const std::string words =
            " The iteration that finds the components stopped after 30 passes over the patterns, short of "
            "converging.</figcaption>";
        EXPECT_EQ(section.find(words) != std::string::npos, c.is_short);
        EXPECT_EQ(section.find("short of converging") != std::string::npos, c.is_short);
    }
}

}  // namespace
