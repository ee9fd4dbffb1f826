// The framebuffer operations as the views rely on them.
#include "platform/graphics.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/image_block_count.h"

namespace {

// Gives each test its own cleared screen. The frame is 640 x 480 pixels, so it is kept on the heap
// rather than inside the fixture.
class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        g = std::make_unique<Graphics>();
        initscreen(*g);
    }
    // Pixels of the rectangle as rows of hex digits, for readable comparisons.
    std::vector<std::string> area(int x1, int y1, int x2, int y2) const {
        // Both corners are included, and pixels are indexed row first. Nothing is clipped here:
        // the rectangle must lie on the screen and the colours must be 0 to 15, or the lookups run
        // past their arrays.
        std::vector<std::string> rows;
        for (int y = y1; y <= y2; ++y) {
            std::string r;
            for (int x = x1; x <= x2; ++x) r += "0123456789ABCDEF"[g->pixel[y][x]];
            rows.push_back(r);
        }
        return rows;
    }
    // Looks at the whole screen, so a stray pixel anywhere changes the result.
    int count(int colour) const {
        int n = 0;
        for (auto& row : g->pixel)
            for (uint8_t p : row) n += p == colour;
        return n;
    }
    std::unique_ptr<Graphics> g;
};

// Changes a pixel, the drawing colour and the fill colour first, so the second initscreen has
// something to undo in each.
TEST_F(Screen, StartsClearedWithWhiteDrawingAndFill) {
    g->pixel[5][5] = 9;
    setcolor(*g, 3);
    setfillstyle(*g, 1, 4);
    initscreen(*g);
    EXPECT_EQ(count(0), SCREEN_WIDTH * SCREEN_HEIGHT);
    EXPECT_EQ(getcolor(*g), 15);
    EXPECT_EQ(getmaxx(*g), 639);
    EXPECT_EQ(getmaxy(*g), 479);
    // The fill colour is read back by painting a single pixel with it.
    bar(*g, 0, 0, 0, 0);
    EXPECT_EQ(g->pixel[0][0], 15);
}

TEST_F(Screen, ColourStateIsKeptAndReadBack) {
    setcolor(*g, 14);
    EXPECT_EQ(getcolor(*g), 14);
    setfillstyle(*g, 1, 3);
    EXPECT_EQ(getcolor(*g), 14);  // the fill colour is separate
    bar(*g, 1, 1, 1, 1);
    outtextxy(*g, 10, 10, "A");
    EXPECT_EQ(g->pixel[1][1], 3);
    EXPECT_EQ(g->pixel[10][12], 14);  // top row of 'A' is 0x38: columns 2..4
}

TEST_F(Screen, BarIncludesBothCornersAndHasNoOutline) {
    setcolor(*g, 4);
    setfillstyle(*g, 1, 7);
    // Columns 2 to 5 and rows 1 to 3. The area compared is one pixel wider on each side, so an
    // outline or an overrun would show.
    bar(*g, 2, 1, 5, 3);
    EXPECT_EQ(area(1, 0, 6, 4), (std::vector<std::string>{
                                    "000000",
                                    "077770",
                                    "077770",
                                    "077770",
                                    "000000",
                                }));
}

TEST_F(Screen, DrawingIsClippedAtEveryEdge) {
    struct Case {
        // The coordinates are 16-bit, but a width need not fit in 16 bits: -32768 to 32767 spans
        // 65536 columns.
        int16_t l, t, r, b;
        // For example, -5 to 1 leaves columns 0 and 1 and the same two rows, 4 pixels. 637 to 700
        // and 477 to 700 leave 3 x 3 = 9.
        int inside;  // pixels that land on the screen
    } cases[] = {
        {-5, -5, 1, 1, 4},           // top-left corner, negative coordinates
        {637, 477, 700, 700, 9},     // bottom-right corner
        {-10, 100, -1, 200, 0},      // wholly left
        {640, 0, 650, 10, 0},        // wholly right
        {0, -20, 0, -1, 0},          // wholly above
        {0, 480, 3, 490, 0},         // wholly below
        {-32768, 0, 32767, 0, 640},  // the whole 16-bit range across one row
        {0, -32768, 0, 32767, 480},
    };
    for (const Case& c : cases) {
        // Clears the previous case's pixels, since count covers the whole screen. It also resets
        // the fill colour, which is why that is set again.
        initscreen(*g);
        setfillstyle(*g, 1, 2);
        bar(*g, c.l, c.t, c.r, c.b);
        EXPECT_EQ(count(2), c.inside) << c.l << "," << c.t << " " << c.r << "," << c.b;
    }
    initscreen(*g);
    setcolor(*g, 5);
    outtextxy(*g, -4, -4, "A");  // rows 4..7, columns 4..7 of the glyph show
    outtextxy(*g, 636, 476, "A");
    // The expected number comes from the font itself. Drawn at -4, a glyph shows its rows and
    // columns from 4 on; drawn at 636, 476 it shows those below 4.
    int expected = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (font8x8[0x41][r] & (0x80 >> c)) expected += (r >= 4 && c >= 4) + (r < 4 && c < 4);
    EXPECT_EQ(count(5), expected);
    // Screen column 1 is glyph column 1 + 4 = 5, whose bit is 0x80 >> 5 = 0x04, and screen row 0
    // is glyph row 4.
    EXPECT_EQ(g->pixel[0][1], (font8x8[0x41][4] & 0x04) ? 5 : 0);
}

