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
//   MORVANE_REPORT_PLANES=0,5,10-20  the component planes the report draws
//       (numbers from 0, ranges inclusive, at most MAX_CHOSEN_PLANES);
//       unset: the first DEFAULT_COMPONENT_PLANES
//   MORVANE_SNAPSHOTS=DIR  a picture of the screen at every wait for a key;
//       a folder that can never hold one is refused here, before any file
//       is written, rather than at the first panel
//   MORVANE_DISPLAY=headless|window  checked as the screen starts

#include <cstdint>
#include <optional>
#include <string>

#include "display/graphics_startup.h"
#include "engine/fast_engine.h"
#include "report/plane_choice.h"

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
    std::string report;         // MORVANE_REPORT; empty: no report
    PlaneChoice report_planes;  // MORVANE_REPORT_PLANES
    ScreenSettings screen;      // MORVANE_DISPLAY, MORVANE_SNAPSHOTS
};

// MORVANE_SEED, MORVANE_KERNEL and MORVANE_THREADS, in that order.
TrainingEnvironment read_training_environment();
// The training values, then MORVANE_REPORT, MORVANE_REPORT_PLANES,
// MORVANE_SNAPSHOTS and MORVANE_DISPLAY. A choice of planes is read (and
// refused) without a report as well: the same value is good or bad whether
// the report is on or not.
ProgramEnvironment read_program_environment();

// MORVANE_KERNEL, else the best path.
KernelPath kernel_path_from_environment();
// MORVANE_THREADS when set, else the number of processors this process may
// run on.
int default_thread_count();
