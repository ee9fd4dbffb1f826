#pragma once
// One program start, for the program's entry and for a run file run from
// Python alike: the environment read once, the state made from it, the
// screen, the command line and the run sequence.

#include <functional>

#include "display/graphics_startup.h"

// How the screen opens: inicgraf for the program, an unseen screen for a
// caller that brings its own keys.
using ScreenStart = std::function<void(Screen& screen, const ScreenSettings& settings)>;

// Every environment value is read (and a value that cannot be used refused)
// before anything is opened or written; the screen starts before any
// argument is looked at. The screen is the caller's, so that it outlives
// whatever ends the start. Returns the exit status; fatal errors throw Fatal.
int run_program(int argc, char* const* argv, Screen& screen, const ScreenStart& start_screen);
