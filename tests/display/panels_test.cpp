#include "display/panels.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/image_block_count.h"
#include "screen_check.h"

namespace {

constexpr int BG = 2;  // a background no window piece uses

// The corners of a window, with 'o' standing for the drawing colour that was
// current when the window was drawn: the triangles' outlines take it.
std::vector<std::string> with_outline(std::vector<std::string> rows, int colour) {
    const char digit = "0123456789abcdef"[colour];
    for (auto& r : rows) std::replace(r.begin(), r.end(), 'o', digit);
    return rows;
}

class WindowBevel : public ::testing::TestWithParam<int> {};

TEST_P(WindowBevel, BandsFaceAndCornerTriangles) {
    const int outline = GetParam();
    auto g = new_screen(BG);
    setcolor(*g, int16_t(outline));
    const int x1 = 100, y1 = 100, x2 = 260, y2 = 160;
    FreeImage(ventana(*g, x1, y1, x2, y2, "T"));

    // Bands three pixels wide; the corner columns and rows next to the split
    // squares carry the triangles' outlines.
    EXPECT_TRUE(all_colour(*g, x1 + 4, y1, x2, y1 + 2, 15)) << "top band";
    EXPECT_TRUE(all_colour(*g, x2 - 2, y1, x2, y2 - 3, 15)) << "right band";
    EXPECT_TRUE(all_colour(*g, x1, y1 + 4, x1 + 2, y2, 8)) << "left band";
    EXPECT_TRUE(all_colour(*g, x1, y2 - 2, x2 - 3, y2, 8)) << "bottom band";
    // Face, around the tab (the tab is checked by TitleTab).
    EXPECT_TRUE(all_colour(*g, x1 + 3, y1 + 18, x2 - 3, y2 - 3, 7)) << "face";
    EXPECT_TRUE(all_colour(*g, x1 + 3, y1 + 3, x1 + 20, y1 + 17, 7)) << "face left of the tab";

    // Upper left: the square split from (x1, y1) to (x1 + 3, y1 + 3), white
    // above, dark grey below.
    EXPECT_TRUE(has_picture(*g, x1 - 1, y1 - 1,
                            with_outline({"222222", "2ooooff", "2oofof", "2o8oof", "2ooo77", "28887"}, outline)));
    // Lower right: the split runs to (x2 + 1, y2 + 1), one pixel outside the
    // rectangle; the upper triangle is all outline at this size.
    EXPECT_TRUE(
        has_picture(*g, x2 - 5, y2 - 3,
                    with_outline({"777fff22", "888ooo22", "888ooo22", "888o8oo2", "222oooo2", "22222222"}, outline)));
    // The other two corners need no split.
    EXPECT_TRUE(has_picture(*g, x2 - 3, y1 - 1, {"22222", "ffff2", "ffff2", "ffff2", "7fff2"}));
    EXPECT_TRUE(has_picture(*g, x1 - 1, y2 - 3, {"28887", "28888", "28888", "28888", "22222"}));
    // Outside the rectangle nothing else changed.
    EXPECT_TRUE(all_colour(*g, x1 - 1, y1 - 1, x2 + 1, y1 - 1, BG));
    EXPECT_TRUE(all_colour(*g, x2 + 1, y1, x2 + 1, y2 - 3, BG));
    EXPECT_TRUE(all_colour(*g, x1, y2 + 1, x2 - 3, y2 + 1, BG));

    EXPECT_EQ(getcolor(*g), 0) << "ventana leaves the drawing colour at 0";
    EXPECT_EQ(g->fillcolor, 10) << "and the fill in the tab's colour";
}

INSTANTIATE_TEST_SUITE_P(OutlineColour, WindowBevel, ::testing::Values(0, 5, 15));

TEST(Resaltar, LeavesTheDrawingColourAndFillsInTheLowerColour) {
    auto g = new_screen(BG);
    setcolor(*g, 9);
    resaltar(*g, 20, 20, 60, 50, 12, 1);
    EXPECT_EQ(getcolor(*g), 9);
    EXPECT_EQ(g->fillcolor, 1);
    EXPECT_TRUE(all_colour(*g, 24, 20, 60, 22, 12));
    EXPECT_TRUE(all_colour(*g, 20, 24, 22, 50, 1));
    EXPECT_TRUE(all_colour(*g, 24, 24, 56, 46, BG)) << "no face";
}

struct TabCase {
    const char* what;
    int16_t x1, y1, x2, y2;
    const char* title;
    int tab_left, tab_right, title_x;
};

class TitleTab : public ::testing::TestWithParam<TabCase> {};

TEST_P(TitleTab, IsCentredWithTruncatingDivision) {
    const TabCase& c = GetParam();
    auto g = new_screen(BG);
    FreeImage(ventana(*g, c.x1, c.y1, c.x2, c.y2, c.title));
    const int top = c.y1 + 3, bottom = c.y1 + 17;
    // The tab's first and last columns hold no text.
    EXPECT_TRUE(all_colour(*g, c.tab_left, top, c.tab_left + 7, bottom, 10));
    EXPECT_TRUE(all_colour(*g, c.tab_right - 7, top, c.tab_right, bottom, 10));
    EXPECT_TRUE(all_colour(*g, c.tab_left, top, c.tab_right, top + 3, 10));
    EXPECT_TRUE(all_colour(*g, c.tab_left, bottom - 2, c.tab_right, bottom, 10));
    // Just outside the tab: face, bevel or background, never the tab's colour.
    for (int y = top; y <= bottom; ++y) {
        EXPECT_NE(g->pixel[y][c.tab_left - 1], 10) << "row " << y;
        EXPECT_NE(g->pixel[y][c.tab_right + 1], 10) << "row " << y;
    }
    EXPECT_NE(g->pixel[bottom + 1][c.tab_left + 4], 10);
    EXPECT_NE(g->pixel[top - 1][c.tab_left + 4], 10);
    EXPECT_TRUE(has_text(*g, c.title_x, c.y1 + 7, c.title, 0, 10));
}

INSTANTIATE_TEST_SUITE_P(Examples, TitleTab,
                         ::testing::Values(TabCase{"progress", 10, 10, 380, 65, "Report", 163, 227, 171},
                                           TabCase{"panel", 400, 10, 580, 90, "Panel de Control", 418, 562, 426},
                                           TabCase{"odd free width", 0, 0, 101, 50, "ab", 34, 66, 42},
                                           TabCase{"empty title", 0, 0, 101, 50, "", 42, 58, 50},
                                           TabCase{"title wider than the face", 292, 249, 347, 319, "Mapa de Morvane",
                                                   252, 388, 260}),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// A screen whose every pixel tells where it is.
std::unique_ptr<Graphics> patterned_screen() {
    auto g = new_screen();
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) g->pixel[y][x] = uint8_t((x * 7 + y * 3) % 16);
    return g;
}

TEST(SavedBackground, PuttingItBackRestoresTheRectangleOnly) {
    auto g = patterned_screen();
    auto before = copy_screen(*g);
    const long blocks = live_image_blocks();
    const int16_t x1 = 50, y1 = 60, x2 = 150, y2 = 120;
    void* b = ventana(*g, x1, y1, x2, y2, "Saved");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(live_image_blocks(), blocks + 1);
    auto drawn = copy_screen(*g);
    putimage(*g, x1, y1, b, 0);
    FreeImage(b);
    EXPECT_EQ(live_image_blocks(), blocks);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
            const Graphics& want = inside ? *before : *drawn;
            ASSERT_EQ(g->pixel[y][x], want.pixel[y][x]) << "(" << x << ", " << y << ")";
        }
    // The bevel's corner reaches one pixel beyond the rectangle, and stays.
    EXPECT_EQ(g->pixel[y2 + 1][x2 + 1], 15);  // outline in the start-up drawing colour
    EXPECT_EQ(g->pixel[y2 + 1][x2 - 1], 15);
}

