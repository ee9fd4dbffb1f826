#pragma once
// The program's environment variables (MORVANE_*) are all read through here,
// so that they follow one rule: an empty value is the same as no value, and
// a value that cannot be used stops the program (Fatal, status 1) with
// "NAME=VALUE: what it must be" rather than being quietly replaced by a
// default the user did not ask for.

#include <initializer_list>
#include <string>

// The value of name; nullptr when it is unset or empty.
const char* environment_text(const char* name);

// The value of name as a whole decimal number (an optional sign, then digits
// only) from min to max; false when unset. Anything else stops the program.
bool environment_whole_number(const char* name, long min, long max, long& value);

// The position of the value of name among choices (exact spelling); -1 when
// unset. Any other value stops the program.
int environment_choice(const char* name, std::initializer_list<const char*> choices);

// The value of name when problem(value) finds nothing wrong with it (problem
// says why a value cannot be used, "" when it can); nullptr when unset. A
// value it finds wrong stops the program.
const char* environment_checked(const char* name, std::string (*problem)(const std::string& value));
