#pragma once
// The report's tables as text (summary.tsv, run-R/curve.tsv, run-R/nodes.tsv,
// run-R/patterns.tsv and, for labelled patterns, run-R/labels.tsv).
// Writing them to files is the caller's.

#include <string>
#include <vector>

#include "report/label_figures.h"
#include "report/learning_curve.h"
#include "report/quality.h"
#include "report/run_entry.h"

// summary.tsv, one row per run.
std::string summary_tsv(const std::vector<RunEntry>& runs);
// run-R/curve.tsv and run-R/nodes.tsv.
std::string curve_tsv(const LearningCurve& curve);
// nodes.tsv; with labels, each node's majority label and its share of the
// node's patterns; with the header's names, each node's weights under them.
std::string nodes_tsv(const MapQuality& quality, const LabelFigures& labels = {},
                      const std::vector<std::string>& names = {}, const float* const* weights = nullptr);
// patterns.tsv: per pattern its label (when the file has labels), winner,
// the winner's row and column, the distance to it, the second-nearest node
// and whether the two are grid neighbours.
std::string patterns_tsv(const MapQuality& quality, const std::vector<std::string>& labels);
// labels.tsv: per label its patterns, the nodes whose majority label it is,
// and the share of its patterns on such a node.
std::string labels_tsv(const LabelFigures& labels);
// The shortest decimal text that reads back as v, whatever the locale.
std::string float_text(float v);
std::string double_text(double v);
