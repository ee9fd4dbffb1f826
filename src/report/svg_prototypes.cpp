#include "report/svg_prototypes.h"

#include <algorithm>
#include <cmath>

#include "report/svg.h"
#include "report/svg_parts.h"

namespace {

// The drawn map stays within the page's width where it can.
constexpr int MAX_MAP_WIDTH = 1200;
// No node's picture is drawn larger than this on the page, so that a small
// map of small images does not fill the screen with a few blocks.
constexpr int MAX_NODE_PX = 64;
// A bar at least this wide per component and a plot at least this tall,
// so each bar shows and lengths compare: 1-pixel bars on a 127 x 127 map
// read as noise.
constexpr int MIN_BAR_PX = 2;
constexpr int MIN_PLOT_PX = 8;
// Row numbers are written beside every drawn row when the rows are this far
// apart on the page (the small font is 11 px).
constexpr int ROW_NUMBER_PX = 14;

constexpr const char* GAP_RGB = "#c8d4e6";
constexpr const char* NOT_FINITE_RGB = "#e8465a";
constexpr const char* BAR_RGB = "#1f4e8c";
constexpr const char* BAR_ODD_RGB = "#6a9ad6";
constexpr const char* ZERO_RGB = "#888888";

// "#rrggbb" (lower case) as 0xRRGGBB, at compile time and in no locale.
constexpr uint32_t rgb(const char* hex) {
    uint32_t v = 0;
    for (int i = 1; i <= 6; ++i) v = v << 4 | uint32_t(hex[i] <= '9' ? hex[i] - '0' : hex[i] - 'a' + 10);
    return v;
}
static_assert(rgb("#c8d4e6") == 0xc8d4e6u && rgb("#1f4e8c") == 0x1f4e8cu);

int integer_root(int n) {
    int r = int(std::lround(std::sqrt(double(n))));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return r;
}

// The common scale of the profiles: zero always on it, so that a bar's
// length from the zero line is its value.
struct BarScale {
    double lo, hi;
};
BarScale bar_scale(const WeightRange& range) {
    BarScale s{std::min(0.0, range.lo), std::max(0.0, range.hi)};
    if (!(s.hi > s.lo) || !std::isfinite(s.hi - s.lo)) s.hi = s.lo + 1.0;
    return s;
}

// The plot row of value v, 0 at the top, plot at the bottom.
int bar_row(double v, const BarScale& s, int plot) {
    const double r = (s.hi - v) / (s.hi - s.lo) * plot;
    return !(r >= 0.0) ? 0 : r >= plot ? plot : int(std::lround(r));
}

void draw_image(IndexedImage& img, int x0, int y0, const float* w, int input_side, const WeightRange& range) {
    for (int y = 0; y < input_side; ++y)
        for (int x = 0; x < input_side; ++x)
            img.pixels[std::size_t(y0 + y) * std::size_t(img.width) + std::size_t(x0 + x)] =
                grey_index(w[y * input_side + x], range);
}

void draw_profile(IndexedImage& img, int x0, int y0, const float* w, int inputs, int box, const BarScale& s,
                  bool has_zero_line) {
    auto put = [&](int x, int y, uint8_t c) {
        img.pixels[std::size_t(y) * std::size_t(img.width) + std::size_t(x)] = c;
    };
    for (int y = 0; y < box; ++y)
        for (int x = 0; x < box; ++x) put(x0 + x, y0 + y, PROFILE_BACKGROUND);
    // One pixel of margin inside the box; the bars side by side in the middle.
    const int plot = box - 2;
    const int bar = std::max(MIN_BAR_PX, plot / inputs);
    const int px = x0 + 1 + (plot - bar * inputs) / 2, py = y0 + 1;
    const int zero = bar_row(0.0, s, plot);
    for (int j = 0; j < inputs; ++j) {
        int top = 0, bottom = plot;
        uint8_t c = NOT_FINITE_COLOUR;
        if (std::isfinite(w[j])) {
            const int r = bar_row(w[j], s, plot);
            top = std::min(r, zero), bottom = std::max(r, zero);
            c = j % 2 == 0 ? PROFILE_BAR : PROFILE_BAR_ODD;
        }
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < bar; ++x) put(px + j * bar + x, py + y, c);
    }
    if (has_zero_line)
        for (int x = 0; x < plot; ++x) put(x0 + 1 + x, py + std::min(zero, plot - 1), PROFILE_ZERO);
}

