// The report's tables for R, pandas and spreadsheets: tab-separated, one
// header line, floats and doubles in their shortest text that reads back as
// the number it was (0.34, not 0.34000000000000002); NA where a figure is
// undefined.
#include "report/report_tables.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Non-finite values as R and pandas both read them back.
const char* non_finite_text(double v) { return std::isnan(v) ? "NaN" : v > 0 ? "Inf" : "-Inf"; }

// to_chars with no format is the shortest round-trip text, and it ignores
// the locale (the Python module may run under any).
template <typename T>
std::string shortest_text(T v) {
    // Must come before to_chars, which would spell these values "inf" and "nan" in its own way.
    if (!std::isfinite(v)) return non_finite_text(double(v));
    char buf[64];
    // to_chars writes no terminating zero, so the text is taken from buf up to r.ptr. The shortest
    // form of a double needs at most 24 characters, so 64 leave ample room.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Tabs and line ends in a name would break the table's shape.
std::string cell(const std::string& s) {
    // Each such character becomes one space and nothing is quoted, so the text does not read back
    // exactly: two names that differ only in a tab and a space come out the same.
    std::string out = s;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

}  // namespace

// Kept apart from double_text because the shortest text depends on the type: 0.1f gives 0.1 here,
// but widened to double first it would give 0.10000000149011612.
std::string float_text(float v) { return shortest_text(v); }

std::string double_text(double v) { return shortest_text(v); }

// The header and the row are written separately, so a new column has to go into both at the same
// position. An empty list gives the header alone.
std::string summary_tsv(const std::vector<RunEntry>& runs) {
    std::string out =
        "run\tweights_out\tfiles\tside\tnodes\tinputs\tpatterns\titerations\titerations_done\tpartial_patterns\t"
        "ended\tqe\tmean_squared_distance\tte\tunhit_nodes\tdead_nodes\teta0_final\teta_last\twall_seconds\n";
    for (const RunEntry& e : runs) {
        const RunFacts& f = e.facts;
        const MapQuality& q = e.quality;
        // With no patterns one string fills two columns, its inner tab keeping the row's width.
        // The topographic error is NA on a 1 x 1 map as well, so the 0 left in the figures is not
        // read as a perfect map.
        out += std::to_string(f.number) + "\t" + cell(f.weights_out) + "\t" + cell(f.files) + "\t" +
               std::to_string(f.side) + "\t" + std::to_string(q.nodes) + "\t" + std::to_string(f.inputs) + "\t" +
               std::to_string(f.patterns) + "\t" + std::to_string(f.iterations) + "\t" +
               std::to_string(f.iterations_done) + "\t" + std::to_string(f.partial_patterns) + "\t" + f.ended + "\t" +
               (q.patterns > 0 ? double_text(q.quantization_error) + "\t" + double_text(q.mean_squared_distance)
                               : std::string("NA\tNA")) +
               "\t" + (q.patterns > 0 && q.topographic_defined ? double_text(q.topographic_error) : "NA") + "\t" +
               std::to_string(q.unhit_nodes) + "\t" + std::to_string(q.dead_nodes) + "\t" + float_text(f.eta0) + "\t" +
               float_text(f.eta) + "\t" + double_text(f.wall_seconds) + "\n";
    }
    return out;
}

// One row per recorded point, in the curve's order. A curve without points leaves only the header.
std::string curve_tsv(const LearningCurve& curve) {
    std::string out = "iteration\tpatterns\tmean_distance\teta0\teta\tradius\n";
    for (const CurvePoint& c : curve.points)
        out += std::to_string(c.iteration) + "\t" + std::to_string(c.presented) + "\t" + double_text(c.mean_distance) +
               "\t" + float_text(c.eta0) + "\t" + float_text(c.eta) + "\t" + std::to_string(c.radius) + "\n";
    return out;
}

// The label and weight columns are optional, and the same two flags decide them in the header and
// in every row, which keeps the widths equal. When names are given, weights needs a row for every
// node with at least names.size() entries.
std::string nodes_tsv(const MapQuality& q, const LabelFigures& labels, const std::vector<std::string>& names,
                      const float* const* weights) {
    const bool labelled = labels.has_labels();
    const bool named = weights && !names.empty();
    std::string out = "node\trow\tcolumn\thits\tumatrix\tdead";
    if (labelled) out += "\tlabel\tlabel_share";
    if (named)
        for (const std::string& name : names) out += "\t" + cell(name);
    out += "\n";
    for (int n = 0; n < q.nodes; ++n) {
        // Nodes are numbered row by row from 0: with side 10, node 37 is row 3, column 7.
        out += std::to_string(n) + "\t" + std::to_string(n / q.side) + "\t" + std::to_string(n % q.side) + "\t" +
               std::to_string(q.hits[n]) + "\t" + double_text(q.umatrix[n]) + "\t" + std::to_string(int(q.dead[n]));
        if (labelled) {
            // A negative label means the node has none, and both columns become NA. The share is
            // taken over every pattern the node wins, labelled or not: a majority of 6 among 8
            // hits gives 0.75.
            const int l = labels.node_label[n];
            out += l < 0
                       ? std::string("\tNA\tNA")
                       : "\t" + cell(labels.names[l]) + "\t" + double_text(double(labels.node_majority[n]) / q.hits[n]);
        }
        if (named)
            for (std::size_t j = 0; j < names.size(); ++j) out += "\t" + float_text(weights[n][j]);
        out += "\n";
    }
    return out;
}

// labels is either empty, which drops the column, or holds an entry for each pattern, since it is
// indexed by p.
std::string patterns_tsv(const MapQuality& q, const std::vector<std::string>& labels) {
    const bool labelled = !labels.empty();
    std::string out = labelled ? "pattern\tlabel\twinner\trow\tcolumn\tdistance\tsecond\tneighbours\n"
                               : "pattern\twinner\trow\tcolumn\tdistance\tsecond\tneighbours\n";
    for (int p = 0; p < q.patterns; ++p) {
        const int w = q.winner[p], s = q.second[p];
        out += std::to_string(p) + "\t";
        if (labelled) out += (labels[p].empty() ? std::string("NA") : cell(labels[p])) + "\t";
        // winner_d2 is squared, so 6.25 is written as 2.5. A second node of -1, from a 1 x 1 map,
        // fills its two columns with NA. Otherwise the last column is 1 for grid neighbours: with
        // side 10, nodes 37 and 48 give 1, but 39 and 40 give 0, being at opposite ends of
        // adjacent rows. The rows with 0 are the topographic faults.
        out +=
            std::to_string(w) + "\t" + std::to_string(w / q.side) + "\t" + std::to_string(w % q.side) + "\t" +
            double_text(std::sqrt(double(q.winner_d2[p]))) + "\t" +
            (s < 0 ? std::string("NA\tNA") : std::to_string(s) + "\t" + (grid_neighbours(w, s, q.side) ? "1" : "0")) +
            "\n";
    }
    return out;
}

// Purity here is each label's own: the share of its patterns on a node of that label, the same
// quotient the page shows. The overall purity is not in this table.
std::string labels_tsv(const LabelFigures& labels) {
    std::string out = "label\tpatterns\tnodes_won\tpurity\n";
    for (std::size_t l = 0; l < labels.names.size(); ++l)
        out += cell(labels.names[l]) + "\t" + std::to_string(labels.patterns[l]) + "\t" +
               std::to_string(labels.nodes_won[l]) + "\t" +
               double_text(double(labels.agreeing[l]) / labels.patterns[l]) + "\n";
    return out;
}
