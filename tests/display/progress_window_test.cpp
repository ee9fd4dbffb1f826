#include "display/progress_window.h"

#include <gtest/gtest.h>

#include "display/panels.h"
#include "platform/image_block_count.h"
#include "screen_check.h"

namespace {

struct ProgressCase {
    int16_t Niteraciones, iteracion;
    float eta;
    const char* first;
    const char* second;
};

const ProgressCase CASES[] = {
    {1, 0, 0.3f, "Testeando...", "Interacion 0 con un valor de Eta= 0.3000"},
    {0, 0, 0.3f, "Entrenando...", "Interacion 0 con un valor de Eta= 0.3000"},
    {2, 1, 0.06f, "Entrenando...", "Interacion 1 con un valor de Eta= 0.0599"},
    {200, 40, 9.5f, "Entrenando...", "Interacion 40 con un valor de Eta= 9.5000"},
    {200, 199, 150.5f, "Entrenando...", "Interacion 199 con un valor de Eta= 150.500"},
    {-3, -5, -0.5f, "Entrenando...", "Interacion -5 con un valor de Eta= -0.5000"},
};

TEST(ProgressWindow, TwoBlackLinesOnTheFace) {
    for (const ProgressCase& c : CASES) {
        SCOPED_TRACE(c.second);
        auto g = new_screen();
        const long blocks = live_image_blocks();
        dibiteraciones(*g, c.Niteraciones, c.iteracion, c.eta);
        EXPECT_EQ(live_image_blocks(), blocks);
        EXPECT_TRUE(has_text(*g, 20, 35, c.first, 0, 7));
        EXPECT_TRUE(has_text(*g, 20, 50, c.second, 0, 7));
        // Nothing else on the face but the tab.
        const int end1 = 20 + 8 * int(std::strlen(c.first)), end2 = 20 + 8 * int(std::strlen(c.second));
        EXPECT_TRUE(all_colour(*g, 13, 28, 377, 34, 7));
        EXPECT_TRUE(all_colour(*g, end1, 35, 377, 42, 7));
        EXPECT_TRUE(all_colour(*g, 13, 43, 377, 49, 7));
        EXPECT_TRUE(all_colour(*g, end2, 50, 377, 62, 7));
        EXPECT_TRUE(all_colour(*g, 13, 13, 19, 62, 7));
        EXPECT_TRUE(has_text(*g, 171, 17, "Report", 0, 10));
    }
}

// The longest line: a five-digit iteration and a seven-character rate run
// into the right bevel and past the window; nothing is cut.
TEST(ProgressWindow, LongLinesAreNotClipped) {
    auto g = new_screen(2);
    dibiteraciones(*g, 2, -32768, -150.5f);
    EXPECT_TRUE(has_text(*g, 20, 50, "Interacion -32768 con un valor de Eta= -150.50", 0));
}

TEST(ProgressWindow, EachCallRepaintsTheWholeFace) {
    auto g = new_screen();
    dibiteraciones(*g, 2, 30000, 150.5f);
    dibiteraciones(*g, 1, 7, 0.25f);
    auto want = new_screen();
    dibiteraciones(*want, 2, 1, 1.0f);  // leaves the drawing colour at 0 as in g
    dibiteraciones(*want, 1, 7, 0.25f);
    EXPECT_TRUE(same_pixels(*g, *want));
    EXPECT_TRUE(all_colour(*g, 20 + 8 * 40, 50, 377, 57, 7));  // the shorter line is 40 characters
}

// Repeated progress windows give the same picture and hold no saved backgrounds. The
// first call after start-up differs in the bevel's corner outlines, which
// take the start-up drawing colour (15); later ones find ventana's 0.
TEST(ProgressWindow, RepeatedCallsLeaveTheSamePictureAndNoBlocks) {
    auto g = new_screen();
    const long blocks = live_image_blocks();
    dibiteraciones(*g, 100, 12, 0.5f);
    EXPECT_EQ(g->pixel[10][10], 15);
    dibiteraciones(*g, 100, 12, 0.5f);
    EXPECT_EQ(g->pixel[10][10], 0);
    auto second = copy_screen(*g);
    dibiteraciones(*g, 100, 12, 0.5f);
    EXPECT_TRUE(same_pixels(*g, *second));
    EXPECT_EQ(live_image_blocks(), blocks);
}

}  // namespace
