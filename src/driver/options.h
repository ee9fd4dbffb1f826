#pragma once
// The command line: numeric options, then the run file name.

#include <cstdint>

#include "driver/program.h"
#include "driver/settings.h"

// Walks the arguments, setting the options it meets into s and M, and returns
// the run file name, or nullptr when every argument was an option (or there
// were none). Refused option values stop the program (Fatal).
const char* walk_arguments(Settings& s, int16_t& M, int argc, char* const* argv);

// Why the schedule cannot work with value for the option letter ('t', 'T',
// 'e': see options.cpp); nullptr when it can, and for every other letter.
// The Python trainer refuses its values by the same rule.
const char* refused_option_value(char letter, int16_t value);

// Writes the usage text and ends the program with status 1 (throws Fatal).
[[noreturn]] void help();

// The whole command line: the walk, the usage text when no run file is named,
// and the opening of the run file into prog.fpRun.
void command_line(Program& prog, int argc, char* const* argv);