std::string rows_text(const std::vector<int>& rows) {
    std::string s;
    const std::size_t shown = rows.size() <= 8 ? rows.size() : 4;
    for (std::size_t i = 0; i < shown; ++i) s += (i ? ", " : "") + std::to_string(rows[i]);
    if (shown < rows.size()) s += ", ... " + std::to_string(rows.back());
    return s;
}

}  // namespace

PrototypeKind prototype_kind(int inputs) {
    if (inputs >= 16 && integer_root(inputs) * integer_root(inputs) == inputs) return PrototypeKind::images;
    if (inputs >= 1 && inputs <= 16) return PrototypeKind::profiles;
    return PrototypeKind::none;
}

std::vector<int> sampled_rows(int side, int step) {
    std::vector<int> rows;
    for (int r = 0; r < side; r += std::max(step, 1)) rows.push_back(r);
    return rows;
}

PrototypeLayout prototype_layout(int inputs, int side) {
    PrototypeLayout l;
    l.kind = prototype_kind(inputs);
    l.side = side;
    l.inputs = inputs;
    if (l.kind == PrototypeKind::none || side < 1) {
        l.kind = PrototypeKind::none;
        return l;
    }
    if (l.kind == PrototypeKind::images) {
        l.input_side = integer_root(inputs);
        l.box = l.input_side;
        l.pitch = l.box + 1;
        // Never below a page pixel per weight: smaller, an image is a blur.
        l.zoom = std::max(1, std::min(MAX_NODE_PX / l.box, MAX_MAP_WIDTH / (side * l.pitch + 1)));
    } else {
        // Drawn at the page's pixels: room for a bar per component and the
        // box's margin, as large as the page allows up to MAX_NODE_PX.
        l.pitch = std::clamp((MAX_MAP_WIDTH - 1) / side, std::max(MIN_BAR_PX * inputs, MIN_PLOT_PX) + 3, MAX_NODE_PX);
        l.box = l.pitch - 1;
    }
    l.image_width = side * l.pitch + 1;
    l.full_height = side * l.pitch + 1;
    // The smallest step whose rows fit the budget; row 0 at least.
    l.row_step = 1;
    while (l.row_step<side&& long(l.image_width) * (long((side + l.row_step - 1) / l.row_step) * l.pitch + 1)>
               MAX_PROTOTYPE_PIXELS)
        ++l.row_step;
    l.rows = sampled_rows(side, l.row_step);
    l.image_height = int(l.rows.size()) * l.pitch + 1;
    return l;
}

WeightRange weight_range(const Network& net) {
    WeightRange r;
    for (int n = 0; n < net.nOutputNodes; ++n)
        for (int j = 0; j < net.nInputNodes; ++j) {
            const double w = net.Weights[n][j];
            if (!std::isfinite(w)) {
                ++r.not_finite;
                continue;
            }
            r.lo = r.has_finite ? std::min(r.lo, w) : w;
            r.hi = r.has_finite ? std::max(r.hi, w) : w;
            r.has_finite = true;
        }
    return r;
}

uint8_t grey_index(float w, const WeightRange& range) {
    if (!std::isfinite(w)) return NOT_FINITE_COLOUR;
    const double span = range.hi - range.lo;
    // Every weight the same: mid grey, not black, so it does not read as low.
    if (!(span > 0.0) || !std::isfinite(span)) return uint8_t(FIRST_GREY + GREY_LEVELS / 2);
    const double f = (double(w) - range.lo) / span * (GREY_LEVELS - 1);
    const int level = !(f >= 0.0) ? 0 : f >= GREY_LEVELS - 1 ? GREY_LEVELS - 1 : int(std::lround(f));
    return uint8_t(FIRST_GREY + level);
}