TEST(SavedBackground, SecondWindowSavesTheFirst) {
    auto g = patterned_screen();
    const int16_t x1 = 50, y1 = 60, x2 = 150, y2 = 120;
    void* first = ventana(*g, x1, y1, x2, y2, "One");
    auto after_first = copy_screen(*g);
    void* second = ventana(*g, x1, y1, x2, y2, "Two");
    putimage(*g, x1, y1, second, 0);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) ASSERT_EQ(g->pixel[y][x], after_first->pixel[y][x]) << x << ", " << y;
    FreeImage(second);
    FreeImage(first);
}

TEST(SavedBackground, TooLargeAWindowIsDrawnWithoutSaving) {
    auto g = new_screen(BG);
    const long blocks = live_image_blocks();
    void* b = ventana(*g, 0, 0, 639, 479, "Everything");
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(live_image_blocks(), blocks);
    EXPECT_TRUE(all_colour(*g, 3, 18, 636, 476, 7));
    EXPECT_TRUE(all_colour(*g, 4, 0, 639, 2, 15));
}

TEST(Borrar, FillsWithoutTouchingTheDrawingColour) {
    auto g = new_screen(BG);
    setcolor(*g, 6);
    borrar(*g, 10, 20, 30, 25, 4);
    dibneurona(*g, 40, 20, 40, 20, 3);
    EXPECT_TRUE(all_colour(*g, 10, 20, 30, 25, 4));
    EXPECT_TRUE(all_colour(*g, 9, 19, 31, 19, BG));
    EXPECT_TRUE(all_colour(*g, 9, 26, 31, 26, BG));
    EXPECT_EQ(g->pixel[20][40], 3);
    EXPECT_EQ(g->pixel[20][41], BG);
    EXPECT_EQ(getcolor(*g), 6);
    EXPECT_EQ(g->fillcolor, 3);
}

TEST(ResetScreenTest, PaintsAllButRowAndColumnZero) {
    auto g = new_screen(9);
    ResetScreen(*g);
    EXPECT_TRUE(all_colour(*g, 0, 0, 639, 0, 9));
    EXPECT_TRUE(all_colour(*g, 0, 0, 0, 479, 9));
    EXPECT_TRUE(all_colour(*g, 1, 1, 639, 479, 0));
    EXPECT_EQ(g->fillcolor, 0);
}

}  // namespace
