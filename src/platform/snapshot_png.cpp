/*
 * Encodes the screen as a 16-colour, 4-bit palette PNG through libpng. Both entry points share one
 * encoder: the stream version writes to a file the caller holds, the path version wraps it in an
 * output file that replaces the name only on success. Errors raised by libpng jump back into the
 * encoder and come out as false with a message.
 */
#include "platform/snapshot_png.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

#include "platform/output_file.h"

namespace {

struct PngFailure {
    std::jmp_buf jump;
    char message[256];
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    // libpng requires its error handler not to return, so the message is copied first and control
    // then jumps to the setjmp in write_png_file.
    std::longjmp(failure->jump, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Kept free of C++ objects: libpng reports errors by longjmp.
bool write_png_file(const Graphics& g, std::FILE* f, PngFailure& failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
    if (!png) {
        std::snprintf(failure.message, sizeof failure.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure.message, sizeof failure.message, "out of memory");
        return false;
    }
    // Reached again with a nonzero value on a libpng error; png and info are not changed between
    // here and the jump, so both can still be freed.
    if (setjmp(failure.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        // An entry 0xRRGGBB is split by shifts, the cast keeping the low eight bits: 0x55AAFF
        // would give 0x55, 0xAA, 0xFF.
        palette[i].red = png_byte(PALETTE_RGB[i] >> 16);
        palette[i].green = png_byte(PALETTE_RGB[i] >> 8);
        palette[i].blue = png_byte(PALETTE_RGB[i]);
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    png_byte row[SCREEN_WIDTH / 2];
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        // Two pixels share a byte, the left one in the high half: colours 3 and 10 give 0x3A.
        for (int x = 0; x < SCREEN_WIDTH; x += 2)
            row[x / 2] = png_byte((g.pixel[y][x] & 15) << 4 | (g.pixel[y][x + 1] & 15));
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_screen_png_stream(const Graphics& g, std::FILE* f, std::string& error) {
    PngFailure failure{};
    if (write_png_file(g, f, failure)) return true;
    error = failure.message;
    return false;
}

bool write_screen_png(const Graphics& g, const std::string& path, std::string& error) {
    OutputFile out;
    if (!open_output(out, path.c_str())) {
        error = std::strerror(errno);
        return false;
    }
    if (!write_screen_png_stream(g, out.fp, error)) {
        discard_output(out);
        return false;
    }
    std::string failure;
    if (finish_output(out, failure)) return true;
    error = failure;
    return false;
}
