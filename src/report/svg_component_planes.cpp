#include "report/svg_component_planes.h"

#include <algorithm>
#include <cmath>

#include "report/svg.h"
#include "report/svg_parts.h"

namespace {

// The planes are drawn in this many colour steps.
constexpr int PLANE_STEPS = 32;
// A component whose weights spread no more than this is drawn flat.
constexpr double CONSTANT_SPREAD = 1e-6;
// The width of a plane's heading and bar: room for its two ends' numbers in
// four digits and an exponent (at about 6.3 px a character of small text).
constexpr int PLANE_ROOM = 140;
// Planes side by side.
constexpr int PLANE_COLUMNS = 8;
// Characters of small text taken as fitting in PLANE_ROOM, a little wider
// than the average character, so that a heading of capitals still fits.
constexpr std::size_t HEADING_CHARACTERS = 21;

// Clamped before the conversion: a value beyond the int range (or NaN) has
// no int to convert to.
int plane_step(float w, float lo, double span) {
    const double step = (double(w) - double(lo)) / span * PLANE_STEPS;
    return !(step >= 1.0) ? 0 : step >= PLANE_STEPS ? PLANE_STEPS - 1 : int(step);
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The heading escaped for the page, cut with an ellipsis where it would not
// fit; characters are counted as UTF-8, and a cut never splits one.
std::string heading_text(const std::string& heading) {
    std::size_t characters = 0, cut = heading.size();
    for (std::size_t i = 0; i < heading.size(); ++i) {
        if (is_continuation(heading[i])) continue;
        if (characters == HEADING_CHARACTERS - 1) cut = i;
        if (++characters > HEADING_CHARACTERS) return escape_text(heading.substr(0, cut)) + "&#8230;";
    }
    return escape_text(heading);
}

// The colour steps of the planes, left to right, as one gradient the bars
// share: each step a band of one colour, as in the planes.
void step_gradient(std::string& out, const std::string& id) {
    out += "<defs><linearGradient id=\"" + escape_text(id) + "\">";
    for (int s = 0; s < PLANE_STEPS; ++s) {
        const std::string c = colour((s + 0.5) / PLANE_STEPS);
        addf(out, "<stop offset=\"%.5g\" stop-color=\"%s\"/><stop offset=\"%.5g\" stop-color=\"%s\"/>",
             double(s) / PLANE_STEPS, c.c_str(), double(s + 1) / PLANE_STEPS, c.c_str());
    }
    out += "</linearGradient></defs>";
}

}  // namespace

std::string svg_component_planes(const Network& net, const PlanesPicture& picture) {
    const int side = net.Side;
    const int count = int(picture.components.size());
    // As large as the room under the heading allows, up to 24 px a node.
    const int cell = std::clamp(PLANE_ROOM / std::max(side, 1), 1, 24);
    const int size = cell * side;
    const int columns = std::clamp(count, 1, PLANE_COLUMNS);
    const int rows = (count + columns - 1) / columns;
    const int room = std::max(size, PLANE_ROOM);
    // A plane's box, from the top: its heading, the plane, its bar and the
    // bar's two ends, then a gap.
    const int plane_top = 16, bar_top = plane_top + size + 4, bar_h = 7, ends = bar_top + bar_h + 11;
    const int box_w = room + 16, box_h = ends + 15;
    const int top = 30;
    const int width = std::max({columns * box_w + 16, 8 + 9 * int(picture.title.size()), 360}),
              height = top + rows * box_h + 8;
    std::string out;
    open_svg(out, width, height, picture.title);
    step_gradient(out, picture.id);
    std::vector<int> steps(std::size_t(net.nOutputNodes));
    for (int k = 0; k < count; ++k) {
        const int j = picture.components[std::size_t(k)];
        const int x0 = 8 + (k % columns) * box_w, y0 = top + (k / columns) * box_h;
        // The range of the finite weights; the others take the lowest colour.
        float lo = 0.0f, hi = 0.0f;
        bool has_finite = false;
        for (int n = 0; n < net.nOutputNodes; ++n) {
            const float w = net.Weights[n][j];
            if (!std::isfinite(w)) continue;
            lo = has_finite ? std::min(lo, w) : w;
            hi = has_finite ? std::max(hi, w) : w;
            has_finite = true;
        }
        // The weights are of unit-length vectors, so a spread this small is
        // rounding noise: drawn at full contrast it would make one stray cell
        // look like a feature.
        const bool is_constant = !(double(hi) - double(lo) > CONSTANT_SPREAD);
        const double span = hi > lo ? double(hi) - double(lo) : 1.0;
        const std::string name = std::size_t(j) < picture.names.size() ? picture.names[std::size_t(j)] : "";
        const std::string range = !has_finite   ? std::string("not finite")
                                  : is_constant ? "constant, " + number(lo)
                                                : number(lo) + " to " + number(hi);
        // The whole name and range as the plane's hover text.
        out += "<g><title>" +
               escape_text("component " + std::to_string(j) + (name.empty() ? "" : ", " + name) + ": " + range) +
               "</title>";
        addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\">%s</text>", x0, y0 + 11,
             heading_text(name.empty() ? "component " + std::to_string(j) : std::to_string(j) + " " + name).c_str());
        if (has_finite && !is_constant) {
            addf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"url(#%s)\"/>", x0, y0 + bar_top, room,
                 bar_h, escape_text(picture.id).c_str());
            addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\">%s</text>", x0, y0 + ends, number(lo).c_str());
            addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"end\">%s</text>", x0 + room, y0 + ends,
                 number(hi).c_str());
        } else {
            addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\">%s</text>", x0, y0 + bar_top + 10, range.c_str());
        }
        // A plane takes one path per colour step, each row's run of cells of
        // that step one rectangle: a few bytes a cell rather than an element
        // (64 planes of a 32 x 32 map would be 65536 of them).
        std::string paths[PLANE_STEPS];
        for (int n = 0; n < net.nOutputNodes; ++n)
            steps[n] = is_constant ? PLANE_STEPS / 2 : plane_step(net.Weights[n][j], lo, span);
        for (int r = 0; r < side; ++r) {
            int c = 0;
            while (c < side) {
                const int step = steps[r * side + c];
                int end = c + 1;
                while (end < side && steps[r * side + end] == step) ++end;
                std::string& d = paths[step];
                d += 'M';
                append_int(d, c);
                d += ' ';
                append_int(d, r);
                d += 'h';
                append_int(d, end - c);
                d += "v1h-";
                append_int(d, end - c);
                d += 'z';
                c = end;
            }
        }
        addf(out, "<g transform=\"translate(%d %d) scale(%d)\" shape-rendering=\"crispEdges\">", x0, y0 + plane_top,
             cell);
        for (int step = 0; step < PLANE_STEPS; ++step)
            if (!paths[step].empty())
                out += "<path fill=\"" + colour((step + 0.5) / PLANE_STEPS) + "\" d=\"" + paths[step] + "\"/>";
        out += "</g></g>";
    }
    out += "</svg>";
    return out;
}