TEST_F(Screen, TextCoversEightPixelsPerCharacterWithTheFontGlyphs) {
    // 'A', then code page 437 bytes 0xA7 (º) and 0xA2 (ó).
    setcolor(*g, 1);
    // Three characters of 8 columns each, so the text covers columns 16 to 39 and rows 8 to 15.
    outtextxy(*g, 16, 8, "A\xA7\xA2");
    EXPECT_EQ(area(16, 8, 39, 15), (std::vector<std::string>{
                                       "001110000011100000001100",
                                       "011011000110110000011000",
                                       "110001100110110001111100",
                                       "111111100011100011000110",
                                       "110001100000000011000110",
                                       "110001100111110011000110",
                                       "110001100000000001111100",
                                       "000000000000000000000000",
                                   }));
    // Nothing outside the 24 x 8 extent.
    int inside = 0;
    for (int y = 8; y < 16; ++y)
        for (int x = 16; x < 40; ++x) inside += g->pixel[y][x] == 1;
    // If the whole screen holds no more pixels of this colour than the text's own rectangle, none
    // landed outside it.
    EXPECT_EQ(count(1), inside);
}

TEST_F(Screen, TextOverABarKeepsTheBarColourBetweenStrokes) {
    setfillstyle(*g, 1, 3);
    bar(*g, 0, 0, 31, 7);
    // Colour 0 on a bar of colour 3 tells strokes, untouched bar and wrongly filled background
    // apart.
    setcolor(*g, 0);
    outtextxy(*g, 0, 0, "AB");
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // The top bit is the leftmost pixel. x = 10 is column 2 of the 'B', bit 0x20.
            bool stroke = font8x8[x < 8 ? 0x41 : 0x42][y] & (0x80 >> (x % 8));
            ASSERT_EQ(g->pixel[y][x], stroke ? 0 : 3) << x << "," << y;
        }
    // Column 20 lies past the 16 columns of text but still on the bar.
    EXPECT_EQ(g->pixel[0][20], 3);
}

TEST_F(Screen, FillpolyFillsInsideAndOutlinesInTheDrawingColour) {
    // Bevel corners: a 4 x 4 and a 3 x 3 triangle with their right angle at
    // the bottom left, and one with its right angle at the top right.
    setcolor(*g, 8);
    setfillstyle(*g, 1, 15);
    // Three points as x, y pairs: (0,0), (0,3) and (3,3). The outline takes all but one pixel, so
    // only column 1 of row 2 gets the fill colour.
    const int16_t big[6] = {0, 0, 0, 3, 3, 3};
    fillpoly(*g, 3, big);
    EXPECT_EQ(area(0, 0, 4, 4), (std::vector<std::string>{
                                    "80000",
                                    "88000",
                                    "8F800",
                                    "88880",
                                    "00000",
                                }));
    // This resets both colours as well as the pixels, so they are set again before each triangle.
    initscreen(*g);
    setcolor(*g, 8);
    setfillstyle(*g, 1, 15);
    // Too small to have an inside: its six pixels are all outline and no fill colour may appear.
    const int16_t small[6] = {10, 10, 10, 12, 12, 12};
    fillpoly(*g, 3, small);
    EXPECT_EQ(area(9, 9, 13, 13), (std::vector<std::string>{
                                      "00000",
                                      "08000",
                                      "08800",
                                      "08880",
                                      "00000",
                                  }));
    initscreen(*g);
    setcolor(*g, 0);
    setfillstyle(*g, 1, 14);
    // The outline is drawn in 0, the same as the cleared screen, so only the inside shows. In row
    // 21 that is columns 22 to 24, between the slanted edge at 21 and the right edge at 25.
    const int16_t upper[6] = {20, 20, 25, 20, 25, 25};
    fillpoly(*g, 3, upper);
    EXPECT_EQ(area(20, 20, 25, 25), (std::vector<std::string>{
                                        "000000",
                                        "00EEE0",
                                        "000EE0",
                                        "0000E0",
                                        "000000",
                                        "000000",
                                    }));
}

TEST_F(Screen, FillpolyReachingFarOffScreenIsClipped) {
    setcolor(*g, 2);
    setfillstyle(*g, 1, 2);
    // The slanted edge runs along x + y = 19000, while the farthest screen corner has 639 + 479 =
    // 1118. No edge crosses the screen, so every pixel there comes from the fill.
    const int16_t huge[6] = {-1000, -1000, 20000, -1000, -1000, 20000};
    fillpoly(*g, 3, huge);
    // The screen lies wholly inside the lower-left half of the triangle.
    EXPECT_EQ(count(2), SCREEN_WIDTH * SCREEN_HEIGHT);
}

