/*
 * Counts how often each label occurs among the patterns of each node, and from that the majority
 * labels and the totals per label. Labels are numbered and paired with their winners, runs of
 * equal sorted pairs become counts, and a last pass over the nodes sums the agreement once the
 * majorities are settled.
 */
#include "report/label_figures.h"

#include <algorithm>
#include <map>

LabelFigures measure_labels(const std::vector<std::string>& labels, const std::vector<int16_t>& winners, int nodes) {
    LabelFigures f;
    f.node_label.assign(std::size_t(nodes), -1);
    f.node_majority.assign(std::size_t(nodes), 0);
    f.node_counts.assign(std::size_t(nodes), {});
    std::map<std::string, int> index;
    // (node, label) of every labelled pattern, sorted so that each node's
    // labels come together in label order.
    std::vector<std::pair<int, int>> pairs;
    const std::size_t count = std::min(labels.size(), winners.size());
    for (std::size_t p = 0; p < count; ++p) {
        if (labels[p].empty()) continue;
        // A repeated label keeps its first number: "b", "a", "b" give 0, 1, 0.
        auto [it, added] = index.emplace(labels[p], int(f.names.size()));
        if (added) f.names.push_back(labels[p]);
        pairs.emplace_back(winners[p], it->second);
    }
    // With no labels even the per-node vectors come back empty, so check has_labels before
    // indexing them.
    if (f.names.empty()) return {};
    std::sort(pairs.begin(), pairs.end());
    const std::size_t nlabels = f.names.size();
    f.patterns.assign(nlabels, 0);
    f.nodes_won.assign(nlabels, 0);
    f.agreeing.assign(nlabels, 0);
    // Pairs (2,0), (2,0), (2,1) make two runs, of 2 and 1.
    for (std::size_t i = 0; i < pairs.size();) {
        std::size_t j = i;
        while (j < pairs.size() && pairs[j] == pairs[i]) ++j;
        const int node = pairs[i].first, label = pairs[i].second, n = int(j - i);
        // The winner is the index here, so it must lie in 0 .. nodes-1.
        f.node_counts[node].emplace_back(label, n);
        f.patterns[label] += n;
        f.labelled += n;
        // Labels come in order, so only a larger count takes over.
        if (n > f.node_majority[node]) {
            f.node_majority[node] = n;
            f.node_label[node] = label;
        }
        i = j;
    }
    for (int n = 0; n < nodes; ++n) {
        const int label = f.node_label[n];
        if (label < 0) continue;
        ++f.nodes_won[label];
        f.agreeing[label] += f.node_majority[n];
        f.agreeing_total += f.node_majority[n];
    }
    return f;
}
