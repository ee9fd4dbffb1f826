#pragma once
// A small picture of palette colours as PNG bytes in memory and as a data:
// URL, so that a page can carry a picture of many thousand pixels as one
// element instead of one element a pixel.

#include <cstdint>
#include <string>
#include <vector>

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;    // row-major, width * height palette indices
    std::vector<uint32_t> palette;  // 0xRRGGBB, up to 256 entries
};

// The image as PNG bytes (8-bit palette, no interlace); false with the
// reason in error when libpng refuses it.
bool encode_png(const IndexedImage& image, std::string& png, std::string& error);

// bytes in base 64 (RFC 4648, padded).
std::string base64(const std::string& bytes);

// "data:image/png;base64,..." for the image, or "" when it cannot be encoded.
std::string png_data_url(const IndexedImage& image);
