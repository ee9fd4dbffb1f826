/*
 * Draws a two-axis scatter of patterns with the node grid laid over it, as one SVG string. The two
 * network entry points only differ in how they get each point's pair of coordinates and the axis
 * names; both fill a PlaneMap and hand it to svg_plane_map. That function first finds the bounds
 * of the drawable points, then fixes scale and margins, and only then writes, since every
 * coordinate depends on them. The network is only read, and no state is kept between calls.
 */
#include "report/svg_input_space.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/svg.h"
#include "report/svg_parts.h"

namespace {

bool is_drawn(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// "PC 1, 73.2 % of the variance"
std::string component_label(int axis, double share) {
    char buf[64];
    // The share is a fraction: 0.732 on axis 0 prints as "PC 1, 73.2 % of the variance".
    std::snprintf(buf, sizeof buf, "PC %d, %.1f %% of the variance", axis + 1, share * 100.0);
    return buf;
}

}  // namespace

// Each x vector sets the loop count for its y vector, so the two must be equally long. SVG paints
// in document order: patterns go first, then grid lines, then nodes, so the map stays on top.
std::string svg_plane_map(const PlaneMap& m) {
    const int plot = 360, top = 34;
    double x_lo = 0.0, x_hi = 0.0, y_lo = 0.0, y_hi = 0.0;
    bool has_point = false;
    auto widen = [&](double x, double y) {
        if (!is_drawn(x, y)) return;
        // The first drawable point replaces the zero bounds; otherwise points between 5 and 6
        // would be scaled as 0 to 6.
        if (!has_point) x_lo = x_hi = x, y_lo = y_hi = y;
        has_point = true;
        x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x);
        y_lo = std::min(y_lo, y), y_hi = std::max(y_hi, y);
    };
    for (std::size_t p = 0; p < m.pattern_x.size(); ++p) widen(m.pattern_x[p], m.pattern_y[p]);
    for (std::size_t n = 0; n < m.node_x.size(); ++n) widen(m.node_x[n], m.node_y[n]);
    // One scale for both axes, so that the map's shape is not stretched.
    double span = std::max(x_hi - x_lo, y_hi - y_lo);
    // With no drawable point, or all of them in one place, the span is 0, and k below would divide
    // by zero; a difference can also overflow to infinity.
    if (!(span > 0.0) || !std::isfinite(span)) span = 1.0;
    const double pad = span * 0.05;
    // Centres the shorter axis in the square. For x 0 to 10 and y 0 to 4, span is 10 and pad 0.5,
    // so x runs from -0.5 to 10.5 and y from -3.5 to 7.5.
    const double x0 = (x_lo + x_hi - span) / 2 - pad, y0 = (y_lo + y_hi - span) / 2 - pad;
    const std::vector<double> x_ticks = ticks(x0, x0 + span + 2 * pad, 5), y_ticks = ticks(y0, y0 + span + 2 * pad, 5);
    // Room on the left for the widest number and the axis's name beside it.
    std::size_t widest = 0;
    for (const double v : y_ticks) widest = std::max(widest, number(v).size());
    // Allows about 6.3 pixels a character: five characters give 22 + 32 = 54, while four stay at
    // the minimum of 50.
    const int left = std::max(50, 22 + int(std::ceil(6.3 * double(widest))));
    const int width = std::max(left + plot + 20, 8 + 9 * int(m.title.size())), height = top + plot + 50;
    const double k = plot / (span + 2 * pad);
    auto X = [&](double x) { return left + (x - x0) * k; };
    // SVG's y grows downwards, so the value is subtracted: y0 lands on the bottom edge of the
    // frame.
    auto Y = [&](double y) { return top + plot - (y - y0) * k; };

