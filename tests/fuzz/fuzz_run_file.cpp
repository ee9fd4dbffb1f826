// The run file reader on any bytes: the number of runs, then as many run
// records as it announces (at most 200), until one is refused.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "driver/run_file.h"
#include "fuzz_support.h"
#include "platform/fatal.h"

namespace {

bool name_fits(const char (&name)[MAX_NAME_CHARS + 1]) {
    const size_t n = strnlen(name, sizeof name);
    return n >= 1 && n <= size_t(MAX_NAME_CHARS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* fp = std::fopen(fuzz::as_file(data, size), "r");
    if (!fp) return 0;
    const std::string runFileName = "runs.txt";
    try {
        const int16_t nRuns = read_nruns(fp, runFileName);
        RunRecord rec;
        for (int r = 0; r < nRuns && r < 200; ++r) {
            read_run_record(fp, runFileName, r + 1, rec);
            fuzz::check(name_fits(rec.szResults) && name_fits(rec.szPattern) && name_fits(rec.szWeights) &&
                        name_fits(rec.szWeightsOut) && name_fits(rec.fich_dead));
            // A learning rate the schedule can work with.
            fuzz::check(std::isfinite(rec.eta0));
            // Names are words: no white space inside.
            for (const char* n : {rec.szResults, rec.szPattern, rec.szWeights, rec.szWeightsOut, rec.fich_dead})
                fuzz::check(std::strpbrk(n, " \t\n\v\f\r") == nullptr);
        }
    } catch (const Fatal& f) {
        fuzz::check(f.status == 1 && f.message.rfind(runFileName + ": ", 0) == 0 && f.message.back() == '\n');
    }
    std::fclose(fp);
    return 0;
}
