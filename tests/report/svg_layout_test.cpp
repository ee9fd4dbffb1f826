// The grid pictures, the component planes, the prototypes and the map in
// input space keep every word inside the picture and clear of every other word, at every map size: text boxes are
// estimated from the font sizes the page sets (11 px small text, 14 px bold titles).
#include <cmath>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "net/net_fixture.h"
#include "report/svg.h"
#include "report/svg_component_planes.h"
#include "report/svg_input_space.h"
#include "report/svg_prototypes.h"

namespace {

struct Box {
    double x0, y0, x1, y1;
    std::string text;
};

// The patterns are built once: building one costs more than a search, and
// the prototype pictures are read at many sizes.
double attribute(const std::string& attrs, char name) {
    static const std::regex x_re("(^|\\s)x=\"([-0-9.]+)\""), y_re("(^|\\s)y=\"([-0-9.]+)\"");
    std::smatch m;
    return std::regex_search(attrs, m, name == 'x' ? x_re : y_re) ? std::stod(m[2]) : 0.0;
}

// Any attribute, for the few tests that read others than x and y.
double attribute(const std::string& attrs, const std::string& name) {
    std::smatch m;
    return std::regex_search(attrs, m, std::regex("(^|\\s)" + name + "=\"([-0-9.]+)\"")) ? std::stod(m[2]) : 0.0;
}

// Each <text> element's box, from its anchor, class and characters.
std::vector<Box> text_boxes(const std::string& svg) {
    std::vector<Box> boxes;
    static const std::regex text_re("<text([^>]*)>(.*?)</text>"), tag_re("<[^>]*>"), entity_re("&[#a-z0-9]+;"),
        turn_re("translate\\(([-0-9.]+) ([-0-9.]+)\\) rotate\\((-?90)\\)");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text_re); it != std::sregex_iterator(); ++it) {
        const std::string attrs = (*it)[1];
        std::string content = std::regex_replace(std::string((*it)[2]), tag_re, "");
        content = std::regex_replace(content, entity_re, "x");
        const bool is_title = attrs.find("class=\"t\"") != std::string::npos;
        const double font = is_title ? 14.0 : 11.0;
        const double w = content.size() * (is_title ? 8.5 : 6.3), h = font;
        double a0 = 0.0, a1 = w;  // along the text, from its anchor
        if (attrs.find("middle") != std::string::npos || attrs.find("class=\"c\"") != std::string::npos)
            a0 = -w / 2, a1 = w / 2;
        else if (attrs.find("text-anchor=\"end\"") != std::string::npos)
            a0 = -w, a1 = 0.0;
        std::smatch m;
        if (std::regex_search(attrs, m, turn_re)) {
            const double x = std::stod(m[1]), y = std::stod(m[2]);
            if (m[3] == "-90")
                boxes.push_back({x - 0.8 * h, y - a1, x + 0.2 * h, y - a0, content});
            else
                boxes.push_back({x - 0.2 * h, y + a0, x + 0.8 * h, y + a1, content});
        } else {
            const double x = attribute(attrs, 'x'), y = attribute(attrs, 'y');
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

// Headings from a header (one too long, cut), planes with a range, a
// constant one and one not finite, in one row and in many.
TEST(PlanesLayout, WordsInsideThePictureAndApartAtEveryMapSize) {
    const std::vector<std::string> names = {"sepal_length", "sepal_width", "petal_length",
                                            "PETAL_WIDTH_IN_CENTIMETRES_AS_MEASURED"};
    for (const int side : {1, 2, 6, 20, 60, 127}) {
        for (const int inputs : {4, 64}) {
            AllocatedNetwork a(1, int16_t(inputs), int16_t(side * side));
            Network& net = a.net;
            net.Side = int16_t(side);
            for (int n = 0; n < side * side; ++n)
                for (int j = 0; j < inputs; ++j)
                    net.Weights[n][j] = j == 1   ? 0.5f
                                        : j == 2 ? std::nanf("")
                                                 : -1.23456e-5f * float(j + 1) * float(n % 7 + 1);
            expect_readable(svg_component_planes(net, inputs, "Component planes, run 12 (a long name.weights)", names),
                            side);
        }
    }
}

// Profiles of 4 bars at every side; of 15 bars and images of 4 x 4, 8 x 8
// and 28 x 28 at the sides where their layout changes and a few more:
// the words as on the grids, the map inside the picture and below the words
// above it.
TEST(PrototypeLayout, WordsInsideThePictureAndApartAtEachSideWhereTheLayoutChanges) {
    for (const int16_t inputs : {4, 15, 16, 64, 784}) {
        AllocatedNetwork held(1, inputs, 127 * 127);
        Network& net = held.net;
        std::vector<int> sides;
        // Each side where the layout changes regime (zoom, rows drawn, a
        // number by every row, wider than the page), the one before it, and
        // every 10th.
        auto regime = [&](int side) {
            const PrototypeLayout l = prototype_layout(inputs, side);
            return std::vector<int>{l.zoom, l.row_step, l.pitch * l.zoom >= 14, is_wider_than_page(l)};
        };
        for (int side = 1; side <= 127; ++side)
            if (inputs == 4 || side <= 3 || side % 10 == 0 || side == 127 || regime(side) != regime(side - 1) ||
                regime(side) != regime(side + 1))
                sides.push_back(side);
        for (const int side : sides) {
            net.Side = int16_t(side);
            net.nOutputNodes = int16_t(side * side);
            std::string svg = svg_prototypes(net, {}, "Prototypes, run 1 (a-long-weights-file-name.weights)");
            // The image's data and the nodes' hover squares hold no word:
            // cut, so that the patterns below read a few kilobytes.
            const std::size_t data = svg.find("base64,"), tips = svg.find("<g fill-opacity=\"0\">");
            ASSERT_NE(data, std::string::npos);
            ASSERT_NE(tips, std::string::npos);
            svg.erase(tips, svg.find("</g>", tips) + 4 - tips);
            svg.erase(data + 7, svg.find('"', data) - data - 7);
            expect_readable(svg, side);
            std::smatch size, image;
            ASSERT_TRUE(std::regex_search(svg, size, std::regex("width=\"(\\d+)\" height=\"(\\d+)\"")));
            ASSERT_TRUE(std::regex_search(
                svg, image, std::regex("<image x=\"(\\d+)\" y=\"(\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\"")));
            double lowest_word = 0.0;
            for (const Box& b : text_boxes(svg))
                if (b.y1 < std::stod(image[2]) + 1) lowest_word = std::max(lowest_word, b.y1);
            EXPECT_LE(lowest_word, std::stod(image[2])) << inputs << " inputs, side " << side;
            EXPECT_LE(std::stod(image[1]) + std::stod(image[3]), std::stod(size[1]))
                << inputs << " inputs, side " << side;
            EXPECT_LE(std::stod(image[2]) + std::stod(image[4]), std::stod(size[2]))
                << inputs << " inputs, side " << side;
        }
        net.Side = 127;
        net.nOutputNodes = 127 * 127;
    }
}

// Row 0 at the top, column 0 on the left, as on the screen: node n's cell is
// n % side cells right of node 0's and n / side cells below it.
TEST(GridLayout, EachCellIsInItsRowAndColumn) {
    GridPicture g;
    g.title = "Hits";
    g.scale_label = "patterns won";
    g.side = 3;
    for (int n = 0; n < 9; ++n) g.values.push_back(n);
    const std::string svg = svg_grid(g);
    const std::regex cell_re("<rect ([^>]*)><title>node (\\d+),");
    std::vector<Box> cells(9, Box{-1, -1, -1, -1, ""});
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), cell_re); it != std::sregex_iterator(); ++it) {
        const std::string attrs = (*it)[1];
        const double x = attribute(attrs, "x"), y = attribute(attrs, "y");
        cells.at(std::stoul((*it)[2])) = Box{x, y, x + attribute(attrs, "width"), y + attribute(attrs, "height"), ""};
    }
    const double cell = cells[0].x1 - cells[0].x0;
    ASSERT_GT(cell, 0.0);
    for (int n = 0; n < 9; ++n) {
        EXPECT_EQ(cells[n].x0 - cells[0].x0, (n % 3) * cell) << "node " << n;
        EXPECT_EQ(cells[n].y0 - cells[0].y0, (n / 3) * cell) << "node " << n;
    }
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
