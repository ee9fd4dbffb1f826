#pragma once
// A run's three output files: written in one order, listed by the messages
// in the order the run record names them.

#include <array>
#include <string>

#include "driver/run_file.h"
#include "net/network.h"

using RunFileNames = std::array<const char*, 3>;

// Writes the trained weights, the activations and the dead-node flags, in
// that order; each file is complete or as it was, and a failure ends the
// program.
void write_run_files(Network& net, const RunRecord& rec);

// The names in the order write_run_files writes them: weights out, results,
// dead file (the report's list).
RunFileNames written_names(const RunRecord& rec);
// The names in the order of the record: results, weights out, dead file
// (the line a run's end leaves, the notice of a window closed before).
RunFileNames record_names(const RunRecord& rec);
// The names joined by ", ".
std::string name_list(const RunFileNames& names);
