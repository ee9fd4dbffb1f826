#pragma once
// The whole screen as a PNG file: 640 x 480, indexed, with the exact colours
// of the palette.

#include <string>

#include "platform/graphics.h"

// Writes g to path. On failure returns false with the reason in error.
bool write_screen_png(const Graphics& g, const std::string& path, std::string& error);
