#pragma once
// The report's tables as text (summary.tsv, run-R/curve.tsv, run-R/nodes.tsv).
// Writing them to files is the caller's.

#include <string>
#include <vector>

#include "report/learning_curve.h"
#include "report/quality.h"
#include "report/run_entry.h"

// summary.tsv, one row per run.
std::string summary_tsv(const std::vector<RunEntry>& runs);
// run-R/curve.tsv and run-R/nodes.tsv.
std::string curve_tsv(const LearningCurve& curve);
std::string nodes_tsv(const MapQuality& quality);
// The shortest decimal text that reads back as v.
std::string float_text(float v);
