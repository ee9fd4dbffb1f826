#include "driver/runs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/output_clash.h"
#include "driver/report_session.h"
#include "net/activations.h"
#include "net/dead_nodes.h"
#include "net/patterns.h"
#include "net/weights.h"
#include "platform/console.h"
#include "platform/fatal.h"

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

// How training ended, in the words of the line a run's end leaves.
const char* run_ending(Outcome outcome, const Network& net) {
    if (outcome == Outcome::Esc) return "ended with Esc";
    return stopped_by_learning_rate(net) ? "learning rate at zero" : "completed";
}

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

bool square_layer(Network& net) {
    if (net.nOutputNodes < 0) {
        // No square root of a negative count: the allocation refuses it with
        // the out-of-memory message.
        net.Side = 0;
        return false;
    }
    net.Side = int16_t(std::sqrt(double(net.nOutputNodes)));
    const int16_t n = int16_t(net.Side * net.Side);
    if (n == net.nOutputNodes) return false;
    net.nOutputNodes = n;
    return true;
}

std::string square_notice(int16_t Side) {
    return "Se usara una capa de salida de " + std::to_string(Side) + " por " + std::to_string(Side) + "\n";
}

void make_square(Network& net) {
    if (square_layer(net)) say(square_notice(net.Side));
}

int16_t initial_neighborhood(int16_t Side, float NeighborSize) {
    // Formed in double from the float value, then truncated toward zero; a
    // product beyond the 16-bit range saturates, and NaN gives 0.
    const double v = Side * double(NeighborSize);
    if (std::isnan(v)) return 0;
    if (v <= double(INT16_MIN)) return INT16_MIN;
    if (v >= double(INT16_MAX)) return INT16_MAX;
    return int16_t(v);
}

void prepare_training(Network& net, Settings& s) {
    for (int16_t n = 0; n < net.nOutputNodes; ++n) net.Dead[n] = 1.0f;
    s.Neighborhood0 = initial_neighborhood(net.Side, s.NeighborSize);
    net.t = 0;
    net.q = 0;
}

Outcome carry_out_run(Program& prog, int16_t r) {
    Network& net = prog.net;
    Settings& s = prog.s;
    RunRecord& rec = prog.rec;
    Monitor& monitor = *prog.monitor;

    monitor.begin_run(r, prog.nRuns);
    read_run_record(prog.fpRun, prog.runFileName, r + 1, rec);
    refuse_clashing_outputs(prog.fpRun, prog.runFileName, r + 1, rec);
    net.nPatterns = rec.nPatterns;
    net.nIterations = rec.nIterations;
    net.nInputNodes = rec.nInputNodes;
    net.nOutputNodes = rec.nOutputNodes;
    s.eta0 = rec.eta0;

    // The first run that starts without a period fixes it for every later run.
    if (net.M == 0) net.M = net.nIterations;
    make_square(net);

    // Until its files are written, a window that closes ends the program
    // without them.
    StakeNote stake{*prog.keys, "the files of run " + std::to_string(r + 1) + " (" + rec.szResults + ", " +
                                    rec.szWeightsOut + ", " + rec.fich_dead + ") were not written"};
    RunStorage storage{net, rec.nPatterns};
    allocate_network(net);

    // Weights first: random weights reseed the source that synthetic
    // patterns then draw from.
    readweights(net, prog.rng, rec.szWeights);
    readpatterns(net, prog.rng, rec.szPattern);
    prepare_training(net, s);

    if (prog.report) prog.report->run_starts(prog);
    const Outcome outcome = train(net, s, monitor, *prog.keys, prog.fast, prog.report);
    if (outcome == Outcome::CtrlQ) return outcome;

    monitor.dibiteraciones(net.nIterations, net.q, s.eta0);
    monitor.DisplayNet(net);
    monitor.ResetScreen();
    refuse_diverged(net, prog.runFileName, r + 1);
    writeweights(net, rec.szWeightsOut);
    writeactivations(net, rec.szResults);
    writedead(net, rec.fich_dead);
    // The files are out: the report may present the patterns again.
    if (prog.report) prog.report->run_ended(prog, r, outcome);
    const char* const names[3] = {rec.szResults, rec.szWeightsOut, rec.fich_dead};
    monitor.run_written(net.q, run_ending(outcome, net), names);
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
    for (int16_t r = 0; r < prog.nRuns; ++r) {
        if (carry_out_run(prog, r) == Outcome::CtrlQ) {
            prog.aborted = true;
            break;
        }
    }
    return program_end(prog);
}
