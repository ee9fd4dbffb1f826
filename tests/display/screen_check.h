#pragma once
// Pixel checks on the framebuffer shared by the screen tests.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics.h"

inline std::unique_ptr<Graphics> new_screen(int background = 0) {
    auto g = std::make_unique<Graphics>();
    initscreen(*g);
    if (background) std::memset(g->pixel, background, sizeof g->pixel);
    return g;
}

inline std::unique_ptr<Graphics> copy_screen(const Graphics& g) {
    auto c = std::make_unique<Graphics>();
    *c = g;
    return c;
}

// Every on-screen pixel of the rectangle has colour c.
inline ::testing::AssertionResult all_colour(const Graphics& g, int x1, int y1, int x2, int y2, int c) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            if (x < 0 || y < 0 || x >= SCREEN_WIDTH || y >= SCREEN_HEIGHT) continue;
            if (g.pixel[y][x] != c)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(g.pixel[y][x]) << ", expected " << c;
        }
    return ::testing::AssertionSuccess();
}

// The text stands at (x, y) in colour fg: its glyph pixels have colour fg and
// the other pixels of its 8k x 8 box have colour bg, or any colour but fg
// when bg is -1. The glyphs come from drawing the text on a blank screen.
inline ::testing::AssertionResult has_text(const Graphics& g, int x, int y, const std::string& text, int fg,
                                           int bg = -1) {
    auto ref = new_screen();
    setcolor(*ref, 15);
    outtextxy(*ref, int16_t(x), int16_t(y), text.c_str());
    for (int yy = y; yy < y + 8; ++yy)
        for (int xx = x; xx < x + 8 * int(text.size()); ++xx) {
            if (xx < 0 || yy < 0 || xx >= SCREEN_WIDTH || yy >= SCREEN_HEIGHT) continue;
            int got = g.pixel[yy][xx];
            bool glyph = ref->pixel[yy][xx] != 0;
            bool ok = glyph ? got == fg : (bg < 0 ? got != fg : got == bg);
            if (!ok)
                return ::testing::AssertionFailure()
                       << "text \"" << text << "\" at (" << x << ", " << y << "): pixel (" << xx << ", " << yy
                       << ") is " << got << (glyph ? " on a glyph stroke" : " between the strokes");
        }
    return ::testing::AssertionSuccess();
}

// A picture drawn as rows of hex digits ('.' = don't care) stands at (x, y).
inline ::testing::AssertionResult has_picture(const Graphics& g, int x, int y, const std::vector<std::string>& rows) {
    int r = 0;
    for (const std::string& row : rows) {
        for (int k = 0; k < int(row.size()); ++k) {
            if (row[k] == '.') continue;
            int want = row[k] <= '9' ? row[k] - '0' : row[k] - 'a' + 10;
            int got = g.pixel[y + r][x + k];
            if (got != want)
                return ::testing::AssertionFailure()
                       << "pixel (" << x + k << ", " << y + r << ") is " << got << ", expected " << want;
        }
        ++r;
    }
    return ::testing::AssertionSuccess();
}

inline bool same_pixels(const Graphics& a, const Graphics& b) {
    return std::memcmp(a.pixel, b.pixel, sizeof a.pixel) == 0;
}
