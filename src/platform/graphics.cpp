/*
 * Draws in software into the palette-index array of a Graphics, cutting off what lies outside the
 * screen. Polygons, text and restored images go pixel by pixel through putpixel, while bar clips
 * its rectangle first and fills whole rows. Each of these operations raises changes once at its
 * end; putpixel alone and the colour setters leave it as it is. A saved area goes through
 * imagesize, AllocImage, getimage, putimage and FreeImage, in that order.
 */
#include "platform/graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/font.h"
#include "platform/image_block_count.h"

const uint32_t PALETTE_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void initscreen(Graphics& g) {
    std::memset(g.pixel, 0, sizeof g.pixel);
    g.color = 15;
    g.fillcolor = 15;
    ++g.changes;
}

int16_t getmaxx(const Graphics&) { return SCREEN_WIDTH - 1; }
int16_t getmaxy(const Graphics&) { return SCREEN_HEIGHT - 1; }
int16_t getcolor(const Graphics& g) { return g.color; }
void setcolor(Graphics& g, int16_t c) { g.color = int16_t(c & 15); }
// bar copies fillcolor into the pixels unmasked, so the mask here is what keeps them within 0 to
// 15.
void setfillstyle(Graphics& g, int16_t, int16_t c) { g.fillcolor = int16_t(c & 15); }

void putpixel(Graphics& g, int x, int y, int c) {
    if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT) g.pixel[y][x] = uint8_t(c & 15);
}

void bar(Graphics& g, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    int x1 = left, y1 = top, x2 = right, y2 = bottom;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 > SCREEN_WIDTH - 1) x2 = SCREEN_WIDTH - 1;
    if (y2 > SCREEN_HEIGHT - 1) y2 = SCREEN_HEIGHT - 1;
    // A bar wholly off one side leaves the clipping with its ends crossed, for example x from 700
    // to 639; the test on x then keeps a negative length from reaching memset.
    for (int y = y1; y <= y2; ++y)
        if (x1 <= x2) std::memset(&g.pixel[y][x1], g.fillcolor, size_t(x2 - x1 + 1));
    ++g.changes;
}