    std::string out;
    open_svg(out, width, height, m.title);
    addf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#444\"/>", left, top, plot,
         plot);
    for (const double v : x_ticks) {
        addf(out, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#444\"/>", X(v), top + plot, X(v),
             top + plot + 4);
        addf(out, "<text x=\"%.1f\" y=\"%d\" class=\"s\" text-anchor=\"middle\">%s</text>", X(v), top + plot + 16,
             number(v).c_str());
    }
    for (const double v : y_ticks) {
        addf(out, "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#444\"/>", left - 4, Y(v), left, Y(v));
        addf(out, "<text x=\"%d\" y=\"%.1f\" class=\"s\" text-anchor=\"end\">%s</text>", left - 6, Y(v) + 4,
             number(v).c_str());
    }
    addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"middle\">%s</text>", left + plot / 2, top + plot + 32,
         escape_text(m.x_label).c_str());
    addf(out, "<text class=\"s\" transform=\"translate(12 %d) rotate(-90)\" text-anchor=\"middle\">%s</text>",
         top + plot / 2, escape_text(m.y_label).c_str());
    // Dots and lines as one path each (a dot is a stroke of no length with
    // round ends): a 127 x 127 map has 16129 nodes and twice as many lines.
    out += "<path fill=\"none\" stroke=\"#b8c4d6\" stroke-width=\"3.2\" stroke-linecap=\"round\" d=\"";
    for (std::size_t p = 0; p < m.pattern_x.size(); ++p)
        if (is_drawn(m.pattern_x[p], m.pattern_y[p])) addf(out, "M%.1f %.1fh0", X(m.pattern_x[p]), Y(m.pattern_y[p]));
    // Past 20 a side, thinner lines and smaller nodes, so that a large map
    // does not hide its patterns.
    const int side = m.side, nodes = int(m.node_x.size());
    const double thinning = side > 20 ? 20.0 / side : 1.0;
    addf(out, "\"/><path fill=\"none\" stroke=\"#1f4e8c\" stroke-width=\"%.2f\" stroke-linejoin=\"round\" d=\"",
         std::max(0.4, 1.2 * thinning));
    // Each row and each column of the grid as one polyline, broken where a
    // node is not drawn.
    auto polyline = [&](int first, int step) {
        bool joined = false;
        // The bound on n ends the line early when there are fewer nodes than side x side.
        for (int i = 0, n = first; i < side && n < nodes; ++i, n += step) {
            const bool drawn = is_drawn(m.node_x[std::size_t(n)], m.node_y[std::size_t(n)]);
            if (drawn)
                addf(out, "%c%.1f %.1f", joined ? 'L' : 'M', X(m.node_x[std::size_t(n)]), Y(m.node_y[std::size_t(n)]));
            // After a node that is not drawn the next one starts with M, so no line bridges the
            // gap.
            joined = drawn;
        }
    };
    for (int r = 0; r < side && side > 1; ++r) polyline(r * side, 1);
    for (int c = 0; c < side && side > 1; ++c) polyline(c, side);
    addf(out, "\"/><path fill=\"none\" stroke=\"#0b2a55\" stroke-width=\"%.2f\" stroke-linecap=\"round\" d=\"",
         std::max(1.6, 5.2 * thinning));
    for (std::size_t n = 0; n < m.node_x.size(); ++n)
        if (is_drawn(m.node_x[n], m.node_y[n])) addf(out, "M%.1f %.1fh0", X(m.node_x[n]), Y(m.node_y[n]));
    out += "\"/>";
    addf(out,
         "<circle cx=\"%d\" cy=\"%d\" r=\"2\" fill=\"#b8c4d6\"/><text x=\"%d\" y=\"%d\" class=\"s\">pattern</text>",
         left + 8, height - 9, left + 14, height - 5);
    addf(out,
         "<circle cx=\"%d\" cy=\"%d\" r=\"2.6\" fill=\"#0b2a55\"/><text x=\"%d\" y=\"%d\" class=\"s\">node, joined to "
         "its grid neighbours</text>",
         left + 78, height - 9, left + 84, height - 5);
    out += "</svg>";
    return out;
}

std::string svg_input_space(const Network& net, const std::string& title) {
    PlaneMap m;
    m.title = title;
    m.x_label = "component 0";
    m.y_label = "component 1";
    m.side = net.Side;
    for (int p = 0; p < net.nPatterns; ++p) {
        m.pattern_x.push_back(net.out0[p][0]);
        m.pattern_y.push_back(net.out0[p][1]);
    }
    // Nodes that are not finite are pushed too: an index must remain the node's place in the grid
    // for the polylines.
    for (int n = 0; n < net.nOutputNodes; ++n) {
        m.node_x.push_back(net.Weights[n][0]);
        m.node_y.push_back(net.Weights[n][1]);
    }
    return svg_plane_map(m);
}

std::string svg_input_projection(const Network& net, const PrincipalPlane& plane, const std::string& title) {
    PlaneMap m;
    m.title = title;
    m.x_label = component_label(0, plane.share(0));
    m.y_label = component_label(1, plane.share(1));
    m.side = net.Side;
    // Patterns and weights go through the same projection, so their positions can be compared.
    for (int p = 0; p < net.nPatterns; ++p) {
        const auto at = project(plane, net.out0[p]);
        m.pattern_x.push_back(at[0]);
        m.pattern_y.push_back(at[1]);
    }
    for (int n = 0; n < net.nOutputNodes; ++n) {
        const auto at = project(plane, net.Weights[n]);
        m.node_x.push_back(at[0]);
        m.node_y.push_back(at[1]);
    }
    return svg_plane_map(m);
}
