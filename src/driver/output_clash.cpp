#include "driver/output_clash.h"

#include <vector>

#include "net/patterns.h"
#include "net/weights.h"
#include "platform/descriptor_name.h"
#include "platform/file_identity.h"

namespace {

struct Named {
    int field;  // 0: the run file
    const char* name;
    FileIdentity id;
};

}  // namespace

void refuse_clashing_outputs(FILE* fpRun, const std::string& runFileName, int record, const RunRecord& rec) {
    // The inputs that exist; one that does not gets its own message when it is read.
    std::vector<Named> inputs;
    if (fpRun) inputs.push_back({0, runFileName.c_str(), identify_descriptor(fileno(fpRun))});
    if (!synthetic_patterns(rec.szPattern)) inputs.push_back({2, rec.szPattern, identify_file(rec.szPattern)});
    if (!is_random_weights(rec.szWeights)) inputs.push_back({3, rec.szWeights, identify_file(rec.szWeights)});

    const Named outputs[] = {{1, rec.szResults, identify_file(rec.szResults)},
                             {4, rec.szWeightsOut, identify_file(rec.szWeightsOut)},
                             {10, rec.fich_dead, identify_file(rec.fich_dead)}};
    for (size_t k = 0; k < 3; ++k) {
        const Named& out = outputs[k];
        for (const Named& in : inputs) {
            if (!in.id.exists || !is_same_file(out.id, in.id)) continue;
            if (in.field == 3 && out.field == 4) continue;  // a map continued in place
            if (in.field == 0) bad_field(runFileName, record, out.field, std::string(out.name) + " is the run file");
            bad_field(runFileName, record, out.field,
                      std::string(out.name) + " is the same file as field " + std::to_string(in.field) + " (" +
                          FIELD_NAMES[in.field - 1] + "), which the run reads");
        }
        for (size_t j = 0; j < k; ++j) {
            // Two outputs written through the descriptors they name add to
            // the file one after the other, and neither replaces it.
            if (named_descriptor(out.name) >= 0 && named_descriptor(outputs[j].name) >= 0) continue;
            if (is_same_file(out.id, outputs[j].id))
                bad_field(runFileName, record, out.field,
                          std::string(out.name) + " is the same file as field " + std::to_string(outputs[j].field) +
                              " (" + FIELD_NAMES[outputs[j].field - 1] + "); each output needs a file of its own");
        }
    }
}
