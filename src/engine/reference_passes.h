#pragma once
// The reference passes of one training step: plain loops over the row
// table that define the results bit for bit, by the numeric rule of
// net/vector_arith.h. Every other engine is measured against them.

#include <cstdint>

#include "engine/step_engine.h"
#include "net/network.h"

// Activations of every node for pattern p into out2[p].
void activations(Network& net, int16_t p);
// Squared distances of pattern p to every node into Euclidea[p]; returns the
// nearest node, the highest index among equals.
int16_t findwinner(Network& net, int16_t p);
// Pulls every node of sq towards pattern p at the rate net.eta and clears its dead flag.
void update(Network& net, int16_t p, const Square& sq);

// The reference passes themselves, with no state: net.Weights is always current.
class ReferenceEngine final : public StepEngine {
public:
    void begin(Network&) override {}
    int16_t present(Network& net, int16_t p) override;
    void update(Network& net, int16_t p, const Square& sq) override;
    void sync(Network&) override {}
    void finish(Network&) override {}
};
