// The map in input space joins each node to its right and lower grid
// neighbours and to nothing else, leaves out what is not finite, and draws
// every finite pattern.
#include "report/svg_input_space.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The d attribute of the path drawn in the given stroke colour.
std::string path_of(const std::string& svg, const std::string& colour) {
    std::smatch m;
    const std::regex re("<path [^>]*stroke=\"" + colour + "\"[^>]* d=\"([^\"]*)\"");
    return std::regex_search(svg, m, re) ? std::string(m[1]) : std::string("(no path)");
}

struct Step {
    char command;
    std::string at;  // "x y" as written
};
std::vector<Step> steps_of(const std::string& d) {
    std::vector<Step> steps;
    const std::regex re("([ML])([-0-9.]+ [-0-9.]+)");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), re); it != std::sregex_iterator(); ++it)
        steps.push_back({std::string((*it)[1])[0], (*it)[2]});
    return steps;
}

TEST(InputSpacePicture, LinesJoinGridNeighboursOnlyAndSkipWhatIsNotFinite) {
    for (const int side : {1, 2, 3, 5}) {
        SCOPED_TRACE("side " + std::to_string(side));
        PlaneMap m;
        m.title = "t";
        m.side = side;
        const int nodes = side * side;
        // Nodes far apart, so that each has its own place in the picture.
        for (int n = 0; n < nodes; ++n) {
            m.node_x.push_back(n % side + 0.13 * (n / side));
            m.node_y.push_back(n / side - 0.07 * (n % side));
        }
        const int hidden = nodes / 2;  // the centre of an odd side
        if (side > 1) m.node_x[std::size_t(hidden)] = NAN;
        m.pattern_x = {0.5, INFINITY, 0.2};
        m.pattern_y = {0.5, 0.1, -0.3};
        const std::string svg = svg_plane_map(m);

        std::map<std::string, int> node_at;
        const std::vector<Step> dots = steps_of(path_of(svg, "#0b2a55"));
        std::vector<int> drawn;
        for (int n = 0; n < nodes; ++n)
            if (std::isfinite(m.node_x[std::size_t(n)])) drawn.push_back(n);
        ASSERT_EQ(dots.size(), drawn.size());
        for (std::size_t i = 0; i < dots.size(); ++i) node_at[dots[i].at] = drawn[i];
        ASSERT_EQ(node_at.size(), drawn.size()) << "two nodes at one place";

        std::set<std::pair<int, int>> joined;
        const std::vector<Step> lines = steps_of(path_of(svg, "#1f4e8c"));
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (lines[i].command == 'L') {
                ASSERT_TRUE(node_at.count(lines[i - 1].at) && node_at.count(lines[i].at)) << lines[i].at;
                const int a = node_at[lines[i - 1].at], b = node_at[lines[i].at];
                EXPECT_TRUE(joined.insert({std::min(a, b), std::max(a, b)}).second) << a << "-" << b << " twice";
            }
        std::set<std::pair<int, int>> wanted;
        for (int n = 0; n < nodes; ++n) {
            if (side > 1 && n == hidden) continue;
            if (n % side + 1 < side && !(side > 1 && n + 1 == hidden)) wanted.insert({n, n + 1});
            if (n / side + 1 < side && !(side > 1 && n + side == hidden)) wanted.insert({n, n + side});
        }
        EXPECT_EQ(joined, wanted);
        EXPECT_EQ(steps_of(path_of(svg, "#b8c4d6")).size(), 2u);
    }
}

}  // namespace
