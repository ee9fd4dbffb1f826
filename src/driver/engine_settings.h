#pragma once
// Which engine a program start trains with, from its environment:
//   MORVANE_KERNEL=reference|portable|avx2|avx512  forces a set of passes
//       (tests, benchmarks); reference trains in the row table with the
//       reference passes. Unset: the fastest the processor runs. A set the
//       processor cannot run gives way to the best one, with a notice.
//   MORVANE_THREADS=n  the most threads a map may use (1 to MAX_THREADS).
//       Default: the processors this process may run on.

#include "engine/fast_engine.h"

// The most threads MORVANE_THREADS may ask for.
constexpr long MAX_THREADS = 1024;

// MORVANE_KERNEL, else the best path.
KernelPath kernel_path_from_environment();
// MORVANE_THREADS when set, else the number of processors this process may
// run on; any other value stops the program.
int default_thread_count();
