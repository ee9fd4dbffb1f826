// The prototypes picture's hover squares: each lies over the picture of the
// node its text names, also when only some rows of the map are drawn.
#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "net/net_fixture.h"
#include "report/svg_prototypes.h"

namespace {

struct TestNet : AllocatedNetwork {
    TestNet(int16_t nInputNodes, int16_t Side) : AllocatedNetwork(1, nInputNodes, int16_t(Side * Side)) {
        net.Side = Side;
    }
};

TEST(PrototypeHoverSquares, EachSquareCoversTheNodeItsTextNames) {
    struct Case {
        int16_t inputs, side;
    };
    // 784 inputs on 60 a side draw every second row; 16 on 5 are zoomed.
    for (const Case k : {Case{784, 60}, Case{16, 5}, Case{3, 7}}) {
        TestNet t(k.inputs, k.side);
        const PrototypeLayout l = prototype_layout(k.inputs, k.side);
        const std::string svg = svg_prototypes(t.net, {}, "Prototypes");
        std::smatch image;
        ASSERT_TRUE(std::regex_search(svg, image,
                                      std::regex("<image x=\"([0-9]+)\" y=\"([0-9]+)\" width=\"([0-9]+)\" "
                                                 "height=\"([0-9]+)\"")));
        const int ix = std::stoi(image[1]), iy = std::stoi(image[2]);
        ASSERT_EQ(std::stoi(image[3]), l.image_width * l.zoom);
        ASSERT_EQ(std::stoi(image[4]), l.image_height * l.zoom);
        const std::regex square_re(
            "<rect x=\"([0-9]+)\" y=\"([0-9]+)\" width=\"([0-9]+)\" height=\"([0-9]+)\"><title>node ([0-9]+), row "
            "([0-9]+), column ([0-9]+):");
        std::vector<bool> seen(l.rows.size() * std::size_t(k.side), false);
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), square_re); it != std::sregex_iterator(); ++it) {
            const auto& m = *it;
            const int x = std::stoi(m[1]), y = std::stoi(m[2]), w = std::stoi(m[3]), h = std::stoi(m[4]);
            const int row = std::stoi(m[6]), column = std::stoi(m[7]);
            EXPECT_EQ(std::stoi(m[5]), row * k.side + column);
            // The drawn row of the named node, and where its picture is in
            // the image's pixels.
            std::size_t drawn = 0;
            while (drawn < l.rows.size() && l.rows[drawn] != row) ++drawn;
            ASSERT_LT(drawn, l.rows.size()) << "row " << row << " is not drawn";
            EXPECT_EQ(x, ix + (1 + column * l.pitch) * l.zoom) << m[0];
            EXPECT_EQ(y, iy + (1 + int(drawn) * l.pitch) * l.zoom) << m[0];
            EXPECT_EQ(w, l.box * l.zoom);
            EXPECT_EQ(h, l.box * l.zoom);
            EXPECT_LE(y + h, iy + l.image_height * l.zoom) << m[0];
            seen[drawn * std::size_t(k.side) + std::size_t(column)] = true;
        }
        // Every drawn node has its square.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << k.inputs << " inputs, side " << k.side;
    }
}

}  // namespace
