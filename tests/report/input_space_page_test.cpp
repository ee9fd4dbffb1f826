// Which runs the page shows in input space, and how: components 0 and 1 for
// two inputs or synthetic patterns, the principal plane for more inputs, and
// a sentence instead of a picture when the patterns have no plane.
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "net/network.h"
#include "report/quality.h"
#include "report/report_page.h"

namespace {

// Builds a small 3 x 3 map for each case, passes its measures and facts to make_run_entry, and
// searches the returned section for text that must or must not be there. The weights and winners
// are only filler: what varies is the inputs, the patterns, their spread and the input_space flag.
TEST(InputSpacePage, EachRunGetsItsPlaneOrSaysWhyNot) {
    enum Spread { varied, same };
    struct Case {
        const char* what;
        int inputs, patterns;
        // Three inputs with this set expect the plain components, four with it clear expect the
        // projection.
        bool input_space;  // as the run's facts have it
        Spread spread;
        // Pieces of the section's text; the > and < around a label make it match a whole text
        // element, not part of a longer one.
        std::vector<std::string> shown, not_shown;
    };
    const std::string projected = "Map in input space (principal components), run 1";
    // Also the start of the "not drawn" sentences, so those cases can't list it in not_shown.
    const std::string plain = "Map in input space, run 1";
    const Case cases[] = {
        {"two inputs", 2, 20, true, varied, {plain, ">component 0<", ">component 1<"}, {projected, "not drawn"}},
        {"synthetic patterns of three", 3, 20, true, varied, {plain, ">component 0<"}, {projected}},
        {"four inputs",
         4,
         20,
         false,
         varied,
         {projected, ">PC 1, ", ">PC 2, ", "% of the variance<"},
         {plain, "short of converging"}},
        {"four inputs, one pattern",
         4,
         1,
         false,
         varied,
         {"Map in input space, run 1 (w): not drawn, fewer than 2 patterns with every component finite."},
         {projected}},
        {"four inputs, all the same",
         4,
         20,
         false,
         same,
         {"Map in input space, run 1 (w): not drawn, the patterns do not vary."},
         {projected}},
        {"one input", 1, 20, false, varied, {}, {"Map in input space"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldNetwork held(int16_t(c.patterns), int16_t(c.inputs), 9);
        Network& net = held.net;
        // Must square to the 9 nodes allocated above.
        net.Side = 3;
        // The phase 2.1 * j shifts one sine per component, so four inputs still vary in just two
        // directions, enough for PC 1 and PC 2; values stay within 0.2 to 0.8.
        for (int p = 0; p < c.patterns; ++p)
            for (int j = 0; j < c.inputs; ++j)
                net.out0[p][j] = c.spread == same ? 0.5f : float(0.5 + 0.3 * std::sin(0.8 * p + 2.1 * j));
        for (int n = 0; n < 9; ++n)
            for (int j = 0; j < c.inputs; ++j) net.Weights[n][j] = float(0.5 + 0.1 * std::cos(n + j));
        // One entry per pattern, all won by node 0.
        std::vector<int16_t> winners(std::size_t(c.patterns), 0);
        RunFacts f;
        f.number = 1;
        // Comes back in brackets in the expected sentences, as "run 1 (w)".
        f.weights_out = "w";
        f.side = 3;
        f.inputs = c.inputs;
        f.patterns = c.patterns;
        f.input_space = c.input_space;
        const std::string section = make_run_entry(f, measure_map(net, winners.data()), {}, net).section;
        for (const std::string& s : c.shown) EXPECT_NE(section.find(s), std::string::npos) << s;
        for (const std::string& s : c.not_shown) EXPECT_EQ(section.find(s), std::string::npos) << s;
    }
}

}  // namespace
