// The prototypes picture: which inputs get images or profiles, the rows drawn
// on large maps, each node's hover text, and the pixels as the browser will
// see them, decoded from the page's own PNG.
#include "report/svg_prototypes.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <regex>
#include <string>
#include <vector>

#include "net/net_fixture.h"

namespace {

struct TestNet : AllocatedNetwork {
    TestNet(int16_t nInputNodes, int16_t Side) : AllocatedNetwork(1, nInputNodes, int16_t(Side * Side)) {
        net.Side = Side;
    }
};

struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;  // 3 a pixel
    uint32_t at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    }
};

std::string from_base64(const std::string& text) {
    std::string out;
    uint32_t bits = 0;
    int n = 0;
    for (const char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, c);
        if (c == '=' || !at) break;
        bits = bits << 6 | uint32_t(at - digits);
        if ((n += 6) >= 8) out += char(bits >> (n -= 8) & 0xff);
    }
    return out;
}

// The picture's one inline image, decoded to RGB by libpng as a reader would.
Rgb decoded_image(const std::string& svg) {
    Rgb rgb;
    // Found by hand: std::regex matches a long run of characters by recursion,
    // and a large picture's data overflows the stack under the sanitizers.
    const std::string start = "href=\"data:image/png;base64,";
    const std::size_t from = svg.find(start);
    if (from == std::string::npos) return rgb;
    const std::size_t begin = from + start.size(), end = svg.find('"', begin);
    if (end == std::string::npos) return rgb;
    const std::string png = from_base64(svg.substr(begin, end - begin));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.bytes.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.bytes.data(), 0, nullptr)) return rgb;
    rgb.width = int(image.width);
    rgb.height = int(image.height);
    return rgb;
}