std::string svg_component_planes(const Network& net, int count, const std::string& title,
                                 const std::vector<std::string>& names) {
    PlanesPicture picture;
    picture.title = title;
    for (int j = 0; j < count && j < net.nInputNodes; ++j) picture.components.push_back(j);
    picture.names = names;
    picture.id = "planes";
    return svg_component_planes(net, picture);
}

std::string component_planes_figure(const Network& net, const PlaneChoice& choice, const std::string& title,
                                    const std::vector<std::string>& names, const std::string& id) {
    const int inputs = net.nInputNodes;
    PlanesPicture picture{title, {}, names, id};
    std::string caption =
        "Weight component j of every node, over the map; each plane on its own range, its bar "
        "from the lowest weight to the highest. Hover over a plane for its whole name and range.";
    const std::string inputs_text =
        std::to_string(inputs) + (inputs == 1 ? " input (0)" : " inputs (0 to " + std::to_string(inputs - 1) + ")");
    if (choice.is_chosen()) {
        for (const int j : choice.components)
            if (j < inputs) picture.components.push_back(j);
        const std::size_t left_out = choice.components.size() - picture.components.size();
        const std::string chosen = "MORVANE_REPORT_PLANES=" + choice.text;
        if (picture.components.empty())
            return "<p class=\"note\">" + escape_text(title) + ": none of the components " + escape_text(chosen) +
                   " chooses is among this run's " + inputs_text + ".</p>";
        caption += " Drawn: the components " + escape_text(chosen) + " chooses.";
        if (left_out > 0)
            caption += " Left out: " + std::to_string(left_out) + " of the " +
                       std::to_string(choice.components.size()) + " chosen, from component " +
                       std::to_string(choice.components[picture.components.size()]) + " on, past this run's " +
                       inputs_text + ".";
    } else {
        for (int j = 0; j < inputs && j < DEFAULT_COMPONENT_PLANES; ++j) picture.components.push_back(j);
        if (inputs > DEFAULT_COMPONENT_PLANES)
            caption += " Only the first " + std::to_string(DEFAULT_COMPONENT_PLANES) + " of the " +
                       std::to_string(inputs) +
                       " components are drawn: set MORVANE_REPORT_PLANES to choose others, as 0,5,10-20 "
                       "(component numbers from 0, ranges inclusive, at most " +
                       std::to_string(MAX_CHOSEN_PLANES) + " planes).";
    }
    return "<figure>" + svg_component_planes(net, picture) + "<figcaption>" + caption + "</figcaption></figure>";
}
