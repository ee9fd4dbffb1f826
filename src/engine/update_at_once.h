#pragma once
// A step's update applied to the copy of the weights at once, rather than
// carried into the next sweep: a map that stays in the cache takes every
// update so, where its square lies, and a map sweeping ahead takes its
// small squares so before it sweeps again the blocks they moved. Only the
// blocks between the square's first and last node are visited.

#include <cstdint>

#include "engine/passes.h"
#include "engine/step_engine.h"
#include "net/network.h"

// Pulls the nodes of sq (not empty) towards pattern p at the rate net.eta
// in the copy lay, with the passes, and clears their dead flags, as the
// reference pass update does in the row table; on this thread.
void update_at_once(const StepPasses& passes, const Interleaved& lay, Network& net, int16_t p, const Square& sq);