IndexedImage prototype_pixels(const Network& net, const PrototypeLayout& layout, const WeightRange& range) {
    IndexedImage img;
    img.width = layout.image_width;
    img.height = layout.image_height;
    img.pixels.assign(std::size_t(img.width) * std::size_t(img.height), GAP_COLOUR);
    img.palette = {rgb(GAP_RGB), rgb(NOT_FINITE_RGB)};
    if (layout.kind == PrototypeKind::images) {
        for (int g = 0; g < GREY_LEVELS; ++g) {
            const auto v = uint32_t(std::lround(g * 255.0 / (GREY_LEVELS - 1)));
            img.palette.push_back(v << 16 | v << 8 | v);
        }
    } else {
        img.palette.insert(img.palette.end(), {0xffffffu, rgb(BAR_RGB), rgb(BAR_ODD_RGB), rgb(ZERO_RGB)});
    }
    const BarScale s = bar_scale(range);
    const bool has_zero_line = s.lo < 0.0;
    const int side = layout.side;
    for (std::size_t i = 0; i < layout.rows.size(); ++i)
        for (int c = 0; c < side; ++c) {
            const int n = layout.rows[i] * side + c;
            if (n >= net.nOutputNodes) continue;
            const int x0 = 1 + c * layout.pitch, y0 = 1 + int(i) * layout.pitch;
            if (layout.kind == PrototypeKind::images)
                draw_image(img, x0, y0, net.Weights[n], layout.input_side, range);
            else
                draw_profile(img, x0, y0, net.Weights[n], layout.inputs, layout.box, s, has_zero_line);
        }
    return img;
}

std::string prototype_tip(const Network& net, int node, const std::vector<int>& hits) {
    const int side = std::max<int>(net.Side, 1);
    std::string tip = "node " + std::to_string(node) + ", row " + std::to_string(node / side) + ", column " +
                      std::to_string(node % side) + ":";
    if (std::size_t(node) < hits.size()) tip += " " + std::to_string(hits[std::size_t(node)]) + " hits;";
    double lo = 0.0, hi = 0.0;
    int finite = 0;
    for (int j = 0; j < net.nInputNodes; ++j) {
        const double w = net.Weights[node][j];
        if (!std::isfinite(w)) continue;
        lo = finite ? std::min(lo, w) : w;
        hi = finite ? std::max(hi, w) : w;
        ++finite;
    }
    if (finite == 0) return tip + " weights not finite";
    tip += " weights " + number(lo) + " to " + number(hi);
    if (finite < net.nInputNodes) tip += ", " + std::to_string(net.nInputNodes - finite) + " not finite";
    return tip;
}

