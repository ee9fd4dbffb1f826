#pragma once
// Window frames and filled boxes: every picture on the screen is built from these.

#include <cstdint>

#include "platform/graphics.h"

// Three-pixel bevel: top and right bands in colorsup, left and bottom bands in
// colorinf, the two split corners as triangles. The triangles' outlines take
// the current drawing colour, which is neither set nor restored here.
void resaltar(Graphics& g, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colorsup, int16_t colorinf);
// Opens a window: saves the screen under the rectangle, draws the bevel, the
// light-grey face and the light-green title tab with text in black. Returns
// the saved background (from AllocImage; the caller releases it with
// FreeImage) or nullptr when it was too large or memory ran out. Leaves the
// drawing colour at 0.
void* ventana(Graphics& g, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* text);
// Fills the rectangle with color (erasing and boxes).
void borrar(Graphics& g, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);
// The same fill, for one cell of the map.
void dibneurona(Graphics& g, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);
// Paints the screen black from (1, 1) to the bottom-right corner.
void ResetScreen(Graphics& g);
