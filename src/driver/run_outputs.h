#pragma once
// A run's three output files: written in one order, listed by the messages
// in the order the run record names them.

#include <array>
#include <string>

#include "driver/run_file.h"
#include "net/network.h"
#include "platform/file_identity.h"

using RunFileNames = std::array<const char*, 3>;

// Adds the run's inputs and outputs to the files no report or picture may replace.
void guard_run_files(GuardedFiles& guarded, const RunRecord& rec);

// Before a run trains: a weights-out or dead file that cannot be made ends
// the program with its message now rather than after training; a results
// file that cannot be made gets a notice that its values will go to
// standard error, as they will.
void check_run_outputs(const RunRecord& rec, int16_t run);

// Writes the trained weights, the activations and the dead-node flags, in
// that order, each to its temporary, and puts them in place only once all
// three are complete: a failure in any of them ends the program with all
// three as they were. The files are formatted on up to `threads` threads.
void write_run_files(Network& net, const RunRecord& rec, int threads);

// The names in the order write_run_files writes them: weights out, results,
// dead file (the report's list).
RunFileNames written_names(const RunRecord& rec);
// The names in the order of the record: results, weights out, dead file
// (the line a run's end leaves, the notice of a window closed before).
RunFileNames record_names(const RunRecord& rec);
// The names joined by ", ".
std::string name_list(const RunFileNames& names);
