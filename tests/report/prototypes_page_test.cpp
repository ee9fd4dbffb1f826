// The page's figure of the prototypes: one wider than the page is set to
// scroll sideways, one that fits is not.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "net/network.h"
#include "report/quality.h"
#include "report/report_page.h"

namespace {

TEST(PrototypesPage, OnlyAPictureWiderThanThePageScrolls) {
    // With 784 inputs the change falls between 41 and 42 nodes a side, so these two cases pin the
    // limit; 4 inputs on 110 a side shows that many small pictures pass it too.
    const struct {
        int inputs, side;
        bool is_wide;
    } cases[] = {{16, 3, false}, {784, 41, false}, {784, 42, true}, {4, 110, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inputs) + " inputs, side " + std::to_string(c.side));
        const int nodes = c.side * c.side;
        // The largest case has 110 * 110 = 12100 nodes, which still fits int16_t.
        HeldNetwork held(2, int16_t(c.inputs), int16_t(nodes));
        Network& net = held.net;
        net.Side = int16_t(c.side);
        for (int n = 0; n < nodes; ++n)
            for (int j = 0; j < c.inputs; ++j) net.Weights[n][j] = float((n + j) % 5) / 5.0f;
        std::vector<int16_t> winners(2, 0);
        RunFacts f;
        f.number = 1;
        f.weights_out = "w";
        f.side = c.side;
        f.inputs = c.inputs;
        f.patterns = 2;
        const std::string section = make_run_entry(f, measure_map(net, winners.data()), {}, net).section;
        const std::string opening = "<div><svg xmlns=\"http://www.w3.org/2000/svg\"";
        const std::size_t at = section.find("<title>Prototypes, run 1");
        ASSERT_NE(at, std::string::npos);
        // The title lies inside its figure, so searching backwards from it finds that figure's own
        // opening tag and not another figure's.
        const std::size_t figure = section.rfind("<figure", at);
        ASSERT_NE(figure, std::string::npos);
        // Takes all the text from the figure tag up to the div, so an extra class or attribute
        // fails the comparison as well.
        const std::string head = section.substr(figure, section.find(opening, figure) - figure);
        EXPECT_EQ(head, c.is_wide ? "<figure class=\"wide\">" : "<figure>");
    }
}

}  // namespace