namespace {

// Bresenham's line for any direction, both ends drawn. dy is kept negative and err weighs the two
// axes; e2 is taken before either step, so both tests see the same value. From (0,0) to (4,2), err
// starts at 4 - 2 = 2, and the pixels are (0,0), (1,1), (2,1), (3,2), (4,2).
void line(Graphics& g, int x0, int y0, int x1, int y1, int c) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        putpixel(g, x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Twice the signed area of (a, b, p): which side of the edge a-b the point p lies on.
long edge(long ax, long ay, long bx, long by, long px, long py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

}  // namespace

void fillpoly(Graphics& g, int numpoints, const int16_t* points) {
    if (numpoints < 3) return;
    // Fan out from the first point; a pixel is inside when its centre lies in
    // a triangle of the fan or on its edge.
    int minx = points[0], maxx = points[0], miny = points[1], maxy = points[1];
    for (int i = 1; i < numpoints; ++i) {
        minx = std::min<int>(minx, points[2 * i]);
        maxx = std::max<int>(maxx, points[2 * i]);
        miny = std::min<int>(miny, points[2 * i + 1]);
        maxy = std::max<int>(maxy, points[2 * i + 1]);
    }
    // Only on-screen pixels can change: a triangle reaching far off the
    // screen costs no more than the screen.
    minx = std::max(minx, 0), miny = std::max(miny, 0);
    maxx = std::min(maxx, SCREEN_WIDTH - 1), maxy = std::min(maxy, SCREEN_HEIGHT - 1);
    for (int k = 1; k + 1 < numpoints; ++k) {
        long ax = points[0], ay = points[1];
        long bx = points[2 * k], by = points[2 * k + 1];
        long cx = points[2 * k + 2], cy = points[2 * k + 3];
        for (int y = miny; y <= maxy; ++y)
            for (int x = minx; x <= maxx; ++x) {
                long e0 = edge(ax, ay, bx, by, x, y), e1 = edge(bx, by, cx, cy, x, y), e2 = edge(cx, cy, ax, ay, x, y);
                // Inside a triangle the three signs agree, all positive for one winding and all
                // negative for the other, so the points may run either way round. For (0,0),
                // (4,0), (0,4) the pixel (1,1) gives 4, 8 and 4.
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) putpixel(g, x, y, g.fillcolor);
            }
    }
    // Drawn after the fill because both cover the border pixels; the modulo joins the last point
    // back to the first.
    for (int i = 0; i < numpoints; ++i) {
        int j = (i + 1) % numpoints;
        line(g, points[2 * i], points[2 * i + 1], points[2 * j], points[2 * j + 1], g.color);
    }
    ++g.changes;
}

void outtextxy(Graphics& g, int16_t x, int16_t y, const char* text) {
    for (int k = 0; text[k]; ++k) {
        // The cast keeps codes 128 to 255 from becoming negative indices where char is signed.
        const unsigned char* glyph = font8x8[static_cast<unsigned char>(text[k])];
        for (int r = 0; r < 8; ++r)
            for (int col = 0; col < 8; ++col)
                if (glyph[r] & (0x80 >> col)) putpixel(g, x + 8 * k + col, y + r, g.color);
    }
    ++g.changes;
}

unsigned imagesize(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    long w = long(right) - left + 1, h = long(bottom) - top + 1;
    if (w <= 0 || h <= 0) return 0;
    // Four header bytes, then rows padded to whole bytes: 5 by 3 pixels take 4 + 3 * 3 = 13. The
    // whole screen would take 153604 and so gives 0, for which AllocImage returns null.
    long size = 4 + (w + 1) / 2 * h;
    return size >= 65536 ? 0 : unsigned(size);
}

void getimage(const Graphics& g, int16_t left, int16_t top, int16_t right, int16_t bottom, void* block) {
    auto* b = static_cast<uint8_t*>(block);
    int w = right - left + 1, h = bottom - top + 1;
    if (w <= 0 || h <= 0) w = h = 0;  // an empty rectangle saves an empty image
    b[0] = uint8_t(w), b[1] = uint8_t(w >> 8), b[2] = uint8_t(h), b[3] = uint8_t(h >> 8);
    int stride = (w + 1) / 2;
    std::memset(b + 4, 0, size_t(stride) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sx = left + x, sy = top + y;
            // Pixels off the screen are saved as 0, so the block keeps the full width and height
            // asked for.
            int c = (sx >= 0 && sx < SCREEN_WIDTH && sy >= 0 && sy < SCREEN_HEIGHT) ? g.pixel[sy][sx] : 0;
            // Even columns take the high four bits and odd ones the low: colours 10 and 3 pack to
            // 0xA3. The OR needs the block cleared beforehand.
            b[4 + y * stride + x / 2] |= uint8_t(x % 2 ? c : c << 4);
        }
}

// The size comes from the block's own header, low byte first as getimage wrote it. The last
// argument is ignored: saved pixels replace what is there.
void putimage(Graphics& g, int16_t left, int16_t top, const void* block, int) {
    const auto* b = static_cast<const uint8_t*>(block);
    int w = b[0] | (b[1] << 8), h = b[2] | (b[3] << 8);
    int stride = (w + 1) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t packed = b[4 + y * stride + x / 2];
            putpixel(g, left + x, top + y, x % 2 ? packed & 15 : packed >> 4);
        }
    ++g.changes;
}

void* AllocImage(unsigned size) {
    void* p = size ? std::malloc(size) : nullptr;
    // Only a successful allocation counts, just as FreeImage skips null, so the two stay in
    // balance.
    if (p) count_image_block(+1);
    return p;
}

void FreeImage(void* block) {
    if (!block) return;
    count_image_block(-1);
    std::free(block);
}
