#pragma once
// A run's set-up, the same for a run of a run file and for a run given by a
// caller of the libraries: its record taken into the network and the
// settings, the layer made square, and once the weights and patterns are in,
// the state training starts from.

#include <cstdint>
#include <string>

#include "driver/run_file.h"
#include "driver/settings.h"
#include "net/network.h"

// Takes the counts of rec into net and its eta0 into s, fixes the control
// panel period when no earlier run has, and makes the output layer square
// (Side, nOutputNodes). True when the node count changed: the caller then
// gives square_notice. A negative count is left for the allocation to refuse.
bool set_up_run(Network& net, Settings& s, const RunRecord& rec);

// Makes the output layer square without the notice; true when the count changed.
bool square_layer(Network& net);
// The notice, line end included.
std::string square_notice(int16_t Side);

// The state a run trains from once its weights and patterns are in: every
// node dead, the first interval's radius, step and iteration 0.
void prepare_training(Network& net, Settings& s);

// The radius term of the first interval: Side * NeighborSize truncated,
// saturated to the 16-bit range.
int16_t initial_neighborhood(int16_t Side, float NeighborSize);
