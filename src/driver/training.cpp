#include "driver/training.h"

#include <cstdint>

namespace {

// The engine holds the weights from the first step to the end of training,
// however training ends (a Fatal from the panel included).
class EngineSession {
public:
    EngineSession(StepEngine& engine, Network& net) : engine_(engine), net_(net) { engine_.begin(net_); }
    ~EngineSession() { engine_.finish(net_); }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

private:
    StepEngine& engine_;
    Network& net_;
};

// At most one code per step; the rest wait for the following steps.
KeyAction poll_keyboard(KeySource& keys, Settings& s) {
    if (!keys.kbhit()) return KeyAction::None;
    int c = keys.getch();
    if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    switch (c) {
    case key::e:
        // Only zero or not matters; stopping at the top keeps a request
        // from wrapping back to "none" after 256 presses.
        if (s.MonitorNet < UINT8_MAX) ++s.MonitorNet;
        return KeyAction::None;
    case key::esc:
        return KeyAction::Esc;
    case key::ctrl_q:
        return KeyAction::CtrlQ;
    default:
        return KeyAction::None;
    }
}

// One step further in the learning time interval; at its end the rate drops
// by etaShrink0, the wide neighbourhood is gone and the next interval is T1f
// times longer. The length saturates instead of wrapping to a negative
// value, which would end an interval at every step.
void advance_schedule(Network& net, Settings& s) {
    ++net.t;
    if (net.t < s.T1) return;
    net.t = 0;
    s.eta0 = float(double(s.etaShrink0) * double(s.eta0));
    s.Neighborhood0 = 0;
    const int64_t next = int64_t(s.T1) * int64_t(s.T1f);
    s.T1 = next > INT32_MAX ? INT32_MAX : int32_t(next);
}

}  // namespace

int neighborhood_radius(const Network& net, const Settings& s) {
    // t < T1 whenever a step runs, so the radius is Neighborhood0 + 1 for the
    // whole first interval and 1 after it.
    return (1 - int(net.t / s.T1)) * s.Neighborhood0 + 1;
}

Square neighborhood_square(int16_t Winner, int16_t Side, int Neighborhood) {
    const int WinnerHorizontal = Winner % Side;
    const int WinnerVertical = Winner / Side;
    Square sq;
    sq.left = WinnerHorizontal - Neighborhood;
    if (sq.left < 0) sq.left = 0;
    sq.right = WinnerHorizontal + Neighborhood;
    if (sq.right > Side - 1) sq.right = Side - 1;
    sq.top = WinnerVertical - Neighborhood;
    if (sq.top < 0) sq.top = 0;
    sq.bottom = WinnerVertical + Neighborhood;
    if (sq.bottom > Side - 1) sq.bottom = Side - 1;
    return sq;
}

KeyAction training_step(Network& net, Settings& s, KeySource& keys, StepEngine& engine) {
    const int16_t p = net.p;
    const int16_t Winner = engine.present(net, p);
    net.Ganadoras[p] = float(Winner);

    const int Neighborhood = neighborhood_radius(net, s);
    const Square sq = neighborhood_square(Winner, net.Side, Neighborhood);

    net.eta = float((1.0 - double(net.t) / double(s.T1)) * double(s.eta0));
    engine.update(net, p, sq);

    const KeyAction action = poll_keyboard(keys, s);
    if (action != KeyAction::None) return action;
    advance_schedule(net, s);
    return KeyAction::None;
}

void end_of_iteration_reports(Network& net, Settings& s, Monitor& monitor, StepEngine& engine) {
    // % truncates toward zero: a negative period acts like its absolute value.
    // Neither period is 0 here (the command line refuses -e0; a run fixes M
    // before it trains); the guards only keep a hand-built state defined.
    const int q = net.q;
    if (s.T2 != 0 && q % s.T2 == 0) monitor.dibiteraciones(net.nIterations, net.q, s.eta0);
    if (net.M != 0 && q % net.M == 0 && q != 0 && q != net.nIterations - 1) {
        monitor.dibiteraciones(net.nIterations, net.q, s.eta0);
        engine.sync(net);  // the panel reads the weights
        monitor.DisplayNet(net);
    }
    if (s.MonitorNet != 0) {
        monitor.dibiteraciones(net.nIterations, net.q, s.eta0);
        engine.sync(net);  // the panel reads the weights
        monitor.DisplayNet(net);
        s.MonitorNet = 0;
    }
}

Outcome train(Network& net, Settings& s, Monitor& monitor, KeySource& keys, StepEngine& engine,
              IterationObserver* observer) {
    EngineSession session(engine, net);
    for (;; ++net.q) {
        if (!(net.q < net.nIterations) || !(s.eta0 > 0.0f)) return Outcome::Completed;
        for (net.p = 0; net.p < net.nPatterns; ++net.p) {
            switch (training_step(net, s, keys, engine)) {
            case KeyAction::Esc:
                if (observer) observer->iteration_done(net, s, int16_t(net.p + 1));
                return Outcome::Esc;
            case KeyAction::CtrlQ:
                return Outcome::CtrlQ;
            case KeyAction::None:
                break;
            }
        }
        if (observer) observer->iteration_done(net, s, net.nPatterns);
        end_of_iteration_reports(net, s, monitor, engine);
    }
}
