#include "display/map_view.h"

#include <gtest/gtest.h>
#include <vector>

#include "platform/image_block_count.h"
#include "screen_check.h"

namespace {

constexpr int BG = 2;

struct Nodes {
    std::vector<float> values, dead;
    explicit Nodes(int side) : values(size_t(side * side), 0.0f), dead(size_t(side * side), 0.0f) {}
};

// The bevel's four bands lie on the window's edges and nothing of the window
// lies beyond them (pixels off the screen are skipped).
void expect_window_at(const Graphics& g, int x1, int y1, int x2, int y2) {
    const int mx = x1 + 8, my = y1 + 20;  // a column and a row clear of the corners and the tab
    EXPECT_TRUE(all_colour(g, mx, y1, mx, y1 + 2, 15)) << "top band";
    EXPECT_TRUE(all_colour(g, mx, y1 - 1, mx, y1 - 1, BG)) << "above";
    EXPECT_TRUE(all_colour(g, x2 - 2, my, x2, my, 15)) << "right band";
    EXPECT_TRUE(all_colour(g, x2 + 1, my, x2 + 1, my, BG)) << "right of it";
    EXPECT_TRUE(all_colour(g, x1, my, x1 + 2, my, 8)) << "left band";
    EXPECT_TRUE(all_colour(g, x1 - 1, my, x1 - 1, my, BG)) << "left of it";
    EXPECT_TRUE(all_colour(g, mx, y2 - 2, mx, y2, 8)) << "bottom band";
    EXPECT_TRUE(all_colour(g, mx, y2 + 1, mx, y2 + 1, BG)) << "below";
    EXPECT_TRUE(all_colour(g, x1 + 3, my, x1 + 7, y2 - 3, 7)) << "face margin";
}

struct Placement {
    int16_t side, maxx, maxy;
    int x1, y1, x2, y2;
};

// The control panel's area (639 x 389) for the sizes of the layout, then
// other areas for the centring's truncation.
const Placement PLACEMENTS[] = {
    {1, 639, 389, 292, 249, 347, 319}, {5, 639, 389, 212, 169, 427, 399},
    {8, 639, 389, 152, 109, 487, 459}, {9, 639, 389, 132, 90, 507, 480},
    {10, 639, 389, 112, 70, 527, 500}, {16, 639, 389, -8, -50, 647, 620},  // off the screen on every side
    {9, 400, 349, 251, 110, 626, 500},  // maxy - ladoventV = -41: 20 pixels above the area
    {1, 100, 101, 561, 393, 616, 463},  // odd margins: the extra pixel to the right and below
};

TEST(MapView, WindowPlacement) {
    for (const Placement& p : PLACEMENTS) {
        SCOPED_TRACE(::testing::Message() << "side " << p.side << " in " << p.maxx << " x " << p.maxy);
        auto g = new_screen(BG);
        Nodes n(p.side);
        const long blocks = live_image_blocks();
        dibmapa(*g, p.side, n.values.data(), -1, n.dead.data(), p.maxx, p.maxy);
        EXPECT_EQ(live_image_blocks(), blocks);
        expect_window_at(*g, p.x1, p.y1, p.x2, p.y2);
        // The first and the last cell.
        EXPECT_TRUE(all_colour(*g, p.x1 + 15, p.y1 + 30, p.x1 + 40, p.y1 + 55, 3));
        const int last = 40 * (p.side - 1);
        EXPECT_TRUE(all_colour(*g, p.x1 + 15 + last, p.y1 + 30 + last, p.x1 + 40 + last, p.y1 + 55 + last, 3));
        EXPECT_TRUE(has_text(*g, p.x1 + 8, p.y1 + 60, "0.00", 0, 7));
        EXPECT_EQ(getcolor(*g), 0);
    }
}

// Ruling out a window drawn off by one: the pixel columns and rows just
// inside each band of a side-1 map.
TEST(MapView, SideOneLayout) {
    auto g = new_screen(BG);
    Nodes n(1);
    n.values[0] = 0.5f;
    dibmapa(*g, 1, n.values.data(), 0, n.dead.data(), 639, 389);
    EXPECT_TRUE(all_colour(*g, 307, 279, 332, 304, 4));  // (x1 + 15, y1 + 30)-(x1 + 40, y1 + 55)
    EXPECT_TRUE(all_colour(*g, 306, 279, 306, 304, 7));
    EXPECT_TRUE(all_colour(*g, 333, 279, 333, 304, 7));
    EXPECT_TRUE(all_colour(*g, 307, 278, 332, 278, 7));
    EXPECT_TRUE(all_colour(*g, 307, 305, 332, 308, 7));
    EXPECT_TRUE(has_text(*g, 300, 309, "0.50", 0, 7));
    // The last label row ends on the face's last row.
    EXPECT_TRUE(all_colour(*g, 292, 317, 344, 319, 8));
    // The title tab overhangs the window on both sides.
    EXPECT_TRUE(all_colour(*g, 252, 252, 259, 266, 10));
    EXPECT_TRUE(all_colour(*g, 381, 252, 388, 266, 10));
    EXPECT_EQ(g->pixel[259][251], BG);
    EXPECT_EQ(g->pixel[259][389], BG);
    EXPECT_TRUE(has_text(*g, 260, 256, "Mapa de Morvane", 0, 10));
}

TEST(MapView, CellColours) {
    auto g = new_screen(BG);
    Nodes n(3);
    n.dead = {-0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    struct Run {
        int16_t ganadora;
        int colours[9];
    };
    const Run runs[] = {
        {4, {3, 0, 3, 0, 4, 3, 0, 3, 3}},  // the winner is red although dead
        {2, {3, 0, 4, 0, 0, 3, 0, 3, 3}},
        {-1, {3, 0, 3, 0, 0, 3, 0, 3, 3}},  // no winner in range
        {9, {3, 0, 3, 0, 0, 3, 0, 3, 3}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.ganadora);
        dibmapa(*g, 3, n.values.data(), r.ganadora, n.dead.data(), 639, 389);
        // Side 3: 135 x 150 window at (252, 209).
        for (int node = 0; node < 9; ++node) {
            int x = 252 + 40 * (node % 3) + 15, y = 209 + 40 * (node / 3) + 30;
            EXPECT_TRUE(all_colour(*g, x, y, x + 25, y + 25, r.colours[node])) << "node " << node;
        }
    }
}

TEST(MapView, LabelsUnderEveryCell) {
    auto g = new_screen(BG);
    Nodes n(3);
    n.values = {0.5f, 1.999f, 12.5f, 123.4f, -0.25f, -0.0f, 0.05f, 1234.5f, 9.0f};
    const char* labels[] = {"0.50", "1.99", "12.5", "123", "-0.2", "0.00", "0.05", "1234", "9.00"};
    std::vector<float> before = n.values, dead_before = n.dead;
    dibmapa(*g, 3, n.values.data(), 0, n.dead.data(), 639, 389);
    for (int node = 0; node < 9; ++node) {
        int x = 252 + 40 * (node % 3) + 15, y = 209 + 40 * (node / 3) + 30;
        EXPECT_TRUE(has_text(*g, x - 7, y + 30, labels[node], 0, 7)) << "node " << node;
        // Nothing more on the label's row: the face after it, a character
        // wide, up to the next label (and before it, right of the first column).
        if (node % 3 != 0) {
            EXPECT_TRUE(all_colour(*g, x - 15, y + 30, x - 8, y + 37, 7)) << "before the label of node " << node;
        }
        EXPECT_TRUE(all_colour(*g, x + 25, y + 30, x + 32, y + 37, 7)) << "after the label of node " << node;
        // Two free rows between a label row and the next cell row.
        EXPECT_TRUE(all_colour(*g, x, y + 26, x + 25, y + 29, 7));
        if (node < 6) {
            EXPECT_TRUE(all_colour(*g, x, y + 38, x + 25, y + 39, 7));
        }
    }
    EXPECT_EQ(n.values, before);
    EXPECT_EQ(n.dead, dead_before);
}

TEST(MapView, NoValuesDrawsCellsWithoutLabels) {
    auto g = new_screen(BG);
    Nodes n(2);
    n.dead[1] = 1.0f;
    dibmapa(*g, 2, nullptr, -1, n.dead.data(), 639, 389);
    // Side 2: 95 x 110 window at (272, 229).
    EXPECT_TRUE(all_colour(*g, 287, 259, 312, 284, 3));
    EXPECT_TRUE(all_colour(*g, 327, 259, 352, 284, 0));
    EXPECT_TRUE(all_colour(*g, 275, 285, 364, 298, 7));
    EXPECT_TRUE(all_colour(*g, 275, 325, 364, 336, 7));
}

}  // namespace
