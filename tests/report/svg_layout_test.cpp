// The grid pictures keep every word inside the picture and clear of every
// other word, at every map size: text boxes are estimated from the font
// sizes the page sets (11 px small text, 14 px bold titles).
#include <cmath>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "report/svg.h"
#include "report/svg_input_space.h"

namespace {

struct Box {
    double x0, y0, x1, y1;
    std::string text;
};

double attribute(const std::string& attrs, const std::string& name) {
    std::smatch m;
    const std::regex re("(^|\\s)" + name + "=\"([-0-9.]+)\"");
    return std::regex_search(attrs, m, re) ? std::stod(m[2]) : 0.0;
}

// Each <text> element's box, from its anchor, class and characters.
std::vector<Box> text_boxes(const std::string& svg) {
    std::vector<Box> boxes;
    const std::regex text_re("<text([^>]*)>(.*?)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text_re); it != std::sregex_iterator(); ++it) {
        const std::string attrs = (*it)[1];
        std::string content = std::regex_replace(std::string((*it)[2]), std::regex("<[^>]*>"), "");
        content = std::regex_replace(content, std::regex("&[#a-z0-9]+;"), "x");
        const bool is_title = attrs.find("class=\"t\"") != std::string::npos;
        const double font = is_title ? 14.0 : 11.0;
        const double w = content.size() * (is_title ? 8.5 : 6.3), h = font;
        double a0 = 0.0, a1 = w;  // along the text, from its anchor
        if (attrs.find("middle") != std::string::npos || attrs.find("class=\"c\"") != std::string::npos)
            a0 = -w / 2, a1 = w / 2;
        else if (attrs.find("text-anchor=\"end\"") != std::string::npos)
            a0 = -w, a1 = 0.0;
        std::smatch m;
        if (std::regex_search(attrs, m, std::regex("translate\\(([-0-9.]+) ([-0-9.]+)\\) rotate\\((-?90)\\)"))) {
            const double x = std::stod(m[1]), y = std::stod(m[2]);
            if (m[3] == "-90")
                boxes.push_back({x - 0.8 * h, y - a1, x + 0.2 * h, y - a0, content});
            else
                boxes.push_back({x - 0.2 * h, y + a0, x + 0.8 * h, y + a1, content});
        } else {
            const double x = attribute(attrs, "x"), y = attribute(attrs, "y");
            boxes.push_back({x + a0, y - 0.8 * h, x + a1, y + 0.2 * h, content});
        }
    }
    return boxes;
}

bool overlap(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

void expect_readable(const std::string& svg, int side) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, std::regex("width=\"(\\d+)\" height=\"(\\d+)\"")));
    const double width = std::stod(m[1]), height = std::stod(m[2]);
    const std::vector<Box> boxes = text_boxes(svg);
    ASSERT_GE(boxes.size(), 6u);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& a = boxes[i];
        EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= width && a.y1 <= height)
            << "side " << side << ": \"" << a.text << "\" leaves the " << width << " x " << height << " picture";
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(overlap(a, boxes[j]))
                << "side " << side << ": \"" << a.text << "\" overlaps \"" << boxes[j].text << "\"";
    }
}

TEST(GridLayout, WordsInsideThePictureAndApartAtEveryMapSize) {
    for (const int side : {1, 2, 6, 20, 60, 127}) {
        GridPicture g;
        g.title = "Hits, run 1: a long-ish run name from the run file";
        g.scale_label = "mean distance to neighbours";
        g.side = side;
        g.show_values = true;
        for (int n = 0; n < side * side; ++n) g.values.push_back(n % 7 == 0 ? 0.0 : 1000.0 + n);
        g.marked.assign(g.values.size(), 0);
        g.marked[0] = 1;
        g.mark_label = "dead node (never updated in the run)";
        expect_readable(svg_grid(g), side);
        g.marked.clear();
        g.mark_label.clear();
        g.show_values = false;
        expect_readable(svg_grid(g), side);
    }
}

TEST(GridLayout, EveryCellCarriesItsHoverText) {
    GridPicture g;
    g.title = "U-matrix";
    g.scale_label = "mean distance";
    g.side = 3;
    for (int n = 0; n < 9; ++n) g.values.push_back(0.25 * n);
    g.marked.assign(9, 0);
    g.marked[5] = 1;
    g.mark_label = "dead node";
    const std::string svg = svg_grid(g);
    const std::regex tip_re("<rect [^>]*><title>([^<]*)</title></rect>");
    std::vector<std::string> tips;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tip_re); it != std::sregex_iterator(); ++it)
        tips.push_back((*it)[1]);
    ASSERT_EQ(tips.size(), 9u);
    EXPECT_EQ(tips[0], "node 0, row 0, column 0: mean distance 0");
    EXPECT_EQ(tips[5], "node 5, row 1, column 2: mean distance 1.25; dead node");
    EXPECT_EQ(tips[7], "node 7, row 2, column 1: mean distance 1.75");
}

// The map in input space, in components 0 and 1 and projected on the
// principal components with their shares named, at every map size and for
// spreads whose tick numbers are short (0.2) and long (-0.0015).
TEST(PlaneLayout, WordsInsideThePictureAndApartAtEveryMapSize) {
    for (const int side : {1, 2, 6, 20, 60, 127})
        for (const double spread : {1.0, 0.003}) {
            HeldNetwork held(40, 5, int16_t(side * side));
            Network& net = held.net;
            net.Side = int16_t(side);
            for (int p = 0; p < 40; ++p)
                for (int j = 0; j < 5; ++j)
                    net.out0[p][j] = float(0.3 + spread * std::sin(0.9 * p + 1.7 * j) / (j + 1));
            for (int n = 0; n < side * side; ++n)
                for (int j = 0; j < 5; ++j)
                    net.Weights[n][j] = float(0.3 + spread * 0.8 * std::cos(0.37 * n + j) / (j + 1));
            const std::string title = "Map in input space (principal components), run 1 (a long-ish name.weights)";
            const PrincipalPlane plane = principal_plane(net.out0, net.nPatterns, net.nInputNodes);
            ASSERT_TRUE(plane.has_plane);
            const std::string projected = svg_input_projection(net, plane, title);
            expect_readable(projected, side);
            EXPECT_TRUE(std::regex_search(projected, std::regex(">PC 1, [0-9]+\\.[0-9] % of the variance<")));
            EXPECT_TRUE(std::regex_search(projected, std::regex(">PC 2, [0-9]+\\.[0-9] % of the variance<")));
            expect_readable(svg_input_space(net, "Map in input space, run 1 (a long-ish name.weights)"), side);
        }
}

}  // namespace
