#pragma once

// Glyphs of the 8x8 screen font, indexed by code page 437 byte; row 0 is the
// top row and bit 7 of each row byte the leftmost pixel.
extern const unsigned char font8x8[256][8];
