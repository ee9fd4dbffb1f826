// The page's inline pictures: base 64 as RFC 4648 gives it, and PNG bytes
// refused for an image whose pixels do not match its size or palette.
#include "report/indexed_png.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(IndexedPng, Base64AsTheStandardsVectors) {
    const struct {
        std::string bytes, text;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& c : cases) EXPECT_EQ(base64(c.bytes), c.text) << c.bytes;
}

TEST(IndexedPng, AnImageOfWrongPixelsIsRefusedNotEncoded) {
    IndexedImage good{2, 1, {0, 1}, {0x000000u, 0xffffffu}};
    std::string png, error;
    ASSERT_TRUE(encode_png(good, png, error)) << error;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png_data_url(good).substr(0, 22), "data:image/png;base64,");

    IndexedImage beyond = good;
    beyond.pixels[1] = 2;
    IndexedImage short_of_pixels = good;
    short_of_pixels.pixels.pop_back();
    IndexedImage no_palette = good;
    no_palette.palette.clear();
    IndexedImage empty{0, 0, {}, {0}};
    for (const IndexedImage* bad : {&beyond, &short_of_pixels, &no_palette, &empty}) {
        error.clear();
        EXPECT_FALSE(encode_png(*bad, png, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(png_data_url(*bad), "");
    }
}

// The file is whole: it closes with the end chunk, which a viewer needs to
// take the image as complete.
TEST(IndexedPng, TheBytesEndWithTheEndChunk) {
    const IndexedImage image{3, 2, {0, 1, 2, 2, 1, 0}, {0x000000u, 0x808080u, 0xffffffu}};
    std::string png, error;
    ASSERT_TRUE(encode_png(image, png, error)) << error;
    ASSERT_GE(png.size(), 12u);
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
}

}  // namespace
