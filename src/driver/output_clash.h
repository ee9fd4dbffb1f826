#pragma once
// A run whose outputs would destroy its own inputs or each other is refused
// before it touches any file: two outputs (results, weights out, dead file)
// that are the same file, or an output that is the run file, the run's
// pattern file or (for the results and the dead file) its weights file.
// Weights out may be the weights file: that continues a map in place.

#include <cstdio>
#include <string>

#include "driver/run_file.h"

// "The same file" as platform/file_identity.h has it: by what a name holds,
// however it is spelled. A clash stops the program (Fatal, status 1) with a message naming
// the record, both fields and the name.
void refuse_clashing_outputs(FILE* fpRun, const std::string& runFileName, int record, const RunRecord& rec);
