#pragma once
// The screen as the run sequence and the training loop see it.

#include <cstdint>
#include <memory>
#include <string>

#include "display/graphics_startup.h"
#include "display/monitor.h"

// Draws on screen.g; the panel reads screen.keys. Each progress window is also shown
// as a progress line beside the screen (when progress display is on).
std::unique_ptr<Monitor> make_screen_monitor(Screen& screen);

// That progress line: "run 2/3  iteration 40/200  eta 0.0600", the run part
// left out while no run has begun (nRuns 0). run counts from 0.
std::string progress_line(int16_t run, int16_t nRuns, int16_t Niteraciones, int16_t iteracion, float eta);
// The line that stays once a run's files are written:
// "run 1/2: 10 iterations, completed; wrote a.results, a.weights, a.dead".
std::string run_line(int16_t run, int16_t nRuns, int16_t iterations, const char* ending, const char* const names[3]);
