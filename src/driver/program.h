#pragma once
// The state of one program start, in one place so that a test can build any
// of it: settings, network, random source, the run file and the run record,
// and the screen and keyboard as the driver sees them.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "display/monitor.h"
#include "driver/program_environment.h"
#include "driver/run_file.h"
#include "driver/settings.h"
#include "driver/training.h"
#include "engine/fast_engine.h"
#include "net/network.h"
#include "net/patterns.h"
#include "net/random.h"
#include "platform/file_identity.h"
#include "platform/keyboard.h"

class ReportSession;

struct Program {
    Settings s;
    Network net;
    RandomSource rng;
    std::string programe;     // argument 0, for the message on a run file that cannot be opened
    std::string runFileName;  // as given, for the messages on a malformed run file
    FILE* fpRun = nullptr;    // open from the command line to the program end
    int16_t nRuns = 0;
    RunRecord rec;             // the current run; rec.nPatterns is the row count allocated
    PatternText pattern_text;  // the current run's header names and labels
    bool aborted = false;      // Ctrl-Q ended training
    Monitor* monitor = nullptr;
    KeySource* keys = nullptr;
    std::optional<uint16_t> seed;     // of random weights (MORVANE_SEED); none: the clock
    FastEngine fast;                  // the passes this machine runs fastest (MORVANE_KERNEL, MORVANE_THREADS)
    ReportSession* report = nullptr;  // MORVANE_REPORT, when it names a folder
    GuardedFiles guarded;  // the run file and the files of the runs read so far: no report or picture over them

    explicit Program(const TrainingEnvironment& env) : seed(env.seed), fast(env.kernel, env.threads) {}
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() {
        if (fpRun) std::fclose(fpRun);
    }
};
