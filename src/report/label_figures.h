#pragma once
// Classes on the map, for patterns that carry labels: each node's majority
// label and its share of the node's patterns, and per label how many
// patterns it has, how many nodes it holds and how many of its patterns fall
// on a node whose majority label is theirs (the map's purity, as a
// classifier would be scored).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct LabelFigures {
    std::vector<std::string> names;  // each label once, in the order the file first gives it
    std::vector<int> patterns;       // per label
    std::vector<int> nodes_won;      // per label: nodes whose majority label it is
    std::vector<int> agreeing;       // per label: patterns on a node whose majority label is theirs
    std::vector<int> node_label;     // per node: its majority label, -1 for a node with no labelled pattern
    std::vector<int> node_majority;  // per node: its patterns of that label
    std::vector<std::vector<std::pair<int, int>>> node_counts;  // per node: (label, patterns), by label
    int labelled = 0;                                           // patterns with a label
    int agreeing_total = 0;
    bool has_labels() const { return !names.empty(); }
    double purity() const { return labelled > 0 ? double(agreeing_total) / labelled : 0.0; }
};

// From each pattern's label ("" for none) and winner. A node's majority
// label is the one most of its patterns carry; a tie goes to the label the
// file gives first.
LabelFigures measure_labels(const std::vector<std::string>& labels, const std::vector<int16_t>& winners, int nodes);