TEST_F(Screen, ImagesizeIsZeroFromSixtyFourKilobytes) {
    EXPECT_GT(imagesize(0, 0, 0, 0), 0u);
    unsigned one_row = imagesize(0, 0, 639, 0);
    // 640 pixels at two to a byte take at least 320 bytes.
    EXPECT_GE(one_row, 320u);
    // The largest height that stays below 64 KB, and one row more.
    int h = 1;
    while (imagesize(0, 0, 639, int16_t(h)) != 0) ++h;
    // The loop stops at the first bottom row that gives 0, so h - 1 is the last that fits. Both
    // corners count, which makes that image h rows high.
    unsigned last = imagesize(0, 0, 639, int16_t(h - 1));
    EXPECT_LT(last, 65536u);
    EXPECT_GE(last + 320, 65536u);  // one more row of 640 pixels, two per byte
    // The full screen needs at least 480 x 320 = 153600 bytes, far over the limit.
    EXPECT_EQ(imagesize(0, 0, 639, 479), 0u);
    // The panels' own rectangles fit.
    EXPECT_GT(imagesize(10, 10, 380, 65), 0u);
    EXPECT_GT(imagesize(400, 10, 580, 90), 0u);
}

TEST_F(Screen, SavedImagesComeBackExactlyAndClipped) {
    // Going one pixel right adds 7 and one down adds 3, modulo 16, so neighbours always differ and
    // an image put back one pixel off is noticed.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) g->pixel[y][x] = uint8_t((x * 7 + y * 3) % 16);
    auto original = std::make_unique<Graphics>(*g);
    // An odd width of 49, a single pixel in an odd column, and two rectangles hanging over
    // opposite corners of the screen.
    struct Case {
        int16_t l, t, r, b;
    } cases[] = {{100, 50, 148, 80}, {101, 50, 101, 50}, {-5, -3, 10, 8}, {630, 470, 645, 485}};
    for (const Case& c : cases) {
        unsigned size = imagesize(c.l, c.t, c.r, c.b);
        ASSERT_GT(size, 0u);
        void* block = AllocImage(size);
        getimage(*g, c.l, c.t, c.r, c.b, block);
        // Blacks out the rectangle first; otherwise a putimage that did nothing would pass.
        setfillstyle(*g, 1, 0);
        bar(*g, c.l, c.t, c.r, c.b);
        // Only the top-left corner is passed, so the width and height have to come from the saved
        // block.
        putimage(*g, c.l, c.t, block, 0);
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                ASSERT_EQ(g->pixel[y][x], original->pixel[y][x]) << x << "," << y << " case " << c.l << "," << c.t;
        // Put back elsewhere, partly off the screen: only the visible part lands.
        putimage(*g, -2, -2, block, 0);
        int w = c.r - c.l + 1, h = c.b - c.t + 1;
        // Two rows and two columns fall off the top and left. For the single pixel h - 2 is -1, so
        // nothing is compared.
        for (int y = 0; y < h - 2; ++y)
            for (int x = 0; x < w - 2; ++x) {
                // Screen pixel x shows image column x + 2, which was saved from l + x + 2. With l
                // = -5, x = 0 gives -3, which was off the screen when saved and must come back as
                // 0.
                int sx = c.l + x + 2, sy = c.t + y + 2;
                bool on = sx >= 0 && sx < SCREEN_WIDTH && sy >= 0 && sy < SCREEN_HEIGHT;
                ASSERT_EQ(g->pixel[y][x], on ? original->pixel[sy][sx] : 0) << x << "," << y;
            }
        *g = *original;
        FreeImage(block);
    }
    // An absolute count, so a block left behind by an earlier test in the same process fails this
    // too.
    EXPECT_EQ(live_image_blocks(), 0);
}

TEST_F(Screen, AnEmptyRectangleSavesAnEmptyImage) {
    // Both corners count, so the width is 9 - 10 + 1 = 0.
    EXPECT_EQ(imagesize(10, 10, 9, 10), 0u);
    EXPECT_EQ(imagesize(10, 10, 10, 9), 0u);
    unsigned char block[16];
    // A marker value that shows whether getimage writes into the bytes after the header.
    std::fill(std::begin(block), std::end(block), 0xAB);
    getimage(*g, 10, 10, 5, 5, block);  // right of left, above top
    EXPECT_EQ(block[4], 0xAB);          // nothing written past the header
    putimage(*g, 0, 0, block, 0);
    // Drawing the empty image must leave the cleared screen as it was.
    EXPECT_EQ(count(0), SCREEN_WIDTH * SCREEN_HEIGHT);
}

TEST(ImageBlocks, AreCountedUntilReleased) {
    // Measured against the count at the start, so blocks from other tests don't matter here.
    long before = live_image_blocks();
    void* a = AllocImage(100);
    void* b = AllocImage(0);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(live_image_blocks(), before + 1);
    // Releasing the null block must not lower the count, or the last check would come out one
    // short.
    FreeImage(b);
    FreeImage(a);
    EXPECT_EQ(live_image_blocks(), before);
}

}  // namespace
