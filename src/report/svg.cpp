/*
 * Builds three pictures as strings of SVG: a grid of coloured cells, a learning curve and a map of
 * labels. The picture functions first work out their layout from the size of the data, because
 * open_svg takes the final width and height before any shape is written. They then append shapes
 * to one string and close the svg element at the end. The order of appending is also the painting
 * order, as a later SVG shape covers an earlier one. Hover texts and label names are gathered raw
 * and go through escape_text once, as they are written. No state is kept here between calls.
 */
#include "report/svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "report/svg_parts.h"

// Works in one pass over the input, so the ampersands it writes are not escaped again. A second
// call on the result would do that: "&" becomes "&amp;" and then "&amp;amp;", which a reader would
// see as "&amp;". Other bytes, those of UTF-8 characters included, are copied as they are.
std::string escape_text(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Measures first, then finds the range of the finite values, then draws the cells and the scale.
// Node n lies in row n / side and column n % side, so with a side of 5, node 7 is in row 1, column
// 2. When marked is not empty it needs a flag for each cell drawn, as it is indexed without a
// check.
std::string svg_grid(const GridPicture& g) {
    const int side = g.side;
    // Aims at a map 360 px wide: a side of 10 gives cells of 36 px. A side of 5 would give 72 and
    // is held at 40; a side of 100 would give 3 and is raised to 6, so that map is 600 px wide.
    // The inner max keeps a side of 0 from dividing by zero.
    const int cell = std::clamp(360 / std::max(side, 1), 6, 40);
    // Room on the left for the row numbers and the word "row" beside them,
    // above for the word "column" over the column numbers.
    const int left = 52, top = 60;
    const int size = cell * side;
    // The bar follows the map's height between 170 and 240 px. For a small map it is the taller of
    // the two, so what stands below is placed from body, not from size.
    const int bar_h = std::max(std::min(size, 240), 170);  // room for the scale's name
    const int body = std::max(size, bar_h);
    const bool has_mark = !g.mark_label.empty();
    // Values are written in their cells only when the widest fits (about
    // 6.5 px a digit in the small font).
    std::size_t widest = 0;
    if (g.show_values) {
        for (const double v : g.values) {
            if (!std::isfinite(v)) continue;
            // The length includes a minus sign. From 1e15 on a number has at least 16 digits, and
            // at 6.5 px each that is wider than the largest cell, so 16 stands in without
            // converting a value that may not fit in a long.
            widest = std::max(widest, std::fabs(v) < 1e15 ? std::to_string(std::lround(v)).size() : std::size_t(16));
        }
    }
    // In a cell of 40 px, five characters need 34.5 px and fit, while six need 41 and do not. One
    // value that is too wide turns the numbers off for the whole map.
    const bool has_values = g.show_values && cell >= 16 && 6.5 * double(widest) + 2.0 <= cell;
    // A mark over a cell that shows its value sits in the cell's corner, so
    // the value stays readable; otherwise it crosses the whole cell.
    const int legend = has_mark ? left + 6 * int(g.mark_label.size()) + 110 : 0;
    // The picture is as wide as the widest of three things: the map with its colour bar, the
    // mark's legend line and the title. The text widths are estimates per byte.
    const int width = std::max({left + size + 104, legend, 8 + 9 * int(g.title.size())});
    // Looked up ahead of the counting loop below because the height, which has to be known when
    // the svg element is opened, includes a line for the note on grey cells.
    const bool any_not_finite =
        std::any_of(g.values.begin(), g.values.end(), [](double v) { return !std::isfinite(v); });
    const int height = top + body + (has_mark ? 30 : 14) + (any_not_finite ? 22 : 0);
    std::string out;
    open_svg(out, width, height, g.title);
    // The scale spans the finite values; a cell without one is grey.
    double lo = 0.0, hi = 0.0;
    bool has_finite = false;
    int not_finite = 0;
    for (const double v : g.values) {
        if (!std::isfinite(v)) {
            ++not_finite;
            continue;
        }
        // The first finite value sets both ends. Starting from the initial 0 instead would stretch
        // the scale to 0 for data that lies wholly above or below it.
        lo = has_finite ? std::min(lo, v) : v;
        hi = has_finite ? std::max(hi, v) : v;
        has_finite = true;
    }
    // Falls back to 1 when the finite values are all equal, when there are none, or when the
    // difference overflows to infinity. With equal values f is then 0 / 1 = 0 rather than 0 / 0.
    const double span = hi - lo > 0.0 && std::isfinite(hi - lo) ? hi - lo : 1.0;
    std::string tip;
    // Stops at the shorter of the grid and the values, so a short list leaves the last cells
    // undrawn instead of reading past its end.
    for (int n = 0; n < side * side && n < int(g.values.size()); ++n) {
        const int x = left + (n % side) * cell, y = top + (n / side) * cell;
        const double f = (g.values[n] - lo) / span;
        const bool is_marked = !g.marked.empty() && g.marked[n];
        const bool is_finite = std::isfinite(g.values[n]);
        tip = "node " + std::to_string(n) + ", row " + std::to_string(n / side) + ", column " +
              std::to_string(n % side) + ": " + g.scale_label + " ";
        // The hover text carries the value even where the cell is too small to print it;
        // show_values only decides between a whole number and the general number format.
        if (!is_finite)
            tip += "not finite";
        else if (g.show_values)
            addf(tip, "%.0f", g.values[n]);
        else
            tip += number(g.values[n]);
        if (is_marked) tip += "; " + g.mark_label;
        addf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"><title>%s</title></rect>", x, y, cell,
             cell, is_finite ? colour(f).c_str() : "#999", escape_text(tip).c_str());
        if (has_values && is_finite)
            addf(out, "<text x=\"%d\" y=\"%d\" class=\"c\" fill=\"%s\">%.0f</text>", x + cell / 2, y + cell / 2 + 4,
                 f > 0.6 ? "#000" : "#fff", g.values[n]);
        // The corner mark is a triangle at the top right with sides of a third of the cell. The
        // cross is one path: in a cell of 20 px it runs from (4,4) to (16,16), jumps up 12 px to
        // (16,4) and runs down to (4,16).
        if (is_marked && has_values)
            addf(out, "<path d=\"M%d %dh%dv%dz\" fill=\"#e8465a\"/>", x + cell - cell / 3, y, cell / 3, cell / 3);
        else if (is_marked)
            addf(out, "<path d=\"M%d %dl%d %dm0 -%dl-%d %d\" stroke=\"#e8465a\" stroke-width=\"%d\"/>", x + cell / 5,
                 y + cell / 5, cell * 3 / 5, cell * 3 / 5, cell * 3 / 5, cell * 3 / 5, cell * 3 / 5,
                 cell >= 12 ? 2 : 1);
    }
    addf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#444\"/>", left, top, size,
         size);
    // Row and column numbers at the ends, so the orientation is plain; one
    // number for a map of one node.
    addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"middle\">0</text>", left + cell / 2, top - 4);
    addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"end\">0</text>", left - 4, top + cell / 2 + 4);
    if (side > 1) {
        addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"middle\">%d</text>", left + size - cell / 2,
             top - 4, side - 1);
        addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"end\">%d</text>", left - 4,
             top + size - cell / 2 + 4, side - 1);
    }
    addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"middle\">column</text>", left + size / 2, top - 18);
    addf(out, "<text class=\"s\" transform=\"translate(%d %d) rotate(-90)\" text-anchor=\"middle\">row</text>",
         left - 30, top + size / 2);
    colour_bar(out, left + size + 14, top, bar_h, lo, hi, g.scale_label);
    if (has_mark) {
        const int ly = top + body + 20;
        if (has_values)
            addf(out, "<path d=\"M%d %dh8v8z\" fill=\"#e8465a\"/>", left, ly - 8);
        else
            addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" fill=\"#e8465a\">&#215;</text>", left, ly);
        // The count looks for flags equal to 1, so a set flag should hold exactly 1. The legend
        // stays when nothing is marked, with a remark that tells the reader the mark was looked
        // for.
        addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\">%s%s</text>", left + 12, ly, escape_text(g.mark_label).c_str(),
             std::count(g.marked.begin(), g.marked.end(), 1) == 0 ? " (none here)" : "");
    }
    // Uses the 22 px added to the height for any_not_finite. With a mark legend above it the note
    // moves down 16 px, from 20 to 36.
    if (not_finite > 0)
        addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\">grey: not finite (%d of %d cells)</text>", left,
             top + body + (has_mark ? 36 : 20), not_finite, int(g.values.size()));
    out += "</svg>";
    return out;
}

