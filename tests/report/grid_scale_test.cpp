// A grid's colour scale and its numbering: the scale runs from the lowest
// value to the highest wherever they sit among the cells, and the rows and
// columns are numbered 0 to side - 1 at their ends.
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "report/svg.h"
#include "report/svg_parts.h"

namespace {

std::vector<std::string> matches(const std::string& svg, const std::regex& re) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// The highest value in the middle of the cells, the lowest in the last one:
// each end of the scale is found wherever it lies.
TEST(GridScale, RunsFromTheLowestValueToTheHighestInAnyOrder) {
    GridPicture g;
    g.title = "U-matrix";
    g.scale_label = "mean distance to neighbours";
    g.side = 2;
    g.values = {2.0, 5.0, 3.0, -1.0};
    const std::string svg = svg_grid(g);
    const std::vector<std::string> fills = matches(svg, std::regex("fill=\"(#[0-9a-f]+)\"><title>node"));
    ASSERT_EQ(fills.size(), 4u) << svg;
    EXPECT_EQ(fills[1], colour(1.0));
    EXPECT_EQ(fills[3], colour(0.0));
    EXPECT_EQ(fills[0], colour(0.5));
    // The bar's ends name the same two values.
    const std::vector<std::string> ends =
        matches(svg, std::regex("<text x=\"[0-9]+\" y=\"[0-9]+\" class=\"s\">([-0-9.]+)</text>"));
    EXPECT_EQ(ends, (std::vector<std::string>{"5", "-1"}));
}

// Rows are numbered down the left (anchored at their end), columns along the
// top (anchored at their middle): 0 and side - 1 for each, one 0 for a map of
// one node.
TEST(GridScale, RowsAndColumnsAreNumberedFromZeroToTheLast) {
    const std::regex row_re("text-anchor=\"end\">([0-9]+)</text>"), column_re("text-anchor=\"middle\">([0-9]+)</text>");
    const struct {
        int side;
        std::vector<std::string> numbers;
    } cases[] = {{1, {"0"}}, {2, {"0", "1"}}, {7, {"0", "6"}}};
    for (const auto& c : cases) {
        GridPicture g;
        g.title = "Hits";
        g.scale_label = "patterns won";
        g.side = c.side;
        g.values.assign(std::size_t(c.side * c.side), 1.0);
        const std::string svg = svg_grid(g);
        EXPECT_EQ(matches(svg, row_re), c.numbers) << c.side;
        EXPECT_EQ(matches(svg, column_re), c.numbers) << c.side;
    }
}

}  // namespace
