#pragma once
// Every node's weights drawn as a picture of their own, in map layout: a
// small grey image when the inputs are the pixels of a square picture, a
// profile of bars when they are a few figures. The pixels go into one
// inline PNG, so that a 127 x 127 map of 28 x 28 images stays a few
// hundred kilobytes; each node keeps its own hover text.

#include <string>
#include <vector>

#include "net/network.h"
#include "report/indexed_png.h"

enum class PrototypeKind { none, images, profiles };

// Images for a square number of inputs from 16 (4 x 4) on, profiles for up
// to 16 inputs otherwise, nothing beyond.
PrototypeKind prototype_kind(int inputs);

// Where each node's picture goes, in the pixels of the PNG; zoom scales them
// to the page.
struct PrototypeLayout {
    PrototypeKind kind = PrototypeKind::none;
    int side = 0;        // of the map
    int inputs = 0;      // components per node
    int input_side = 0;  // of each image; 0 for profiles
    int box = 0;         // one node's picture is box x box pixels
    int pitch = 0;       // from one node's picture to the next: its box and a gap
    int zoom = 1;        // page pixels per PNG pixel
    int row_step = 1;    // map rows 0, row_step, 2 row_step ... are drawn
    std::vector<int> rows;
    int image_width = 0;   // of the PNG
    int image_height = 0;  // of the PNG, as drawn
    int full_height = 0;   // of the PNG had every row been drawn
};
PrototypeLayout prototype_layout(int inputs, int side);

// The PNG holds at most this many pixels: past it, rows 0, k, 2k ... are
// drawn with the smallest k that fits.
constexpr long MAX_PROTOTYPE_PIXELS = 1L << 21;

// Map rows 0, step, 2 step ... below side.
std::vector<int> sampled_rows(int side, int step);

// The finite weights' range over every node, the one scale of the picture.
struct WeightRange {
    double lo = 0.0;
    double hi = 0.0;
    bool has_finite = false;
    long not_finite = 0;
};
WeightRange weight_range(const Network& net);

// Palette entries of the PNG: the gap between nodes, a weight that is not
// finite, and (images) black to white from FIRST_GREY on.
constexpr uint8_t GAP_COLOUR = 0;
constexpr uint8_t NOT_FINITE_COLOUR = 1;
constexpr int FIRST_GREY = 2;
constexpr int GREY_LEVELS = 254;
// Palette entries of the profiles after the first two.
constexpr uint8_t PROFILE_BACKGROUND = 2;
constexpr uint8_t PROFILE_BAR = 3;      // even components
constexpr uint8_t PROFILE_BAR_ODD = 4;  // odd components, a lighter shade so neighbours part
constexpr uint8_t PROFILE_ZERO = 5;

// The palette index of weight w on the range: the lowest black, the highest
// white.
uint8_t grey_index(float w, const WeightRange& range);

// The PNG's pixels for the drawn rows, each node's picture at its place:
// an image row-major from component 0 at its top left, or one bar per
// component from component 0 at the left.
IndexedImage prototype_pixels(const Network& net, const PrototypeLayout& layout, const WeightRange& range);

// A node's hover text: node, row, column, hits (when hits has them) and the
// range of its weights.
std::string prototype_tip(const Network& net, int node, const std::vector<int>& hits);

// The picture, with a scale and each drawn node's hover text; "" when
// prototype_kind gives none.
std::string svg_prototypes(const Network& net, const std::vector<int>& hits, const std::string& title);

// The drawn map is wider than the page: shown in a box of its own that
// scrolls sideways.
bool is_wider_than_page(const PrototypeLayout& layout);

// What the picture shows, how it is scaled and which rows are drawn.
std::string prototype_caption(const PrototypeLayout& layout);
