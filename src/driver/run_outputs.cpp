#include "driver/run_outputs.h"

#include "net/activations.h"
#include "net/dead_nodes.h"
#include "net/weights.h"

void write_run_files(Network& net, const RunRecord& rec) {
    writeweights(net, rec.szWeightsOut);
    writeactivations(net, rec.szResults);
    writedead(net, rec.fich_dead);
}

RunFileNames written_names(const RunRecord& rec) { return {rec.szWeightsOut, rec.szResults, rec.fich_dead}; }

RunFileNames record_names(const RunRecord& rec) { return {rec.szResults, rec.szWeightsOut, rec.fich_dead}; }

std::string name_list(const RunFileNames& names) { return std::string(names[0]) + ", " + names[1] + ", " + names[2]; }
