#pragma once
// The training loop: iterations over all patterns, the training step with
// its winner search and neighbourhood update, the learning schedule, the
// keyboard during training and the reports between iterations. The
// arithmetic follows the numeric rule of net/vector_arith.h.

#include <cstdint>

#include "display/monitor.h"
#include "driver/settings.h"
#include "engine/reference_passes.h"
#include "engine/step_engine.h"
#include "net/network.h"
#include "platform/keyboard.h"

enum class Outcome { Completed, Esc, CtrlQ };

// Whether a completed training stopped because eta0 was no longer positive
// rather than with every iteration done: the loop tests the iterations
// first, so iterations left over mean the rate ended it.
inline bool stopped_by_learning_rate(const Network& net) { return net.q < net.nIterations; }

// What the keyboard poll of one step asks for.
enum class KeyAction { None, Esc, CtrlQ };

// The neighbourhood radius of a step taken now: Neighborhood0 + 1 in the
// first learning time interval, 1 after it.
int neighborhood_radius(const Network& net, const Settings& s);

// The clipped square of radius Neighborhood around Winner on a map of side Side.
Square neighborhood_square(int16_t Winner, int16_t Side, int Neighborhood);

// One training step for pattern net.p: present, record the winner, update the
// square, poll the keyboard, advance the schedule (unless Esc or Ctrl-Q).
// A caller that runs steps itself brackets them with engine.begin and
// engine.finish (or sync before it reads net.Weights).
KeyAction training_step(Network& net, Settings& s, KeySource& keys, StepEngine& engine);

// The reports after iteration net.q. The engine syncs the weights before
// the control panel opens.
void end_of_iteration_reports(Network& net, Settings& s, Monitor& monitor, StepEngine& engine);

// Follows the training without changing it: told at the end of every
// iteration, and of one that Esc cuts short, how many of its patterns were
// presented.
class IterationObserver {
public:
    virtual ~IterationObserver() = default;
    virtual void iteration_done(const Network& net, const Settings& s, int16_t presented) = 0;
};

// Trains from iteration net.q (0 at a run start) until the iterations are
// done, eta0 is no longer positive, or the operator presses Esc or Ctrl-Q.
// The engine holds the weights from begin to finish, however training ends.
Outcome train(Network& net, Settings& s, Monitor& monitor, KeySource& keys, StepEngine& engine,
              IterationObserver* observer = nullptr);
