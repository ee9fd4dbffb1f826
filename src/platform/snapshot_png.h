#pragma once
// The whole screen as a PNG file: 640 x 480, indexed, with the exact colours
// of the palette.

#include <cstdio>
#include <string>

#include "platform/graphics.h"

// Writes g to path, complete or not at all (platform/output_file.h). On
// failure returns false with the reason in error.
bool write_screen_png(const Graphics& g, const std::string& path, std::string& error);
// Writes g to an open file; the caller flushes and closes it.
bool write_screen_png_stream(const Graphics& g, std::FILE* f, std::string& error);