std::vector<std::string> tips(const std::string& svg) {
    std::vector<std::string> out;
    const std::regex tip_re("<rect [^>]*><title>([^<]*)</title></rect>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tip_re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// The grey of a weight at f of the way from the lowest to the highest.
uint32_t grey(double f) {
    const auto v = uint32_t(std::lround(std::lround(f * (GREY_LEVELS - 1)) * 255.0 / (GREY_LEVELS - 1)));
    return v << 16 | v << 8 | v;
}

TEST(Prototypes, ImagesForSquaresFromSixteenProfilesUpToSixteenOtherwiseNothing) {
    const struct {
        int inputs;
        PrototypeKind kind;
    } cases[] = {{0, PrototypeKind::none},     {1, PrototypeKind::profiles},   {2, PrototypeKind::profiles},
                 {4, PrototypeKind::profiles}, {9, PrototypeKind::profiles},   {15, PrototypeKind::profiles},
                 {16, PrototypeKind::images},  {17, PrototypeKind::none},      {24, PrototypeKind::none},
                 {25, PrototypeKind::images},  {63, PrototypeKind::none},      {64, PrototypeKind::images},
                 {783, PrototypeKind::none},   {784, PrototypeKind::images},   {785, PrototypeKind::none},
                 {16128, PrototypeKind::none}, {16129, PrototypeKind::images}, {16383, PrototypeKind::none}};
    for (const auto& c : cases) EXPECT_EQ(prototype_kind(c.inputs), c.kind) << c.inputs << " inputs";
    TestNet none(20, 3);
    EXPECT_EQ(svg_prototypes(none.net, {}, "Prototypes"), "");
}

TEST(Prototypes, SampledRowsAreEveryKthFromRowZero) {
    EXPECT_EQ(sampled_rows(1, 1), std::vector<int>{0});
    EXPECT_EQ(sampled_rows(1, 4), std::vector<int>{0});
    EXPECT_EQ(sampled_rows(5, 1), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(sampled_rows(10, 3), (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(sampled_rows(9, 3), (std::vector<int>{0, 3, 6}));
}

// Rows are sampled only past the pixel limit, with the smallest step that
// fits it: a 127 x 127 map of 28 x 28 images (29 pixels a node with its gap,
// 3684 wide) fits 19 rows, so one row in 7.
TEST(Prototypes, RowsAreSampledOnlyPastThePixelLimitWithTheSmallestStep) {
    const PrototypeLayout big = prototype_layout(784, 127);
    EXPECT_EQ(big.image_width, 127 * 29 + 1);
    EXPECT_EQ(big.row_step, 7);
    EXPECT_EQ(big.rows, sampled_rows(127, 7));
    EXPECT_EQ(big.image_height, 19 * 29 + 1);
    const std::string caption = prototype_caption(big);
    EXPECT_NE(caption.find("one row in 7 of the map is drawn (rows 0, 7, 14, 21, ... 126, 19 of 127)"),
              std::string::npos)
        << caption;
    for (const int inputs : {4, 15, 16, 64, 256, 784, 16129})
        for (int side = 1; side <= 127; ++side) {
            const PrototypeLayout l = prototype_layout(inputs, side);
            auto pixels = [&](int step) {
                return long(l.image_width) * (long(sampled_rows(side, step).size()) * l.pitch + 1);
            };
            ASSERT_EQ(l.rows, sampled_rows(side, l.row_step));
            EXPECT_EQ(l.image_height, int(l.rows.size()) * l.pitch + 1);
            if (l.row_step > 1) {
                EXPECT_GT(pixels(l.row_step - 1), MAX_PROTOTYPE_PIXELS) << inputs << " inputs, side " << side;
                // Row 0 is drawn however wide it is.
                if (l.rows.size() > 1) {
                    EXPECT_LE(pixels(l.row_step), MAX_PROTOTYPE_PIXELS) << inputs << " inputs, side " << side;
                }
                EXPECT_NE(prototype_caption(l).find("one row in"), std::string::npos);
            } else {
                EXPECT_EQ(prototype_caption(l).find("one row in"), std::string::npos);
            }
            // Never less than a page pixel per weight, nor 2 pixels a bar
            // (with a pixel of margin on each side).
            EXPECT_GE(l.zoom, 1);
            EXPECT_GE(l.box, l.kind == PrototypeKind::images ? l.input_side : 2 * inputs + 2);
        }
    EXPECT_EQ(prototype_layout(64, 127).row_step, 1);
    EXPECT_EQ(prototype_layout(784, 32).row_step, 1);
    EXPECT_EQ(prototype_layout(784, 60).row_step, 2);
}

// A map is drawn within the page's 1200 pixels while a pixel a weight (2 a
// bar) fits, and says it scrolls past that.
TEST(Prototypes, WiderThanThePageOnlyWhenTheSmallestPicturesDoNotFit) {
    const struct {
        int inputs, side;
        bool is_wide;
    } cases[] = {{784, 41, false},  {784, 42, true}, {784, 127, true}, {64, 127, false}, {16129, 1, false},
                 {16129, 10, true}, {4, 109, false}, {4, 110, true},   {15, 36, false},  {15, 37, true}};
    for (const auto& c : cases) {
        const PrototypeLayout l = prototype_layout(c.inputs, c.side);
        EXPECT_EQ(is_wider_than_page(l), c.is_wide) << c.inputs << " inputs, side " << c.side;
        EXPECT_EQ(prototype_caption(l).find("scroll sideways") != std::string::npos, c.is_wide);
        if (!c.is_wide) {
            EXPECT_LE(l.image_width * l.zoom, 1200) << c.inputs << " inputs, side " << c.side;
        }
    }
}

TEST(Prototypes, EachNodesHoverTextGivesItsPlaceHitsAndWeightRange) {
    TestNet t(4, 3);
    for (int n = 0; n < 9; ++n)
        for (int j = 0; j < 4; ++j) t.net.Weights[n][j] = float(0.125 * (n + j));
    t.net.Weights[4][2] = NAN;
    for (int j = 0; j < 4; ++j) t.net.Weights[8][j] = INFINITY;
    const std::vector<int> hits = {5, 0, 1, 2, 3, 4, 6, 7, 12};
    const std::vector<std::string> with_hits = tips(svg_prototypes(t.net, hits, "Prototypes"));
    ASSERT_EQ(with_hits.size(), 9u);
    EXPECT_EQ(with_hits[0], "node 0, row 0, column 0: 5 hits; weights 0 to 0.375");
    EXPECT_EQ(with_hits[4], "node 4, row 1, column 1: 3 hits; weights 0.5 to 0.875, 1 not finite");
    EXPECT_EQ(with_hits[7], "node 7, row 2, column 1: 7 hits; weights 0.875 to 1.25");
    EXPECT_EQ(with_hits[8], "node 8, row 2, column 2: 12 hits; weights not finite");
    const std::vector<std::string> without = tips(svg_prototypes(t.net, {}, "Prototypes"));
    ASSERT_EQ(without.size(), 9u);
    EXPECT_EQ(without[5], "node 5, row 1, column 2: weights 0.625 to 1");

    // Only the drawn rows' nodes carry hover text, in the rows' order.
    TestNet big(784, 127);
    const std::vector<std::string> sampled = tips(svg_prototypes(big.net, {}, "Prototypes"));
    ASSERT_EQ(sampled.size(), 19u * 127u);
    EXPECT_EQ(sampled[127].substr(0, 31), "node 889, row 7, column 0: weig");
    EXPECT_EQ(sampled.back().substr(0, 35), "node 16128, row 126, column 126: we");
}

// Every weight of one node distinct, so a transposed or mirrored image, or a
// node drawn at another's place, shows in the pixels.
TEST(Prototypes, EachImagesPixelsAreItsNodesWeightsRowByRow) {
    TestNet t(16, 3);
    for (int n = 0; n < 9; ++n)
        for (int j = 0; j < 16; ++j) t.net.Weights[n][j] = float(n * 16 + j) / 143.0f;
    t.net.Weights[7][6] = NAN;
    const Rgb img = decoded_image(svg_prototypes(t.net, {}, "Prototypes"));
    ASSERT_EQ(img.width, 3 * 5 + 1);
    ASSERT_EQ(img.height, 3 * 5 + 1);
    for (int n = 0; n < 9; ++n)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int px = 1 + (n % 3) * 5 + x, py = 1 + (n / 3) * 5 + y;
                const uint32_t want = n == 7 && y * 4 + x == 6 ? 0xe8465au : grey(double(n * 16 + y * 4 + x) / 143.0);
                EXPECT_EQ(img.at(px, py), want) << "node " << n << " pixel " << x << ", " << y;
            }
    // The gap between nodes is one colour of its own, not a grey.
    EXPECT_EQ(img.at(0, 0), 0xc8d4e6u);
    EXPECT_EQ(img.at(5, 3), 0xc8d4e6u);
    EXPECT_EQ(img.at(7, 10), 0xc8d4e6u);
}

// One node of bars on a scale from -0.25 to 0.5: the zero line 2/3 down the
// 93-pixel plot, a bar up from it, a bar down, a red one for NaN.
TEST(Prototypes, ProfileBarsRiseAndFallFromTheZeroLine) {
    TestNet t(3, 1);
    t.net.Weights[0][0] = 0.5f;
    t.net.Weights[0][1] = -0.25f;
    t.net.Weights[0][2] = NAN;
    const PrototypeLayout l = prototype_layout(3, 1);
    ASSERT_EQ(l.box, 63);
    const int plot = 61, bar = 61 / 3, left = 1 + 1 + (plot - 3 * bar) / 2, top = 2;
    const int zero = int(std::lround(plot * 0.5 / 0.75));
    const Rgb img = decoded_image(svg_prototypes(t.net, {}, "Prototypes"));
    ASSERT_EQ(img.width, 65);
    for (int y = 0; y < plot; ++y) {
        const uint32_t up = y == zero ? 0x888888u : y < zero ? 0x1f4e8cu : 0xffffffu;
        const uint32_t down = y == zero ? 0x888888u : y > zero ? 0x6a9ad6u : 0xffffffu;
        EXPECT_EQ(img.at(left + bar / 2, top + y), up) << "row " << y;
        EXPECT_EQ(img.at(left + bar + bar / 2, top + y), down) << "row " << y;
        EXPECT_EQ(img.at(left + 2 * bar + bar / 2, top + y), y == zero ? 0x888888u : 0xe8465au) << "row " << y;
    }
}

// Bars of weights all above 0 still rise from 0: the smallest is a bar of
// its own length, not an empty one at the bottom of a scale that starts at it.
TEST(Prototypes, BarsOfPositiveWeightsRiseFromZero) {
    TestNet t(2, 1);
    t.net.Weights[0][0] = 0.25f;
    t.net.Weights[0][1] = 0.5f;
    const std::string svg = svg_prototypes(t.net, {}, "Prototypes");
    EXPECT_NE(svg.find("bars on one scale, 0 to 0.5<"), std::string::npos) << svg.substr(0, 600);
    // A 63-pixel box: a 61-pixel plot from (2, 2), bars 30 wide.
    const int plot = 61, bar = 30, left = 2, top = 2;
    const int quarter = int(std::lround(plot * 0.5));
    const Rgb img = decoded_image(svg);
    ASSERT_EQ(img.width, 65);
    for (int y = 0; y < plot; ++y) {
        EXPECT_EQ(img.at(left + bar / 2, top + y), y < quarter ? 0xffffffu : 0x1f4e8cu) << "row " << y;
        EXPECT_EQ(img.at(left + bar + bar / 2, top + y), 0x6a9ad6u) << "row " << y;
    }
}

// On a map whose rows are sampled, each drawn row of images is the map's row
// of that number: every node's weights here are its row number over 59.
TEST(Prototypes, SampledRowsShowTheirOwnNodes) {
    TestNet t(784, 60);
    for (int n = 0; n < 3600; ++n)
        for (int j = 0; j < 784; ++j) t.net.Weights[n][j] = float(n / 60) / 59.0f;
    const PrototypeLayout l = prototype_layout(784, 60);
    ASSERT_EQ(l.row_step, 2);
    const Rgb img = decoded_image(svg_prototypes(t.net, {}, "Prototypes"));
    ASSERT_EQ(img.height, 30 * 29 + 1);
    for (int i = 0; i < 30; ++i)
        for (const int c : {0, 31, 59}) {
            const int px = 1 + c * 29 + 13, py = 1 + i * 29 + 5;
            EXPECT_EQ(img.at(px, py), grey(double(l.rows[std::size_t(i)]) / 59.0))
                << "drawn row " << i << ", column " << c;
        }
}

// The legend of weights that are not finite shows only when there are some.
TEST(Prototypes, TheNotFiniteLegendOnlyWhenAWeightIsNotFinite) {
    for (const int inputs : {3, 16}) {
        TestNet t(int16_t(inputs), 2);
        for (int n = 0; n < 4; ++n)
            for (int j = 0; j < inputs; ++j) t.net.Weights[n][j] = float(n + j) / 20.0f;
        EXPECT_EQ(svg_prototypes(t.net, {}, "Prototypes").find("not finite ("), std::string::npos) << inputs;
        t.net.Weights[3][1] = INFINITY;
        EXPECT_NE(svg_prototypes(t.net, {}, "Prototypes").find("not finite (1 weights)"), std::string::npos) << inputs;
    }
}

// Images are zoomed as far as the page's 1200 pixels (and 64 a node) allow,
// never further, and never below a page pixel a weight.
TEST(Prototypes, ImagesAreZoomedAsFarAsThePageAllows) {
    for (const int inputs : {16, 64, 784})
        for (int side = 1; side <= 127; ++side) {
            const PrototypeLayout l = prototype_layout(inputs, side);
            EXPECT_GE(l.zoom, 1);
            if (l.zoom > 1) {
                EXPECT_LE(l.image_width * l.zoom, 1200) << inputs << " inputs, side " << side;
            }
            EXPECT_TRUE(l.zoom == 64 / l.box || l.image_width * (l.zoom + 1) > 1200)
                << inputs << " inputs, side " << side << ", zoom " << l.zoom;
        }
}

// Zoomed images leave room for every row's number; 16 inputs on a 5 x 5 map
// are 4 pixels a node before the zoom.
TEST(Prototypes, EveryRowIsNumberedWhenTheZoomLeavesRoom) {
    TestNet t(16, 5);
    const std::string svg = svg_prototypes(t.net, {}, "Prototypes");
    std::vector<std::string> rows;
    const std::regex re("<text x=\"48\" y=\"[0-9]+\" class=\"s\" text-anchor=\"end\">([0-9]+)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
        rows.push_back((*it)[1]);
    EXPECT_EQ(rows, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

}  // namespace
