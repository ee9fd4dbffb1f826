#pragma once
// The program's environment, read once at its start and handed down as
// plain settings; nothing below the start reads it again. Every value
// follows the rule of platform/environment.h (empty is unset; a value that
// cannot be used stops the program with "NAME=VALUE: ..."), and they are
// read in one order, so a start with several bad values always names the
// same one:
//   MORVANE_SEED=n     random weights seeded from n (0 to 65535), not the clock
//   MORVANE_KERNEL=reference|portable|avx2|avx512  forces a set of passes
//       (tests, benchmarks); reference trains in the row table with the
//       reference passes. Unset: the fastest the processor runs. A set the
//       processor cannot run gives way to the best one, with a notice.
//   MORVANE_THREADS=n  the most threads a map may use (1 to MAX_THREADS).
//       Default: the processors this process may run on.
//   MORVANE_REPORT=DIR the map quality report's folder
//   MORVANE_SNAPSHOTS=DIR  a picture of the screen at every wait for a key;
//       a folder that can never hold one is refused here, before any file
//       is written, rather than at the first panel
//   MORVANE_DISPLAY=headless|window  checked as the screen starts

#include <cstdint>
#include <optional>
#include <string>

#include "display/graphics_startup.h"
#include "engine/fast_engine.h"

// The most threads MORVANE_THREADS may ask for.
constexpr long MAX_THREADS = 1024;

// What training needs: the seed of random weights and the engine.
struct TrainingEnvironment {
    std::optional<uint16_t> seed;  // MORVANE_SEED; none: random weights from the clock
    KernelPath kernel = KernelPath::Reference;
    int threads = 1;
};

// Everything a program start takes from its environment.
struct ProgramEnvironment {
    TrainingEnvironment training;
    std::string report;     // MORVANE_REPORT; empty: no report
    ScreenSettings screen;  // MORVANE_DISPLAY, MORVANE_SNAPSHOTS
};

// MORVANE_SEED, MORVANE_KERNEL and MORVANE_THREADS, in that order.
TrainingEnvironment read_training_environment();
// The training values, then MORVANE_REPORT, MORVANE_SNAPSHOTS and MORVANE_DISPLAY.
ProgramEnvironment read_program_environment();

// MORVANE_KERNEL, else the best path.
KernelPath kernel_path_from_environment();
// MORVANE_THREADS when set, else the number of processors this process may
// run on.
int default_thread_count();
