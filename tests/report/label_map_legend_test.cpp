// The label map's legend: one row per coloured label, its name cut to fit,
// and every further label together in one grey row.
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "report/label_figures.h"
#include "report/svg.h"

namespace {

// Fourteen labels on a 4 x 4 map, label l won l + 1 times: twelve rows in
// colour, then the last two labels as one row of 13 + 14 patterns.
TEST(LabelMapLegend, TwelveLabelsInColourAndTheRestInOneRow) {
    std::vector<std::string> labels;
    std::vector<int16_t> winners;
    const std::string long_name = "a label named at great length";
    for (int l = 0; l < 14; ++l)
        for (int k = 0; k <= l; ++k) {
            labels.push_back(l == 0 ? long_name : "class " + std::to_string(l));
            winners.push_back(int16_t(l));
        }
    const LabelFigures f = measure_labels(labels, winners, 16);
    std::vector<int> hits(16, 0);
    for (int n = 0; n < 14; ++n) hits[std::size_t(n)] = n + 1;
    const std::string svg = svg_label_map(f, hits, 4, "Labels");
    // Legend rows are the only texts that follow a swatch.
    std::vector<std::string> rows;
    const std::regex row_re("height=\"12\" fill=\"#[0-9a-f]{6}\"/><text [^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), row_re); it != std::sregex_iterator(); ++it)
        rows.push_back((*it)[1]);
    std::vector<std::string> want = {long_name.substr(0, 24) + " (1)"};
    for (int l = 1; l < 12; ++l) want.push_back("class " + std::to_string(l) + " (" + std::to_string(l + 1) + ")");
    want.push_back("2 more labels (27)");
    EXPECT_EQ(rows, want);
}

}  // namespace
