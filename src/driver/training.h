#pragma once
// The training loop: iterations over all patterns, the training step with
// its winner search and neighbourhood update, the learning schedule, the
// keyboard during training and the reports between iterations.
//
// Numeric rule, the same on every machine: a running sum of products is an
// exact fused multiply-add per term (std::fmaf, one rounding to float); every
// other expression is evaluated in double and stored to float where the
// value is named (each difference of the distance, every updated weight, eta
// once per step, eta0 at every interval end). The build turns contraction
// off, so the compiler fuses nothing on its own.

#include <cstdint>

#include "display/monitor.h"
#include "driver/settings.h"
#include "net/network.h"
#include "platform/keyboard.h"

enum class Outcome { Completed, Esc, CtrlQ };

// What the keyboard poll of one step asks for.
enum class KeyAction { None, Esc, CtrlQ };

// The neighbourhood square around a winner, clipped to the map: first and
// last column and row, inclusive. Empty when left > right or top > bottom.
struct Square {
    int left, right, top, bottom;
};

// The reference passes of one step; they define the results bit for bit.
// Activations of every node for pattern p into out2[p].
void activations(Network& net, int16_t p);
// Squared distances of pattern p to every node into Euclidea[p]; returns the
// nearest node, the highest index among equals.
int16_t findwinner(Network& net, int16_t p);
// Pulls every node of sq towards pattern p at the rate net.eta and clears its dead flag.
void update(Network& net, int16_t p, const Square& sq);

// A faster set of the same passes that keeps state between steps: its own
// copy of the weights in another layout, worker threads. While training runs
// that copy is the authoritative one; net.Weights is current again after
// sync and finish.
class StepEngine {
public:
    virtual ~StepEngine() = default;
    // Takes the weights from net.Weights; training starts.
    virtual void begin(Network& net) = 0;
    // As StepKernels::present and ::update.
    virtual int16_t present(Network& net, int16_t p) = 0;
    virtual void update(Network& net, int16_t p, const Square& sq) = 0;
    // net.Weights holds the current weights; training is suspended (a panel
    // may be open), so the engine's threads may sleep.
    virtual void sync(Network& net) = 0;
    // sync, then gives back what begin took; training has ended.
    virtual void finish(Network& net) = 0;
};

// The two passes over the map that a step makes, as replaceable kernels: a
// faster set must leave out2, Euclidea and Weights bit-identical to the
// reference set and return the same winner.
struct StepKernels {
    // activations, then findwinner: fills out2[p] and Euclidea[p], returns the winner.
    int16_t (*present)(Network& net, int16_t p);
    void (*update)(Network& net, int16_t p, const Square& sq);
    // When set, the step goes through the engine instead of the two pointers.
    StepEngine* engine = nullptr;
};
extern const StepKernels reference_kernels;

// The clipped square of radius Neighborhood around Winner on a map of side Side.
Square neighborhood_square(int16_t Winner, int16_t Side, int Neighborhood);

// One training step for pattern net.p: present, record the winner, update the
// square, poll the keyboard, advance the schedule (unless Esc or Ctrl-Q).
KeyAction training_step(Network& net, Settings& s, KeySource& keys, const StepKernels& k);

// The reports after iteration net.q. An engine in k syncs the weights
// before the control panel opens.
void end_of_iteration_reports(Network& net, Settings& s, Monitor& monitor,
                              const StepKernels& k = reference_kernels);

// Trains from iteration net.q (0 at a run start) until the iterations are
// done, eta0 is no longer positive, or the operator presses Esc or Ctrl-Q.
Outcome train(Network& net, Settings& s, Monitor& monitor, KeySource& keys,
              const StepKernels& k = reference_kernels);