// Runs over the points twice in effect: once for the ranges of the axes, then once for each line
// drawn through them. The lines join the points in the order given, so the points have to come in
// the order of training. The distance and the two rates share the upper plot with an axis on
// either side; the radius has its own strip below on the same x axis.
std::string svg_learning_curve(const LearningCurve& curve, int patterns, const std::string& title) {
    const int left = 56, right = 64, top = 34, plot_w = 520, plot_h = 220, gap = 8, radius_h = 56;
    const int radius_top = top + plot_h + gap, bottom = radius_top + radius_h;
    const int width = left + plot_w + right, height = bottom + 62;
    std::string out;
    open_svg(out, width, height, title);
    const auto& pts = curve.points;
    addf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#444\"/>", left, top, plot_w,
         plot_h);
    addf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#444\"/>", left, radius_top,
         plot_w, radius_h);
    // Returns here with the empty frames, since everything below reads the first and the last
    // point.
    if (pts.empty()) {
        addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\">no iteration was trained</text>", left + 12, top + plot_h / 2);
        out += "</svg>";
        return out;
    }
    // A curve taken without its start (none recorded) starts at its first point.
    const bool started = curve.start_interval > 0;
    const float eta0_start = started ? curve.start_eta0 : pts[0].eta0;
    const int radius_start = started ? curve.start_radius : pts[0].radius;
    // With no patterns the divisor is 1, so the shares of an iteration below never divide by zero.
    const double per_iteration = patterns > 0 ? double(patterns) : 1.0;

    // Iterations are numbered from 0 in the points, so a last iteration of 9 gives an axis that
    // ends at 10, where that iteration ends.
    const double x_hi = std::max(1, int(pts.back().iteration) + 1);
    // A point whose figure is not finite (distances beyond the float range)
    // is left out of its line, and the axes are taken over the others.
    auto has_distance = [](const CurvePoint& c) { return std::isfinite(c.mean_distance); };
    auto is_finite_rate = [](double e) { return std::isfinite(e); };
    // The starting eta0 takes part in the range because the rate lines begin at it, and it may be
    // higher than the rates at the iteration ends.
    double d_hi = 0.0, e_hi = is_finite_rate(eta0_start) ? double(eta0_start) : 0.0;
    int r_hi = std::max(radius_start, 1);
    for (const CurvePoint& c : pts) {
        if (has_distance(c)) d_hi = std::max(d_hi, c.mean_distance);
        if (is_finite_rate(c.eta0)) e_hi = std::max(e_hi, double(c.eta0));
        if (is_finite_rate(c.eta)) e_hi = std::max(e_hi, double(c.eta));
        r_hi = std::max(r_hi, c.radius);
    }
    const std::vector<double> d_ticks = ticks(0.0, d_hi > 0.0 ? d_hi : 1.0, 5);
    // The axis ends at the last tick or at the largest value, whichever is greater, so neither
    // falls outside the plot. Where no value is above 0 the axis runs to 1, which keeps the
    // divisor in Yd above zero; the rate axis does the same for Ye.
    d_hi = std::max(d_ticks.back(), d_hi > 0.0 ? d_hi : 1.0);
    const std::vector<double> e_ticks = ticks(0.0, e_hi > 0.0 ? e_hi : 1.0, 4);
    e_hi = std::max(e_ticks.back(), e_hi > 0.0 ? e_hi : 1.0);
    // A point sits where its iteration stopped: at its end, or at the share
    // of it presented when Esc cut it short.
    auto at = [&](const CurvePoint& c) { return c.iteration + c.presented / per_iteration; };
    // The interval in force began inside the iteration when fewer than its
    // presentations are in it.
    auto began_inside = [](const CurvePoint& c) { return c.t < c.presented; };
    // The point lies c.t presentations into its interval, so the interval began c.presented - c.t
    // presentations into the iteration. With 1000 patterns, iteration 3, presented 700 and t 200,
    // that is 500 presentations in, at 3.5.
    auto began_at = [&](const CurvePoint& c) {
        return c.iteration + (double(c.presented) - double(c.t)) / per_iteration;
    };
    auto X = [&](double v) { return left + v / x_hi * plot_w; };
    // Within the plot whatever the value (a negative one or the ratio to a
    // subnormal end overflowing): the axes start at 0 and end above the data.
    auto Yd = [&](double d) { return top + plot_h - std::clamp(d / d_hi, 0.0, 1.0) * plot_h; };
    // Takes the learning rates to the same plot height as Yd but by their own maximum, so the
    // heights of a rate and a distance cannot be compared with each other.
    auto Ye = [&](double e) { return top + plot_h - std::clamp(e / e_hi, 0.0, 1.0) * plot_h; };
    // Keeps the line off the strip's frame: radius 0 would lie 6 px above the bottom, and r_hi
    // lies 8 px below the top. r_hi is at least 1, so the division is defined.
    auto Yr = [&](double r) { return radius_top + radius_h - 6 - r / r_hi * (radius_h - 14); };

    for (const double v : ticks(0.0, x_hi, 8, 1.0)) {  // whole iterations
        addf(out, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#444\"/>", X(v), bottom, X(v),
             bottom + 4);
        addf(out, "<text x=\"%.1f\" y=\"%d\" class=\"s\" text-anchor=\"middle\">%s</text>", X(v), bottom + 16,
             number(v).c_str());
    }
    for (const double v : d_ticks) {
        addf(out, "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ddd\"/>", left, Yd(v), left + plot_w,
             Yd(v));
        addf(out, "<text x=\"%d\" y=\"%.1f\" class=\"s\" text-anchor=\"end\" fill=\"#1f4e8c\">%s</text>", left - 6,
             Yd(v) + 4, number(v).c_str());
    }
    for (const double v : e_ticks)
        addf(out, "<text x=\"%d\" y=\"%.1f\" class=\"s\" fill=\"#c0582b\">%s</text>", left + plot_w + 6, Ye(v) + 4,
             number(v).c_str());
    // No step has a radius below 1: label 1 and the widest.
    for (const int v : r_hi > 1 ? std::vector<int>{1, r_hi} : std::vector<int>{1})
        addf(out, "<text x=\"%d\" y=\"%.1f\" class=\"s\" text-anchor=\"end\" fill=\"#2a8a4a\">%d</text>", left - 6,
             Yr(v) + 4, v);
    addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"middle\">iterations done</text>", left + plot_w / 2,
         bottom + 32);
    addf(out,
         "<text class=\"s\" fill=\"#1f4e8c\" transform=\"translate(14 %d) rotate(-90)\" text-anchor=\"middle\">mean "
         "distance to the winner</text>",
         top + plot_h / 2);
    addf(out,
         "<text class=\"s\" fill=\"#c0582b\" transform=\"translate(%d %d) rotate(90)\" text-anchor=\"middle\">learning "
         "rate</text>",
         width - 14, top + plot_h / 2);
    addf(out,
         "<text class=\"s\" fill=\"#2a8a4a\" transform=\"translate(14 %d) rotate(-90)\" "
         "text-anchor=\"middle\">radius</text>",
         radius_top + radius_h / 2);

    // The last interval end of each iteration that holds one (all of them
    // while intervals are longer than an iteration).
    int ends = 0;
    for (const CurvePoint& c : pts) {
        if (!began_inside(c)) continue;
        // Counted so that the legend at the bottom explains the dashed line only when one was
        // drawn.
        ++ends;
        addf(out, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#888\" stroke-dasharray=\"4 3\"/>",
             X(began_at(c)), top, X(began_at(c)), bottom);
    }
    // eta0 of each interval, from the run's start.
    out += "<polyline fill=\"none\" stroke=\"#c0582b\" stroke-width=\"1\" stroke-dasharray=\"6 3\" points=\"";
    if (is_finite_rate(eta0_start)) addf(out, "%.1f,%.1f ", X(0.0), Ye(eta0_start));
    float eta0_before = eta0_start;
    for (const CurvePoint& c : pts) {
        if (!is_finite_rate(c.eta0)) continue;
        // Two points at the same x draw the change of eta0 as an upright step. If it goes from 0.5
        // to 0.4 at 3.5, the line holds 0.5 up to there, drops, and goes on at 0.4 to the
        // iteration's end.
        if (began_inside(c) && is_finite_rate(eta0_before))
            addf(out, "%.1f,%.1f %.1f,%.1f ", X(began_at(c)), Ye(eta0_before), X(began_at(c)), Ye(c.eta0));
        addf(out, "%.1f,%.1f ", X(at(c)), Ye(c.eta0));
        eta0_before = c.eta0;
    }
    // The rate of the steps falls in a straight line through an interval,
    // from eta0 at its first step to eta0 / T1 at its last: drawn through
    // the iteration ends and the interval starts, it is the steps' rate.
    // Where several intervals end in one iteration only the last is known,
    // and the line runs straight to it.
    out += "\"/><polyline fill=\"none\" stroke=\"#c0582b\" stroke-width=\"1.5\" points=\"";
    if (is_finite_rate(eta0_start)) addf(out, "%.1f,%.1f ", X(0.0), Ye(eta0_start));
    int32_t t_before = 0, interval_before = started ? curve.start_interval : 0;
    eta0_before = eta0_start;
    for (const CurvePoint& c : pts) {
        if (!is_finite_rate(c.eta) || !is_finite_rate(c.eta0) || !is_finite_rate(eta0_before)) {
            // The state moves on even though the point is not drawn, so the next one is compared
            // with its real predecessor. If the skipped eta0 was not finite, the next point is
            // left out too, and its own values then restore the state.
            t_before = c.t, interval_before = c.interval, eta0_before = c.eta0;
            continue;
        }
        if (began_inside(c)) {
            // Tests whether the previous interval ended just where this one began. With 800
            // presentations of an interval of 1300 done at the previous point and 500 more in this
            // iteration before the new start, 800 + 500 = 1300 matches, and the falling line gets
            // its end at eta0 / 1300. If the sum differs, another interval lay between and that
            // end is left out. The sum is taken in 64 bits so that it cannot overflow.
            if (interval_before > 0 && int64_t(t_before) + (int64_t(c.presented) - int64_t(c.t)) == interval_before)
                addf(out, "%.1f,%.1f ", X(began_at(c)), Ye(double(eta0_before) / interval_before));
            addf(out, "%.1f,%.1f ", X(began_at(c)), Ye(c.eta0));
        }
        addf(out, "%.1f,%.1f ", X(at(c)), Ye(c.eta));
        t_before = c.t, interval_before = c.interval, eta0_before = c.eta0;
    }
    // The radius changes once, where the first interval ends.
    out += "\"/><polyline fill=\"none\" stroke=\"#2a8a4a\" stroke-width=\"1.5\" points=\"";
    addf(out, "%.1f,%.1f ", X(0.0), Yr(radius_start));
    int radius_before = radius_start;
    double at_before = 0.0;
    for (const CurvePoint& c : pts) {
        if (c.radius != radius_before) {
            // An interval of 2500 presentations over 1000 patterns puts the change at 2.5. The
            // result is held between the previous point and this one, so the line cannot run
            // backwards. Without a recorded start the place is unknown, and the change is drawn at
            // the previous point.
            const double change =
                started ? std::min(std::max(curve.start_interval / per_iteration, at_before), at(c)) : at_before;
            addf(out, "%.1f,%.1f %.1f,%.1f ", X(change), Yr(radius_before), X(change), Yr(c.radius));
        }
        addf(out, "%.1f,%.1f ", X(at(c)), Yr(c.radius));
        radius_before = c.radius, at_before = at(c);
    }
    out += "\"/><polyline fill=\"none\" stroke=\"#1f4e8c\" stroke-width=\"2\" points=\"";
    int unplotted = 0;
    for (const CurvePoint& c : pts) {
        // A point left out does not break the line: its neighbours are joined directly, and the
        // note below tells how many are missing.
        if (has_distance(c))
            addf(out, "%.1f,%.1f ", X(at(c)), Yd(c.mean_distance));
        else
            ++unplotted;
    }
    out += "\"/>";
    // Up to 60 points the dots, 5 px across, stand about 8.7 px or more apart over a full axis of
    // 520 px; with many more they would merge into a thick line.
    if (pts.size() <= 60)
        for (const CurvePoint& c : pts)
            if (has_distance(c))
                addf(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\" fill=\"#1f4e8c\"/>", X(at(c)),
                     Yd(c.mean_distance));
    if (unplotted > 0)
        addf(out,
             "<text x=\"%d\" y=\"%d\" class=\"s\">mean distance not finite in %d of %d iterations, not drawn</text>",
             left + 12, top + 16, unplotted, int(pts.size()));
    const CurvePoint& last = pts.back();
    // Only the last point is examined, so an earlier short iteration would not be named. The white
    // circle is written after the dots and covers the filled one at the same place. Its text ends
    // at the point and runs to the left, away from the plot's right edge.
    if (last.presented < patterns && has_distance(last)) {
        addf(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"#fff\" stroke=\"#1f4e8c\" stroke-width=\"2\"/>",
             X(at(last)), Yd(last.mean_distance));
        addf(out, "<text x=\"%.1f\" y=\"%.1f\" class=\"s\" text-anchor=\"end\">Esc after %d of %d patterns</text>",
             X(at(last)) - 8, Yd(last.mean_distance) - 8, int(last.presented), patterns);
    }

    // The legend is a single row on the bottom edge. Its entries stand at fixed offsets from the
    // left margin, so a longer name means moving the entries after it. The interval entry comes
    // last, so leaving it out opens no gap.
    const int ly = height - 8;
    addf(out,
         "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#1f4e8c\" stroke-width=\"2\"/><text x=\"%d\" y=\"%d\" "
         "class=\"s\">mean distance</text>",
         left, ly - 4, left + 18, ly - 4, left + 22, ly);
    addf(out,
         "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#c0582b\" stroke-width=\"1.5\"/><text x=\"%d\" "
         "y=\"%d\" class=\"s\">rate of the steps</text>",
         left + 104, ly - 4, left + 122, ly - 4, left + 126, ly);
    addf(out,
         "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#c0582b\" stroke-dasharray=\"6 3\"/><text x=\"%d\" "
         "y=\"%d\" class=\"s\">eta0</text>",
         left + 226, ly - 4, left + 244, ly - 4, left + 248, ly);
    addf(out,
         "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#2a8a4a\" stroke-width=\"1.5\"/><text x=\"%d\" "
         "y=\"%d\" class=\"s\">radius</text>",
         left + 280, ly - 4, left + 298, ly - 4, left + 302, ly);
    if (ends > 0)
        addf(out,
             "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#888\" stroke-dasharray=\"4 3\"/><text x=\"%d\" "
             "y=\"%d\" class=\"s\">end of a learning time interval</text>",
             left + 346, ly - 4, left + 364, ly - 4, left + 368, ly);
    out += "</svg>";
    return out;
}

