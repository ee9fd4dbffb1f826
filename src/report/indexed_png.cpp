/*
 * Encodes a small palette picture as PNG with libpng and turns the bytes into base 64 text for a
 * page. encode_png checks the picture and owns the PngState that the libpng callbacks share:
 * on_write appends to the caller's string through it, and on_error leaves its message there and
 * jumps back into write_png. png_data_url chains encode_png and base64.
 */
#include "report/indexed_png.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>

namespace {

struct PngState {
    std::jmp_buf jump;
    char message[256];
    std::string* out;
};

// libpng requires that an error handler does not return. The message, cut to 255 characters, is
// copied before the jump so that encode_png can pass it on.
void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

// Drops warnings; with a null handler libpng would print them to stderr.
void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    state->out->append(reinterpret_cast<const char*>(data), length);
}

// Nothing to flush for a string, but a null here would make libpng's default treat the I/O pointer
// as a FILE.
void on_flush(png_structp) {}

// No C++ object is made between setjmp and the end: libpng reports errors by
// longjmp, which would skip their destructors.
bool write_png(const IndexedImage& image, PngState& state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (!png) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    // An error in a libpng call below comes back here with 1. png and info are set before this and
    // stay unchanged until the end, so they still hold after the jump.
    if (setjmp(state.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &state, on_write, on_flush);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    const int colours = int(image.palette.size());
    for (int i = 0; i < colours; ++i) {
        // The cast keeps the low 8 bits: 0x12AB34 gives 0x12, then 0x12AB cut to 0xAB, then 0x34.
        palette[i].red = png_byte(image.palette[std::size_t(i)] >> 16);
        palette[i].green = png_byte(image.palette[std::size_t(i)] >> 8);
        palette[i].blue = png_byte(image.palette[std::size_t(i)]);
    }
    png_set_PLTE(png, info, palette, colours);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.pixels.data() + std::size_t(y) * std::size_t(image.width)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// A failed check leaves png as it was; after a libpng error it may hold part of a picture, so use
// it only on true.
bool encode_png(const IndexedImage& image, std::string& png, std::string& error) {
    if (image.width <= 0 || image.height <= 0 || image.palette.empty() || image.palette.size() > 256 ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height)) {
        error = "no picture to encode";
        return false;
    }
    for (const uint8_t p : image.pixels)
        if (p >= image.palette.size()) {
            error = "a pixel beyond the palette";
            return false;
        }
    png.clear();
    PngState state{};
    state.out = &png;
    if (write_png(image, state)) return true;
    error = state.message;
    return false;
}

std::string base64(const std::string& bytes) {
    static constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Through uint8_t first, as a signed char of 0x80 or more would fill the upper bits. "Man"
        // is 0x4D616E, digits 19, 22, 5 and 46: "TWFu".
        const uint32_t v =
            uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint32_t(uint8_t(bytes[i + 2]));
        out += DIGITS[v >> 18];
        out += DIGITS[v >> 12 & 63];
        out += DIGITS[v >> 6 & 63];
        out += DIGITS[v & 63];
    }
    // One byte left gives two digits and two pads: "M" becomes "TQ==".
    if (i + 1 == bytes.size()) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        out += DIGITS[v >> 18];
        out += DIGITS[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += DIGITS[v >> 18];
        out += DIGITS[v >> 12 & 63];
        out += DIGITS[v >> 6 & 63];
        out += '=';
    }
    return out;
}

std::string png_data_url(const IndexedImage& image) {
    std::string png, error;
    if (!encode_png(image, png, error)) return "";
    return "data:image/png;base64," + base64(png);
}
