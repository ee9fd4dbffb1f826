// How the grids shade what they show: a count in a colour that reads on its
// cell, and a node of the label map as opaque as its label's share.
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "report/label_figures.h"
#include "report/svg.h"
#include "report/svg_parts.h"

namespace {

// Counts 0 to 3 on a 2 x 2 grid: the scale runs from dark at the lowest to
// light at the highest, so the lowest count is written in white and the
// highest in black.
TEST(GridShading, CountsAreWhiteOnDarkCellsAndBlackOnLightOnes) {
    GridPicture g;
    g.title = "Hits";
    g.scale_label = "patterns won";
    g.side = 2;
    g.values = {0, 1, 2, 3};
    g.show_values = true;
    const std::string svg = svg_grid(g);
    std::vector<std::pair<std::string, std::string>> texts;
    const std::regex re("<text [^>]*class=\"c\" fill=\"(#[0-9a-f]+)\">([0-9]+)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
        texts.emplace_back((*it)[2], (*it)[1]);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"0", "#fff"}, {"1", "#fff"}, {"2", "#000"}, {"3", "#000"}};
    EXPECT_EQ(texts, want);
}

// Node 0 wins two patterns of different labels (a share of 1/2), node 1 two
// of one label (all of them); nodes 2 and 3 win none and stay blank.
TEST(GridShading, ALabelledNodeIsAsOpaqueAsItsLabelsShare) {
    const LabelFigures lf = measure_labels({"a", "b", "a", "a"}, {0, 0, 1, 1}, 4);
    const std::string svg = svg_label_map(lf, {2, 2, 0, 0}, 2, "Labels");
    std::vector<std::string> opacities;
    const std::regex re("fill-opacity=\"([0-9.]+)\"><title>node");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
        opacities.push_back((*it)[1]);
    EXPECT_EQ(opacities, (std::vector<std::string>{"0.600", "1.000"}));
}

// Counts are written in the cells from 16 px on, when the widest fits: a
// 22 x 22 map has 16 px cells, room for two digits but not three; a 23 x 23
// map's 15 px cells hold none.
TEST(GridShading, CountsAreWrittenInCellsOfSixteenPixelsWhenTheyFit) {
    const struct {
        int side;
        double highest;
        bool is_written;
    } cases[] = {{22, 99, true}, {22, 100, false}, {23, 9, false}};
    for (const auto& c : cases) {
        GridPicture g;
        g.title = "Hits";
        g.scale_label = "patterns won";
        g.side = c.side;
        g.values.assign(std::size_t(c.side * c.side), 1.0);
        g.values[0] = c.highest;
        g.show_values = true;
        const std::string svg = svg_grid(g);
        EXPECT_EQ(svg.find("class=\"c\"") != std::string::npos, c.is_written) << c.side << ", " << c.highest;
    }
}

// Values whose range is beyond the doubles still span the scale: the lowest
// cell dark, the highest light.
TEST(GridShading, ARangeBeyondTheDoublesStillSpansTheScale) {
    GridPicture g;
    g.title = "U-matrix";
    g.scale_label = "mean distance to neighbours";
    g.side = 2;
    g.values = {-1.5e308, 0.0, 1.0, 1.5e308};
    const std::string svg = svg_grid(g);
    std::vector<std::string> fills;
    const std::regex re("fill=\"(#[0-9a-f]+)\"><title>node");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
        fills.push_back((*it)[1]);
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0], colour(0.0));
    EXPECT_EQ(fills[3], colour(1.0));
}

}  // namespace