namespace {

// Categorical colours that stay apart from each other and from the grey of
// the labels beyond them.
constexpr const char* LABEL_COLOURS[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
                                         "#e377c2", "#17becf", "#bcbd22", "#393b79", "#ffbb78", "#98df8a"};
// Taken from the array, so the legend, the grey group and label_colour stay in step when a colour
// is added or removed.
constexpr int LABEL_COLOUR_N = sizeof LABEL_COLOURS / sizeof LABEL_COLOURS[0];
constexpr const char* OTHER_LABELS = "#8a8a8a";
// Legend names are cut to this many bytes.
constexpr std::size_t LEGEND_NAME = 24;

// The label must not be negative, since it indexes the array directly; the map skips nodes without
// a label before calling this. With 12 colours, label 11 takes the last one and label 12 the grey.
const char* label_colour(int label) { return label < LABEL_COLOUR_N ? LABEL_COLOURS[label] : OTHER_LABELS; }

}  // namespace

// Draws the cells by majority label first, then the frame and the legend to the right. Only the
// length of node_label bounds the loop over the nodes, so hits, node_counts and node_majority must
// be at least as long; likewise labels.patterns needs an entry for each name.
std::string svg_label_map(const LabelFigures& labels, const std::vector<int>& hits, int side,
                          const std::string& title) {
    const int cell = std::clamp(360 / std::max(side, 1), 6, 40);
    const int left = 34, top = 44;
    const int size = cell * side;
    const int shown = std::min(int(labels.names.size()), LABEL_COLOUR_N);
    const bool others = int(labels.names.size()) > LABEL_COLOUR_N;
    // One row for each coloured label, one for the grey group if there is one, and one for the
    // line about paler cells. The height below takes the larger of map and legend: 12 colours and
    // a grey group make 14 rows, 44 + 224 + 20 = 288 px.
    const int legend_rows = shown + (others ? 1 : 0) + 1;
    const int width = std::max(left + size + 24 + 6 * int(LEGEND_NAME + 12), 8 + 8 * int(title.size()));
    const int height = std::max(top + size + 30, top + 16 * legend_rows + 20);
    std::string out;
    open_svg(out, width, height, title);
    for (int n = 0; n < side * side && n < int(labels.node_label.size()); ++n) {
        const int x = left + (n % side) * cell, y = top + (n / side) * cell;
        const int l = labels.node_label[n];
        std::string tip = "node " + std::to_string(n) + ", row " + std::to_string(n / side) + ", column " +
                          std::to_string(n % side) + ": " + std::to_string(hits[n]) + " hits";
        for (const auto& [label, count] : labels.node_counts[n])
            tip += "; " + labels.names[label] + " " + std::to_string(count);
        // A negative label means no majority label. The cell still gets its hover text with the
        // hits, and the continue keeps it from the division by hits and from the colour lookup
        // below.
        if (l < 0) {
            addf(out,
                 "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#fff\" "
                 "stroke=\"#ddd\"><title>%s</title></rect>",
                 x, y, cell, cell, escape_text(tip).c_str());
            continue;
        }
        // The share is of all the node's hits, unlabelled patterns included, and hits[n] has to be
        // above 0 for a node with a label. With 6 of 8 hits the share is 0.75 and the opacity 0.2
        // + 0.6 = 0.8; the 0.2 keeps a small share visible.
        const double share = double(labels.node_majority[n]) / hits[n];
        addf(out,
             "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" "
             "fill-opacity=\"%.3f\"><title>%s</title></rect>",
             x, y, cell, cell, label_colour(l), 0.2 + 0.8 * share, escape_text(tip).c_str());
    }
    addf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#444\"/>", left, top, size,
         size);
    addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\" text-anchor=\"middle\">column</text>", left + size / 2, top - 4);
    addf(out, "<text class=\"s\" transform=\"translate(%d %d) rotate(-90)\" text-anchor=\"middle\">row</text>",
         left - 8, top + size / 2);
    const int lx = left + size + 16;
    int ly = top;
    for (int l = 0; l < shown; ++l, ly += 16) {
        addf(out, "<rect x=\"%d\" y=\"%d\" width=\"12\" height=\"12\" fill=\"%s\"/>", lx, ly, label_colour(l));
        // The name is cut before it is escaped, so the cut cannot fall inside an entity such as
        // "&amp;".
        addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\">%s (%d)</text>", lx + 18, ly + 10,
             escape_text(labels.names[l].substr(0, LEGEND_NAME)).c_str(), labels.patterns[l]);
    }
    if (others) {
        int rest = 0;
        // Adds up the patterns of the labels that share the grey. With 15 names the row reads "3
        // more labels" and this sum.
        for (std::size_t l = LABEL_COLOUR_N; l < labels.names.size(); ++l) rest += labels.patterns[l];
        addf(out, "<rect x=\"%d\" y=\"%d\" width=\"12\" height=\"12\" fill=\"%s\"/>", lx, ly, OTHER_LABELS);
        addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\">%d more labels (%d)</text>", lx + 18, ly + 10,
             int(labels.names.size()) - LABEL_COLOUR_N, rest);
        ly += 16;
    }
    // ly stands just below the last row drawn, with or without the grey group, so this line needs
    // no case of its own.
    addf(out, "<text x=\"%d\" y=\"%d\" class=\"s\">paler: a smaller share</text>", lx, ly + 10);
    out += "</svg>";
    return out;
}