std::string svg_prototypes(const Network& net, const std::vector<int>& hits, const std::string& title) {
    const PrototypeLayout l = prototype_layout(net.nInputNodes, net.Side);
    if (l.kind == PrototypeKind::none) return "";
    const WeightRange range = weight_range(net);
    const std::string url = png_data_url(prototype_pixels(net, l, range));
    // Room on the left for the row numbers and "row", above for the scale,
    // "column" and the column numbers, as on the grids.
    const int left = 52, top = 84;
    const int map_w = l.image_width * l.zoom, map_h = l.image_height * l.zoom;
    const int width = std::max({left + map_w + 16, 8 + 9 * int(title.size()), 360});
    const int height = top + map_h + 14;
    std::string out;
    open_svg(out, width, height, title);
    // The scale: a grey ramp for the images, the bars' range for the profiles.
    if (l.kind == PrototypeKind::images) {
        for (int i = 0; i < 32; ++i) {
            const int v = int(std::lround((i + 0.5) / 32 * 255));
            addf(out, "<rect x=\"%d\" y=\"28\" width=\"4\" height=\"10\" fill=\"#%02x%02x%02x\"/>", 8 + 4 * i, v, v, v);
        }
        addf(out, "<rect x=\"8\" y=\"28\" width=\"128\" height=\"10\" fill=\"none\" stroke=\"#444\"/>");
        addf(out, "<text x=\"8\" y=\"52\" class=\"s\">%s</text>", number(range.lo).c_str());
        addf(out, "<text x=\"136\" y=\"52\" class=\"s\" text-anchor=\"end\">%s</text>", number(range.hi).c_str());
    } else {
        const BarScale s = bar_scale(range);
        addf(out, "<rect x=\"8\" y=\"28\" width=\"10\" height=\"10\" fill=\"%s\"/>", BAR_RGB);
        addf(out, "<text x=\"24\" y=\"37\" class=\"s\">bars on one scale, %s to %s%s</text>", number(s.lo).c_str(),
             number(s.hi).c_str(), s.lo < 0.0 ? "; grey line: 0" : "");
    }
    if (range.not_finite > 0) {
        addf(out, "<rect x=\"%d\" y=\"42\" width=\"10\" height=\"10\" fill=\"%s\"/>", 160, NOT_FINITE_RGB);
        addf(out, "<text x=\"%d\" y=\"51\" class=\"s\">not finite (%ld weights)</text>", 176, range.not_finite);
    }
    addf(out,
         "<image x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" preserveAspectRatio=\"none\" "
         "style=\"image-rendering:pixelated\" href=\"",
         left, top, map_w, map_h);
    out += url;
    out += "\"/>";
    // Each drawn node's hover text on an unseen square over its picture.
    const int node_px = l.box * l.zoom;
    out += "<g fill-opacity=\"0\">";
    for (std::size_t i = 0; i < l.rows.size(); ++i)
        for (int c = 0; c < l.side; ++c) {
            const int n = l.rows[i] * l.side + c;
            addf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"><title>%s</title></rect>",
                 left + (1 + c * l.pitch) * l.zoom, top + (1 + int(i) * l.pitch) * l.zoom, node_px, node_px,
                 escape_text(prototype_tip(net, n, hits)).c_str());
        }
    out += "</g>";
    auto centre = [&](int k) { return (1 + k * l.pitch) * l.zoom + node_px / 2; };
    addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"middle\">0</text>", left + centre(0), top - 4);
    if (l.side > 1)
        addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"middle\">%d</text>", left + centre(l.side - 1),
             top - 4, l.side - 1);
    addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"middle\">column</text>",
         left + std::min(map_w, MAX_MAP_WIDTH) / 2, top - 18);
    // Every drawn row's number when they are far enough apart, else the
    // first and the last.
    const int drawn = int(l.rows.size());
    const bool is_every_row = l.pitch * l.zoom >= ROW_NUMBER_PX;
    for (int i = 0; i < drawn; ++i)
        if (is_every_row || i == 0 || i == drawn - 1)
            addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"end\">%d</text>", left - 4,
                 top + centre(i) + 4, l.rows[std::size_t(i)]);
    addf(out, "<text class=\"s\" transform=\"translate(%d %d) rotate(-90)\" text-anchor=\"middle\">row</text>",
         left - 30, top + std::min(map_h, 600) / 2);
    out += "</svg>";
    return out;
}

bool is_wider_than_page(const PrototypeLayout& layout) {
    return long(layout.image_width) * layout.zoom > MAX_MAP_WIDTH;
}

std::string prototype_caption(const PrototypeLayout& l) {
    std::string s;
    if (l.kind == PrototypeKind::images)
        s = "Each node's " + std::to_string(l.inputs) + " weights as a " + std::to_string(l.input_side) + " &#215; " +
            std::to_string(l.input_side) +
            " image, row by row from component 0 at its top left, in map layout (node 0 at the top left). One grey "
            "scale for the whole picture, black at the lowest weight and white at the highest: the weights are of "
            "unit-length vectors, so nodes compare on one scale, and a flat node stays flat instead of showing "
            "its noise at full contrast. Red: a weight that is not finite.";
    else if (l.kind == PrototypeKind::profiles)
        s = "Each node's " + std::to_string(l.inputs) +
            " weights as bars, component 0 at the left, in map layout (node 0 at the top left), on one scale for "
            "the whole map that includes 0 (a grey line when weights go below it). Red: a weight that is not "
            "finite.";
    else
        return "";
    if (l.row_step > 1)
        s += " Only one row in " + std::to_string(l.row_step) + " of the map is drawn (rows " + rows_text(l.rows) +
             ", " + std::to_string(l.rows.size()) + " of " + std::to_string(l.side) + "): all of them would take " +
             std::to_string(l.image_width) + " &#215; " + std::to_string(l.full_height) +
             " pixels, too many for the page.";
    if (is_wider_than_page(l)) s += " The picture is wider than the page: scroll sideways.";
    return s + " Hover over a node for its figures.";
}
