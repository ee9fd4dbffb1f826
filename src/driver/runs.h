#pragma once
// The run sequence: every run of the run file in turn, then the program end.

#include <cstdint>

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
