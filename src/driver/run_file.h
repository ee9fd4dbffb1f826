#pragma once
// The run file: the number of runs, then one ten-field record per run.
// Items are separated by any white space.

#include <cstdint>
#include <cstdio>
#include <string>

// The longest name a record field may hold; each name buffer has room for it
// and the terminating zero.
constexpr int MAX_NAME_CHARS = 65;

// The ten fields of a record as the messages name them, field 1 first.
inline constexpr const char* FIELD_NAMES[10] = {"results",   "patterns",    "weights",     "weights out",
                                                "nPatterns", "nIterations", "nInputNodes", "nOutputNodes",
                                                "eta0",      "dead file"};

struct RunRecord {
    char szResults[MAX_NAME_CHARS + 1] = {};     // activations, written at the run end
    char szPattern[MAX_NAME_CHARS + 1] = {};     // pattern file or "RAMDOM/" and a density letter
    char szWeights[MAX_NAME_CHARS + 1] = {};     // initial weights file or "RAMDOM"
    char szWeightsOut[MAX_NAME_CHARS + 1] = {};  // trained weights, written at the run end
    int16_t nPatterns = 0;
    int16_t nIterations = 0;
    int16_t nInputNodes = 0;
    int16_t nOutputNodes = 0;  // requested; the run makes the layer square
    float eta0 = 0.0f;
    char fich_dead[MAX_NAME_CHARS + 1] = {};  // dead-node flags, written at the run end
};

// Reads the number of runs. A count that is missing, not an integer or
// outside the 16-bit range stops the program (Fatal) with a message naming
// runFileName.
int16_t read_nruns(FILE* fpRun, const std::string& runFileName);

// Reads run record number `record` (counted from 1, for the messages). A
// record cut short, a field that cannot be read whole as its kind, a name
// longer than MAX_NAME_CHARS or holding a zero byte, an integer outside the
// 16-bit range or an eta0 that is infinite or NaN stops the program with a
// message naming the file, the record and the field; nothing of the run has
// been opened or written by then.
void read_run_record(FILE* fpRun, const std::string& runFileName, int record, RunRecord& rec);

// Stops the program (Fatal, status 1) with "FILE: record R, field F (NAME): WHY".
[[noreturn]] void bad_field(const std::string& file, int record, int field, const std::string& why);
