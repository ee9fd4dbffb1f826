#include "driver/runs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/output_clash.h"
#include "driver/report_session.h"
#include "driver/run_ending.h"
#include "driver/run_outputs.h"
#include "driver/run_setup.h"
#include "net/patterns.h"
#include "net/weights.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/file_identity.h"

namespace {

// Gives the run's blocks back however the run leaves its scope: after a
// Ctrl-Q, or when a fatal error unwinds through it. A normal run end has
// released them already, in order.
struct RunStorage {
    Network& net;
    int16_t rows;
    ~RunStorage() { release_network(net, rows); }
};

// What a run loses should the key source end the program, for as long as it would.
struct StakeNote {
    KeySource& keys;
    StakeNote(KeySource& k, const std::string& what) : keys(k) { keys.set_at_stake(what); }
    ~StakeNote() { keys.set_at_stake(""); }
};

// Weights that overflowed to inf and then NaN would fill every output with
// "nan" and poison the next run that reads them: the run's files stay as
// they were instead.
void refuse_diverged(const Network& net, const std::string& runFileName, int record) {
    for (int16_t i = 0; i < net.nOutputNodes; ++i)
        for (int16_t j = 0; j < net.nInputNodes; ++j)
            if (!std::isfinite(net.Weights[i][j]))
                fatal(runFileName + ": record " + std::to_string(record) +
                      ": training diverged (the weights are no longer finite numbers); a smaller eta0 is needed\n");
}

}  // namespace

Outcome carry_out_run(Program& prog, int16_t r) {
    Network& net = prog.net;
    Settings& s = prog.s;
    RunRecord& rec = prog.rec;
    Monitor& monitor = *prog.monitor;

    monitor.begin_run(r, prog.nRuns);
    read_run_record(prog.fpRun, prog.runFileName, r + 1, rec);
    refuse_clashing_outputs(prog.fpRun, prog.runFileName, r + 1, rec);
    guard_run_files(prog.guarded, rec);
    if (set_up_run(net, s, rec)) say(square_notice(net.Side));

    // Until its files are written, a window that closes ends the program
    // without them.
    StakeNote stake{*prog.keys, "the files of run " + std::to_string(r + 1) + " (" + name_list(record_names(rec)) +
                                    ") were not written"};
    RunStorage storage{net, rec.nPatterns};
    allocate_network(net);

    // Weights first: random weights reseed the source that synthetic
    // patterns then draw from.
    readweights(net, prog.rng, rec.szWeights, prog.seed);
    readpatterns(net, prog.rng, rec.szPattern, prog.pattern_text);
    prepare_training(net, s);
    check_run_outputs(rec, r + 1);

    if (prog.report) prog.report->run_starts(prog);
    const Outcome outcome = train(net, s, monitor, *prog.keys, prog.fast, prog.report);
    if (outcome == Outcome::CtrlQ) return outcome;

    monitor.dibiteraciones(net.nIterations, net.q, s.eta0);
    monitor.DisplayNet(net);
    monitor.ResetScreen();
    refuse_diverged(net, prog.runFileName, r + 1);
    write_run_files(net, rec, prog.fast.threads());
    // The files are out: the report may present the patterns again.
    if (prog.report) prog.report->run_ended(prog, r, outcome);
    monitor.run_written(net.q, run_ending(outcome, net).line, record_names(rec).data());
    release_network(net, rec.nPatterns);
    return outcome;
}

int program_end(Program& prog) {
    prog.monitor->ResetScreen();
    if (prog.aborted) {
        say(" Programa abortado\n");
        say(" No se han almacenado los valores en los ficheros\n ");
    }
    if (prog.fpRun) {
        std::fclose(prog.fpRun);
        prog.fpRun = nullptr;
    }
    return 0;
}

int run_sequence(Program& prog) {
    prog.nRuns = read_nruns(prog.fpRun, prog.runFileName);
    if (prog.fpRun) prog.guarded.held.push_back(identify_descriptor(fileno(prog.fpRun)));
    for (int16_t r = 0; r < prog.nRuns; ++r) {
        if (carry_out_run(prog, r) == Outcome::CtrlQ) {
            prog.aborted = true;
            break;
        }
    }
    return program_end(prog);
}
