/*
 * Looks after a run's files on both sides of its training. Beforehand, their names join the
 * guarded set and the outputs are tried; afterwards, the three outputs are completed separately
 * and placed together.
 */
#include "driver/run_outputs.h"

#include "net/activations.h"
#include "net/dead_nodes.h"
#include "net/patterns.h"
#include "net/weights.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/output_file.h"

void guard_run_files(GuardedFiles& guarded, const RunRecord& rec) {
    // Synthetic patterns and random weights are requests written in a name field, not files, so
    // there is nothing to guard.
    if (!synthetic_patterns(rec.szPattern)) guard_name(guarded, rec.szPattern);
    if (!is_random_weights(rec.szWeights)) guard_name(guarded, rec.szWeights);
    for (const char* name : record_names(rec)) guard_name(guarded, name);
}

void check_run_outputs(const RunRecord& rec, int16_t run) {
    if (!output_can_be_made(rec.szWeightsOut)) weights_out_refused(rec.szWeightsOut);
    if (!output_can_be_made(rec.fich_dead)) dead_file_refused(rec.fich_dead);
    if (!output_can_be_made(rec.szResults))
        say(std::string("results file ") + rec.szResults + " can't be created: the results of run " +
            std::to_string(run) + " will go to standard error\n");
}

void write_run_files(Network& net, const RunRecord& rec, int threads) {
    // Completed files not yet placed are removed if a later one fails.
    OutputFile weights, results, dead;
    write_weights_file(net, rec.szWeightsOut, weights, threads);
    write_activations_file(net, rec.szResults, results, threads);
    write_dead_file(net, rec.fich_dead, dead);
    // Up to this point no output has taken its final name; a failure in placing them is fatal.
    std::string failure;
    if (!place_outputs({&weights, &results, &dead}, failure)) fatal(failure + "\n");
}

// The array holds pointers into rec's own buffers, so it is valid only while that record exists,
// and it shows any later change to the names.
RunFileNames written_names(const RunRecord& rec) { return {rec.szWeightsOut, rec.szResults, rec.fich_dead}; }

RunFileNames record_names(const RunRecord& rec) { return {rec.szResults, rec.szWeightsOut, rec.fich_dead}; }

std::string name_list(const RunFileNames& names) { return std::string(names[0]) + ", " + names[1] + ", " + names[2]; }
