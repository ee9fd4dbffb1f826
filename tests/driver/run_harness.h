#pragma once
// Runs a run file in-process: the run sequence with a recording monitor and
// keys chosen by the test, in a scratch directory.

#include <cstdio>
#include <string>

#include "driver/runs.h"
#include "driver_support.h"
#include "platform/fatal.h"

namespace driver_test {

struct RunResult {
    int status = -1;
    std::string message;  // the fatal error's message, if one ended the program
    std::string notices;  // what went to standard error meanwhile
};

// One record: base.results, the pattern source, the initial weights,
// base.weights, the four counts, eta0 as written, base.dead.
inline std::string record(const std::string& base, const std::string& patterns, const std::string& weights,
                          int nPatterns, int nIterations, int nInputNodes, int nOutputNodes,
                          const std::string& eta0 = "0.3") {
    return base + ".results " + patterns + " " + weights + " " + base + ".weights " + std::to_string(nPatterns) + " " +
           std::to_string(nIterations) + " " + std::to_string(nInputNodes) + " " + std::to_string(nOutputNodes) + " " +
           eta0 + " " + base + ".dead\n";
}

struct Harness {
    Program prog{read_training_environment()};
    RecordingMonitor monitor;
    ScriptedKeys noKeys;

    explicit Harness(KeySource* keys = nullptr) {
        prog.programe = "morvane";
        prog.monitor = &monitor;
        prog.keys = keys ? keys : &noKeys;
    }

    RunResult run(const std::string& runFileText) {
        write_file("runs.txt", runFileText);
        prog.runFileName = "runs.txt";
        prog.fpRun = std::fopen("runs.txt", "r");
        RunResult r;
        StderrCapture err;
        try {
            r.status = run_sequence(prog);
        } catch (const Fatal& f) {
            r.status = f.status;
            r.message = f.message;
        }
        r.notices = err.text();
        return r;
    }

    // The run's blocks are given back whichever way it ended.
    bool released() const {
        const Network& n = prog.net;
        return !n.out0 && !n.out2 && !n.Weights && !n.Euclidea && !n.Ganadoras && !n.Dead;
    }
};

}  // namespace driver_test
