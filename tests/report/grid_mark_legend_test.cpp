// The legend under a grid with marked cells names the mark, and says when no
// cell of this map carries it.
#include <gtest/gtest.h>
#include <string>

#include "report/svg.h"

TEST(GridMarkLegend, SaysNoneHereOnlyWhenNoCellIsMarked) {
    GridPicture g;
    g.title = "Hits";
    g.scale_label = "hits";
    g.side = 2;
    g.values = {3, 0, 5, 1};
    g.mark_label = "dead node";
    for (const bool is_any_marked : {false, true}) {
        g.marked = {0, uint8_t(is_any_marked), 0, 0};
        const std::string svg = svg_grid(g);
        EXPECT_NE(svg.find("dead node"), std::string::npos);
        EXPECT_EQ(svg.find("dead node (none here)") != std::string::npos, !is_any_marked) << is_any_marked;
    }
}
