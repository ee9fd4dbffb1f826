// The report page: one table of the runs, then each run's figures, settings
// and pictures. Everything is inline (styles, SVG pictures), so the page
// opens from the file system and needs nothing from outside.
#include "report/report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "report/projection.h"
#include "report/svg.h"
#include "report/svg_component_planes.h"
#include "report/svg_input_space.h"
#include "report/svg_prototypes.h"

namespace {

// The format must take exactly one double. snprintf cuts the text at 63 characters, so a longer
// result loses its tail rather than overrunning buf. For 0.1234567, "%.6g" gives 0.123457.
std::string fmt(const char* format, double v) {
    if (!std::isfinite(v)) return "not finite";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// QE and TE of a run that read no pattern would show as 0, a perfect map.
constexpr const char* NO_PATTERNS = "no patterns";

std::string qe_text(const MapQuality& q, double v) { return q.patterns > 0 ? fmt("%.6g", v) : NO_PATTERNS; }

// The pattern count is tested first, so a 1 x 1 map that read nothing says "no patterns" rather
// than "undefined". With 3 faults among 200 patterns the text is "0.015 (3 of 200)". The result is
// HTML already, as the entity shows: escaping it again would print the entity's code.
std::string te_text(const MapQuality& q) {
    if (q.patterns == 0) return NO_PATTERNS;
    if (!q.topographic_defined) return "undefined (a 1 &#215; 1 map has no second node)";
    return fmt("%.6g", q.topographic_error) + " (" + std::to_string(q.topographic_faults) + " of " +
           std::to_string(q.patterns) + ")";
}

// Returns HTML, with f.ended escaped here, so callers add it as it is. The tail appears only when
// an iteration was cut short: with 7 iterations done and 30 of 200 patterns read, it is " in
// iteration 7, after 30 of 200 patterns".
std::string ended_text(const RunFacts& f) {
    std::string s = escape_text(f.ended);
    if (f.partial_patterns > 0)
        s += " in iteration " + std::to_string(f.iterations_done) + ", after " + std::to_string(f.partial_patterns) +
             " of " + std::to_string(f.patterns) + " patterns";
    return s;
}

// Plain text, not HTML: weights_out goes in as it stands. The section heading and the note for a
// map that is not drawn both escape it themselves, and new HTML text made from it must do the
// same.
std::string run_name(const RunFacts& f) { return "run " + std::to_string(f.number) + " (" + f.weights_out + ")"; }

// Appends rows only, so the caller opens the table and closes it. Names and values are both
// escaped here, so they must arrive as plain text.
void field_rows(std::string& out, const std::vector<Field>& fields) {
    for (const Field& f : fields)
        out += "<tr><th>" + escape_text(f.name) + "</th><td>" + escape_text(f.value) + "</td></tr>";
}

// index_html puts this once in the page head, while the class names are spelled out in the
// sections, so a rename has to be made in both places. A figure laid out as a table lets its
// caption wrap at the picture's width instead of stretching it. The figure.wide rules undo that:
// as a block held to the page's width, its inner div can scroll sideways.
const char* STYLE =
    "body{font-family:sans-serif;margin:24px;color:#222;max-width:1280px}"
    "table{border-collapse:collapse;margin:8px 0 16px}"
    "td,th{border:1px solid #ccc;padding:3px 8px;text-align:left;font-size:14px}"
    "th{background:#f2f4f7;font-weight:600}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}"
    ".pics{display:flex;flex-wrap:wrap;gap:16px;align-items:flex-start}"
    ".facts{display:flex;flex-wrap:wrap;gap:24px;align-items:flex-start}"
    "figure{margin:0;display:table}"
    "figcaption{display:table-caption;caption-side:bottom;font-size:13px;color:#555;padding:0 8px}"
    "svg text.t{font:600 14px sans-serif}svg text.s{font:11px sans-serif}"
    "svg text.c{font:11px sans-serif;text-anchor:middle}"
    "section{border-top:2px solid #ddd;margin-top:24px;padding-top:8px}"
    "p.note{color:#555;font-size:14px}"
    "figure.wide{display:block;max-width:100%}figure.wide>div{overflow-x:auto}"
    "figure.wide figcaption{display:block;max-width:900px}"
    "p.stop{border-left:4px solid #c0392b;background:#fbeeee;padding:6px 10px;font-size:14px}";

// The map in the patterns' principal plane, for more than two inputs, or
// why there is none.
std::string input_projection_figure(const Network& net, const std::string& name) {
    // The plane is computed afresh from the patterns on each call, with the method left to
    // principal_plane. has_plane must be tested before share() is used: share() divides by
    // total_variance, which is zero when the patterns do not vary.
    const PrincipalPlane plane = principal_plane(net.out0, net.nPatterns, net.nInputNodes);
    if (!plane.has_plane)
        return "<figure><p class=\"note\">Map in input space, " + escape_text(name) + ": not drawn, " + plane.why_not +
               ".</p></figure>";
    // share() is a fraction of the variance over every component, not just these two. Variances 6
    // and 3 out of a total of 10 read "60.0 % and 30.0 %", and the missing 10 % is spread the
    // picture cannot show.
    std::string caption =
        "Each node at its weights, joined to its right and lower grid neighbours, over the patterns: all projected "
        "on the patterns' first two principal components, from their mean (PC 1 and PC 2 hold " +
        fmt("%.1f", 100.0 * plane.share(0)) + " % and " + fmt("%.1f", 100.0 * plane.share(1)) +
        " % of their variance). Each component's largest entry is positive.";
    // Falling short of convergence does not stop the drawing: the axes reached so far are used,
    // and the caption tells the reader so.
    if (!plane.converged)
        caption += " The iteration that finds the components stopped after " + std::to_string(plane.passes) +
                   " passes over the patterns, short of converging.";
    return "<figure>" + svg_input_projection(net, plane, "Map in input space (principal components), " + name) +
           "<figcaption>" + caption + "</figcaption></figure>";
}

}  // namespace

// The section ids have the same spelling but are built separately in make_run_entry, so changing
// this folder name does not move the page's anchors.
std::string run_folder(int number) { return "run-" + std::to_string(number); }

// Draws everything that needs the network now and keeps it as finished HTML in the entry's
// section. index_html later works from the entries alone, so the network may go on to another run
// once this returns. net must still hold this run's final weights and patterns when it is called.
RunEntry make_run_entry(RunFacts facts, MapQuality quality, LearningCurve curve, const Network& net,
                        const PlaneChoice& planes) {
    // The three arguments are moved from here, so everything below reads them through e, by way of
    // f, q and e.curve. Using facts, quality or curve after this line would find them emptied or
    // unspecified.
    RunEntry e{std::move(facts), std::move(quality), std::move(curve), {}, {}};
    const RunFacts& f = e.facts;
    const MapQuality& q = e.quality;
    // Labels are matched to patterns through q.winner, so both must follow the same pattern order.
    // Without labels the figures keep their initial state, and the blocks below ask has_labels()
    // whether to show them.
    if (!f.labels.empty()) e.labels = measure_labels(f.labels, q.winner, q.nodes);
    const LabelFigures& lf = e.labels;
    const std::string name = run_name(f);
    std::string& out = e.section;
    // This id is the target of the "#run-N" link in index_html's table, so the two must be spelled
    // alike.
    out += "<section id=\"run-" + std::to_string(f.number) + "\"><h2>" + escape_text(name) + "</h2>";
    out += "<div class=\"facts\"><div><table><tr><th colspan=\"2\">Figures with the final weights</th></tr>";
    out += "<tr><th>quantization error (mean distance to the winner)</th><td class=\"n\">" +
           qe_text(q, q.quantization_error) + "</td></tr>";
    out += "<tr><th>mean squared distance</th><td class=\"n\">" + qe_text(q, q.mean_squared_distance) + "</td></tr>";
    out += "<tr><th>topographic error</th><td class=\"n\">" + te_text(q) + "</td></tr>";
    out += "<tr><th>nodes that win no pattern</th><td class=\"n\">" + std::to_string(q.unhit_nodes) + " of " +
           std::to_string(q.nodes) + "</td></tr>";
    out += "<tr><th>dead nodes (never updated)</th><td class=\"n\">" + std::to_string(q.dead_nodes) + "</td></tr>";
    out += "<tr><th>ended</th><td>" + ended_text(f) + "</td></tr>";
    out += "<tr><th>iterations done</th><td class=\"n\">" + std::to_string(f.iterations_done) + " of " +
           std::to_string(f.iterations) + "</td></tr>";
    out += "<tr><th>final eta0 / last step's eta</th><td class=\"n\">" + fmt("%.6g", f.eta0) + " / " +
           fmt("%.6g", f.eta) + "</td></tr>";
    // Taken before this section is drawn: the page cannot hold the time it takes to write itself.
    out +=
        "<tr><th>wall time (training, files and figures; not the page)</th><td "
        "class=\"n\">" +
        fmt("%.3f", f.wall_seconds) + " s</td></tr></table>";
    if (lf.has_labels()) {
        out += "<table><tr><th>label</th><th>patterns</th><th>nodes won</th><th>on a node of their label</th></tr>";
        // The cast keeps the fraction: 30 agreeing out of 40 patterns gives 0.75, where integers
        // would give 0. A label without patterns would be 0 / 0, which fmt shows as "not finite".
        for (std::size_t l = 0; l < lf.names.size(); ++l)
            out += "<tr><td>" + escape_text(lf.names[l]) + "</td><td class=\"n\">" + std::to_string(lf.patterns[l]) +
                   "</td><td class=\"n\">" + std::to_string(lf.nodes_won[l]) + "</td><td class=\"n\">" +
                   fmt("%.4g", double(lf.agreeing[l]) / lf.patterns[l]) + "</td></tr>";
        // The empty cell stands under "nodes won" and keeps the overall purity in the column of
        // the labels' own shares.
        out += "<tr><th>all labelled</th><td class=\"n\">" + std::to_string(lf.labelled) +
               "</td><td></td><td class=\"n\">" + fmt("%.4g", lf.purity()) + " (purity)</td></tr></table>";
    }
    // Closes the left column of the facts block, which holds the figures and labels, and opens the
    // right one for the record and settings.
    out += "</div><div><table><tr><th colspan=\"2\">Run record</th></tr>";
    field_rows(out, f.record);
    out += "</table><table><tr><th colspan=\"2\">Settings at the run's start</th></tr>";
    field_rows(out, f.settings);
    out += "</table></div>";
    out += "</div>";

    // Every picture below is a figure inside this wrapping row. The row is closed just before the
    // note with the table links.
    out += "<div class=\"pics\">";
    if (lf.has_labels())
        out += "<figure>" + svg_label_map(lf, q.hits, q.side, "Labels on the map, " + name) +
               "<figcaption>Each node in the colour of the label most of its patterns carry, paler as their share "
               "falls; blank nodes win no labelled pattern. Hover over a node for its counts.</figcaption></figure>";
    // Each value is already a mean over the neighbours a node has: 3 at a corner, 5 along an edge
    // and 8 inside, on a map of side 3 or more. Border nodes therefore compare fairly with inner
    // ones. On a 1 x 1 map the single value stays 0.
    GridPicture u;
    u.title = "U-matrix, " + name;
    u.scale_label = "mean distance to neighbours";
    u.side = q.side;
    u.values = q.umatrix;
    out += "<figure>" + svg_grid(u) +
           "<figcaption>Each node's mean distance in input space to its grid neighbours (the 8 around, fewer at "
           "the edges): light cells are borders between clusters.</figcaption></figure>";
    GridPicture h;
    h.title = "Hits, " + name;
    h.scale_label = "patterns won";
    h.side = q.side;
    // The hits are integers, so they are converted one by one into the picture's values, where the
    // U-matrix could be assigned whole.
    h.values.assign(q.hits.begin(), q.hits.end());
    h.show_values = true;
    // The mark comes from the run's dead flags, not from the counts. A node can show 0 hits with
    // the final weights and yet carry no mark, because it was updated during training.
    h.marked = q.dead;
    h.mark_label = "dead node (never updated in the run)";
    out += "<figure>" + svg_grid(h) +
           "<figcaption>How many patterns each node wins with the final weights.</figcaption></figure>";
    const std::string prototypes = svg_prototypes(net, q.hits, "Prototypes, " + name);
    const PrototypeLayout prototypes_layout = prototype_layout(net.nInputNodes, net.Side);
    // An empty string means there is no picture of the prototypes, and the whole figure is left
    // out, caption included. The inner div is what scrolls when the layout is wider than the page.
    if (!prototypes.empty())
        out += std::string(is_wider_than_page(prototypes_layout) ? "<figure class=\"wide\">" : "<figure>") + "<div>" +
               prototypes + "</div><figcaption>" + prototype_caption(prototypes_layout) + "</figcaption></figure>";
    // At most one map in input space is drawn. input_space takes precedence and plots components 0
    // and 1 directly. Otherwise a run with more than 2 inputs gets the principal plane, and one
    // with fewer gets no map.
    if (f.input_space)
        out += "<figure>" + svg_input_space(net, "Map in input space, " + name) +
               "<figcaption>Each node at its weights (components 0 and 1), joined to its right and lower grid "
               "neighbours, over the patterns.</figcaption></figure>";
    else if (f.inputs > 2)
        out += input_projection_figure(net, name);
    out += "<figure>" + svg_learning_curve(e.curve, f.patterns, "Learning curve, " + name) +
           "<figcaption>At the end of each iteration: the mean distance of the patterns to their winners as they "
           "were presented, and the learning rate and neighbourhood radius the steps used; eta0 of each learning "
           "time interval from the run's start. Within an interval the rate falls in a straight line from eta0 "
           "to eta0 / T1.</figcaption></figure>";
    // The last argument carries the run's number, so it differs between runs whose sections share
    // one page.
    out += component_planes_figure(net, planes, "Component planes, " + name, f.component_names,
                                   "planes-" + std::to_string(f.number));
    // The links are relative to the page, for example "run-3/curve.tsv", so they hold as long as
    // the page and the run folders are moved together.
    const std::string folder = run_folder(f.number);
    out += "</div><p class=\"note\">Tables: <a href=\"" + folder + "/curve.tsv\">curve.tsv</a>, <a href=\"" + folder +
           "/nodes.tsv\">nodes.tsv</a>, <a href=\"" + folder + "/patterns.tsv\">patterns.tsv</a>";
    // Linked only for a labelled run, by the same test that shows the label table above.
    if (lf.has_labels()) out += ", <a href=\"" + folder + "/labels.tsv\">labels.tsv</a>";
    out += "</p></section>";
    return e;
}

// Joins the heading, the notes, one table row per run and the finished sections, in the order of
// runs. Nothing is drawn or measured here, so building the page again after each run is only text
// work. Runs may be empty: the table then has just its header.
std::string index_html(const std::string& run_file, const std::vector<RunEntry>& runs, const ProgramStop& stop) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>morvane report: " +
                      escape_text(run_file) + "</title><style>" + STYLE + "</style></head><body>";
    out += "<h1>morvane report: " + escape_text(run_file) + "</h1>";
    // Only a count of exactly 1 takes the singular, so an empty list reads "0 runs reported".
    out += "<p class=\"note\">" + std::to_string(runs.size()) + (runs.size() == 1 ? " run" : " runs") +
           " reported. QE: mean distance of a pattern to its winner; TE: share of patterns whose nearest and "
           "second-nearest nodes are not grid neighbours (the 8 around). Every figure and picture is computed on "
           "the patterns and weights as the map trains on them: scaled to unit length when read from a file "
           "(RAMDOM/ patterns as drawn), so distances are not in the units of the file. "
           "<a href=\"summary.tsv\">summary.tsv</a></p>";
    if (stop.stopped_at > 0)
        out += "<p class=\"stop\">The program stopped at record " + std::to_string(stop.stopped_at) +
               " of the run file, with the message: <q>" + escape_text(stop.message) +
               "</q>. That record and the ones after it are not reported.</p>";
    out +=
        "<table><tr><th>run</th><th>files</th><th>side</th><th>inputs</th><th>patterns</th><th>iterations</th>"
        "<th>ended</th><th>QE</th><th>TE</th><th>dead nodes</th></tr>";
    // The row is the short form of a run's figures: TE without its counts, and the ending without
    // the place where an iteration was cut. Both are given in full in the section the run number
    // links to.
    for (const RunEntry& e : runs) {
        const RunFacts& f = e.facts;
        const MapQuality& q = e.quality;
        out += "<tr><td><a href=\"#run-" + std::to_string(f.number) + "\">" + std::to_string(f.number) +
               "</a></td><td>" + escape_text(f.files) + "</td><td class=\"n\">" + std::to_string(f.side) +
               "</td><td class=\"n\">" + std::to_string(f.inputs) + "</td><td class=\"n\">" +
               std::to_string(f.patterns) + "</td><td class=\"n\">" + std::to_string(f.iterations_done) + " of " +
               std::to_string(f.iterations) + "</td><td>" + escape_text(f.ended) + "</td><td class=\"n\">" +
               qe_text(q, q.quantization_error) + "</td><td class=\"n\">" +
               (q.patterns == 0         ? std::string(NO_PATTERNS)
                : q.topographic_defined ? fmt("%.6g", q.topographic_error)
                                        : std::string("undefined")) +
               "</td><td class=\"n\">" + std::to_string(q.dead_nodes) + "</td></tr>";
    }
    out += "</table>";
    // The sections are HTML already, escaped when they were made, and are added unchanged.
    for (const RunEntry& e : runs) out += e.section;
    out += "</body></html>\n";
    return out;
}
