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

// A map four times taller than wide stays inside the plot on one scale for
// both axes, and a larger y is drawn higher up.
TEST(InputSpacePicture, BothAxesOnOneScaleInsideThePlotUpwards) {
    for (const bool is_tall : {true, false}) {
        SCOPED_TRACE(is_tall ? "tall" : "wide");
        PlaneMap m;
        m.title = "t";
        m.side = 2;
        const double a = is_tall ? 1.0 : 4.0, b = is_tall ? 4.0 : 1.0;
        m.node_x = {0.0, a, 0.0, a};
        m.node_y = {0.0, 0.0, b, b};
        const std::string svg = svg_plane_map(m);
        std::smatch frame;
        ASSERT_TRUE(std::regex_search(svg, frame,
                                      std::regex("<rect x=\"(\\d+)\" y=\"(\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\" "
                                                 "fill=\"none\" stroke=\"#444\"/>")));
        const double left = std::stod(frame[1]), top = std::stod(frame[2]), w = std::stod(frame[3]),
                     h = std::stod(frame[4]);
        const std::vector<Step> dots = steps_of(path_of(svg, "#0b2a55"));
        ASSERT_EQ(dots.size(), 4u);
        std::vector<std::pair<double, double>> at;
        for (const Step& s : dots) {
            const std::size_t space = s.at.find(' ');
            at.emplace_back(std::stod(s.at.substr(0, space)), std::stod(s.at.substr(space + 1)));
            EXPECT_GE(at.back().first, left) << s.at;
            EXPECT_LE(at.back().first, left + w) << s.at;
            EXPECT_GE(at.back().second, top) << s.at;
            EXPECT_LE(at.back().second, top + h) << s.at;
        }
        // Node 1 is a along x from node 0, node 2 is b along y.
        const double dx = at[1].first - at[0].first, dy = at[0].second - at[2].second;
        EXPECT_GT(dx, 0.0);
        EXPECT_GT(dy, 0.0) << "a larger y must be drawn higher";
        EXPECT_NEAR(is_tall ? dy / dx : dx / dy, 4.0, 0.05);
        EXPECT_NEAR(at[1].second, at[0].second, 0.05);
    }
}

// The map in input space of a network draws its patterns and nodes at their
// components 0 and 1.
TEST(InputSpacePicture, PatternsAndNodesAtTheirComponentsZeroAndOne) {
    HeldNetwork held(3, 3, 4);
    Network& net = held.net;
    net.Side = 2;
    const float patterns[3][3] = {{0.1f, 0.9f, 5.0f}, {0.8f, 0.2f, -5.0f}, {0.4f, 0.6f, 1.0f}};
    const float nodes[4][3] = {{0.2f, 0.3f, 9.0f}, {0.7f, 0.35f, 9.0f}, {0.25f, 0.8f, -9.0f}, {0.75f, 0.7f, 0.0f}};
    PlaneMap m;
    m.title = "t";
    m.x_label = "component 0";
    m.y_label = "component 1";
    m.side = 2;
    for (int p = 0; p < 3; ++p) {
        for (int j = 0; j < 3; ++j) net.out0[p][j] = patterns[p][j];
        m.pattern_x.push_back(patterns[p][0]);
        m.pattern_y.push_back(patterns[p][1]);
    }
    for (int n = 0; n < 4; ++n) {
        for (int j = 0; j < 3; ++j) net.Weights[n][j] = nodes[n][j];
        m.node_x.push_back(nodes[n][0]);
        m.node_y.push_back(nodes[n][1]);
    }
    EXPECT_EQ(svg_input_space(net, "t"), svg_plane_map(m));
}

}  // namespace
