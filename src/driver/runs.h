#pragma once
// The run sequence: every run of the run file in turn, then the program end.

#include <cstdint>
#include <string>

#include "driver/program.h"

// Reads the number of runs, carries out the runs and ends the program
// (screen cleared, abort notice after Ctrl-Q, run file closed). Returns the
// exit status, 0; fatal errors throw Fatal.
int run_sequence(Program& prog);

// One run with the record number r (from 0). Returns the training outcome;
// after Ctrl-Q nothing of the run has been written.
Outcome carry_out_run(Program& prog, int16_t r);

// The program end; returns the exit status.
int program_end(Program& prog);

// Makes the output layer square (Side, nOutputNodes), with the notice when
// the requested count changes. A negative count is left for the allocation
// to refuse.
void make_square(Network& net);
// The same without the notice; true when the count changed.
bool square_layer(Network& net);
// The notice, line end included.
std::string square_notice(int16_t Side);

// The state a run trains from once its weights and patterns are in: every
// node dead, the first interval's radius, step and iteration 0.
void prepare_training(Network& net, Settings& s);

// The radius term of the first interval: Side * NeighborSize truncated,
// saturated to the 16-bit range.
int16_t initial_neighborhood(int16_t Side, float NeighborSize);
