#pragma once
// The seam between the training loop and the arithmetic of a step. The loop
// (training.h) holds a StepEngine and never asks which one: the reference
// engine runs the plain passes of reference_passes.h, which define the results bit
// for bit; the fast engine (fast_engine.h) gives the same bits at the
// speed of the machine.

#include <cstdint>

#include "net/network.h"

// The neighbourhood square around a winner, clipped to the map: first and
// last column and row, inclusive. Empty when left > right or top > bottom.
struct Square {
    int left, right, top, bottom;
};

inline bool is_empty(const Square& sq) { return sq.left > sq.right || sq.top > sq.bottom; }

// An engine may keep state between steps (its own copy of the weights, worker
// threads). While training runs that copy is the authoritative one;
// net.Weights is current again after sync and finish.
class StepEngine {
public:
    virtual ~StepEngine() = default;
    // Takes the weights from net.Weights; training starts.
    virtual void begin(Network& net) = 0;
    // What the passes activations, then findwinner (reference_passes.h) do: fills
    // out2[p] and Euclidea[p], returns the winner.
    virtual int16_t present(Network& net, int16_t p) = 0;
    // What the pass update (reference_passes.h) does.
    virtual void update(Network& net, int16_t p, const Square& sq) = 0;
    // net.Weights holds the current weights; training is suspended (a panel
    // may be open), so the engine's threads may sleep.
    virtual void sync(Network& net) = 0;
    // sync, then gives back what begin took; training has ended.
    virtual void finish(Network& net) = 0;
};
