#pragma once
// The 640 x 480, 16-colour screen and the drawing operations the views use.
// All drawing happens here; a window backend only shows the pixels.

#include <cstdint>

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;

struct Graphics {
    uint8_t pixel[SCREEN_HEIGHT][SCREEN_WIDTH] = {};  // palette indices 0..15
    int16_t color = 15;                               // drawing colour: text and polygon outlines
    int16_t fillcolor = 15;                           // solid fill colour of bar and fillpoly
    uint32_t changes = 0;  // bumped by every drawing operation, so a display knows when to repaint
};

// The standard EGA/VGA palette as 0xRRGGBB.
extern const uint32_t PALETTE_RGB[16];

// Start-up state: drawing colour 15, solid fill 15, screen cleared to 0.
void initscreen(Graphics& g);

int16_t getmaxx(const Graphics& g);
int16_t getmaxy(const Graphics& g);
int16_t getcolor(const Graphics& g);
void setcolor(Graphics& g, int16_t c);
// Only the solid pattern (1) exists; the pattern argument is kept for the callers' shape.
void setfillstyle(Graphics& g, int16_t pattern, int16_t c);
// Filled rectangle, both corners included, no outline.
void bar(Graphics& g, int16_t left, int16_t top, int16_t right, int16_t bottom);
// Filled polygon (the views pass triangles): interior in the fill colour, then
// the closed outline in the drawing colour. points holds x, y pairs.
void fillpoly(Graphics& g, int numpoints, const int16_t* points);
// 8x8 text in the drawing colour, top-left corner at (x, y); only the glyphs'
// set pixels are drawn. text is code page 437.
void outtextxy(Graphics& g, int16_t x, int16_t y, const char* text);
void putpixel(Graphics& g, int x, int y, int c);  // clipped; used by the primitives

// Saved screen areas. A block holds a small header and the pixels packed two
// per byte; imagesize is 0 when the block would need 64 KB or more.
unsigned imagesize(int16_t left, int16_t top, int16_t right, int16_t bottom);
void getimage(const Graphics& g, int16_t left, int16_t top, int16_t right, int16_t bottom, void* block);
void putimage(Graphics& g, int16_t left, int16_t top, const void* block, int op);

// Heap blocks for saved images (counted for tests: platform/image_block_count.h).
void* AllocImage(unsigned size);
void FreeImage(void* block);
