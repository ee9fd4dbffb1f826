// Build-time tool: reads a gzipped PSF1 console font with a Unicode table and
// writes the glyphs of the 256 code page 437 characters as a C++ table.
// Silent when all is well; -v lists the characters the font has no glyph
// for (they stay blank; the README names them).
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/cp437.h"

namespace {

// Second choices where fonts commonly hold a look-alike instead.
const std::map<uint16_t, uint16_t> lookalike = {
    {0x00DF, 0x03B2}, {0x00B5, 0x03BC}, {0x2219, 0x00B7}, {0x00A0, 0x0020}, {0x03A9, 0x2126},
};

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = argc == 4 && std::strcmp(argv[1], "-v") == 0;
    if (verbose) --argc, ++argv;
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen [-v] font.psf.gz out.cpp\n");
        return 2;
    }
    gzFile in = gzopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "fontgen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> data;
    unsigned char buf[4096];
    int n;
    while ((n = gzread(in, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
    gzclose(in);

    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) {
        std::fprintf(stderr, "fontgen: %s is not a PSF1 font\n", argv[1]);
        return 1;
    }
    const unsigned mode = data[2], height = data[3];
    const unsigned glyphs = (mode & 1) ? 512 : 256;
    if (height != 8 || !(mode & 2) || data.size() < 4 + glyphs * height) {
        std::fprintf(stderr, "fontgen: %s needs 8-pixel glyphs and a Unicode table\n", argv[1]);
        return 1;
    }
    std::map<uint16_t, unsigned> glyph_of;
    size_t pos = 4 + glyphs * height;
    for (unsigned g = 0; g < glyphs && pos + 1 < data.size(); ++g) {
        bool in_sequence = false;
        while (pos + 1 < data.size()) {
            uint16_t u = uint16_t(data[pos] | (data[pos + 1] << 8));
            pos += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) in_sequence = true;
            if (!in_sequence && !glyph_of.count(u)) glyph_of[u] = g;
        }
    }

    FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "// Generated from %s; do not edit.\n", argv[1]);
    std::fprintf(out, "#include \"platform/font.h\"\n\nconst unsigned char font8x8[256][8] = {\n");
    int missing = 0;
    for (int c = 0; c < 256; ++c) {
        uint16_t u = CP437_UNICODE[c];
        auto it = glyph_of.find(u);
        if (it == glyph_of.end() && lookalike.count(u)) it = glyph_of.find(lookalike.at(u));
        std::fprintf(out, "    {");
        for (unsigned r = 0; r < 8; ++r) {
            unsigned bits = (it == glyph_of.end() || c == 0) ? 0 : data[4 + it->second * height + r];
            std::fprintf(out, "0x%02X%s", bits, r < 7 ? ", " : "");
        }
        std::fprintf(out, "},  // 0x%02X U+%04X\n", c, u);
        if (it == glyph_of.end() && c != 0) {
            ++missing;
            if (verbose) std::fprintf(stderr, "fontgen: no glyph for 0x%02X (U+%04X)\n", c, u);
        }
    }
    std::fprintf(out, "};\n");
    if (std::fclose(out) != 0) return 1;
    if (verbose) std::fprintf(stderr, "fontgen: %d code page 437 characters have no glyph and stay blank\n", missing);
    return 0;
}
