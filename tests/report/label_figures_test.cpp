// Classes on the map: a pattern without a label takes no part, and labels
// beyond the colours the picture has share one grey.
#include "report/label_figures.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "report/svg.h"

namespace {

TEST(LabelFigures, APatternWithoutALabelTakesNoPart) {
    // Node 0 wins a, an unlabelled pattern and a; node 1 b and two
    // unlabelled ones; node 2 only unlabelled patterns; node 3 nothing.
    const std::vector<std::string> labels = {"a", "", "a", "b", "", "", ""};
    const std::vector<int16_t> winners = {0, 0, 0, 1, 1, 1, 2};
    const LabelFigures f = measure_labels(labels, winners, 4);
    EXPECT_EQ(f.names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(f.patterns, (std::vector<int>{2, 1}));
    EXPECT_EQ(f.labelled, 3);
    EXPECT_EQ(f.node_label, (std::vector<int>{0, 1, -1, -1}));
    EXPECT_EQ(f.node_majority, (std::vector<int>{2, 1, 0, 0}));
    EXPECT_EQ(f.nodes_won, (std::vector<int>{1, 1}));
    EXPECT_DOUBLE_EQ(f.purity(), 1.0);
    EXPECT_FALSE(measure_labels({"", ""}, {0, 1}, 2).has_labels());
}

// Thirteen labels, each the only one on its node of a 4 x 4 map: twelve
// colours, then grey for the thirteenth.
TEST(LabelMap, LabelsBeyondTheColoursAreGrey) {
    std::vector<std::string> labels;
    std::vector<int16_t> winners;
    for (int l = 0; l < 13; ++l) {
        labels.push_back("class " + std::to_string(l));
        winners.push_back(int16_t(l));
    }
    const LabelFigures f = measure_labels(labels, winners, 16);
    std::vector<int> hits(16, 0);
    for (int n = 0; n < 13; ++n) hits[n] = 1;
    const std::string svg = svg_label_map(f, hits, 4, "Labels");
    std::vector<std::string> fills(16);
    const std::regex cell_re("<rect [^>]*fill=\"(#[0-9a-f]{3,6})\"[^>]*><title>node (\\d+),");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), cell_re); it != std::sregex_iterator(); ++it)
        fills.at(std::stoul((*it)[2])) = (*it)[1];
    EXPECT_EQ(fills[0], "#1f77b4");
    EXPECT_EQ(fills[11], "#98df8a");
    EXPECT_EQ(fills[12], "#8a8a8a");
    EXPECT_EQ(fills[13], "#fff");
    EXPECT_NE(svg.find("1 more labels (1)"), std::string::npos);
}

}  // namespace
