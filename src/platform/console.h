#pragma once
// The operator's text stream (standard error). Every message goes through
// say(), so that a live progress line on a terminal is cleared first and the
// message never mixes with it.

#include <string>

// Writes text to standard error as it stands.
void say(const std::string& text);
// printf-style form of say().
void sayf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Shows line as the live progress line when standard error is a terminal and
// progress display is on, cut to the terminal's width; otherwise does nothing.
void progress(const std::string& line);
// In place of the progress line, a line that stays on the terminal (under
// the same condition as progress).
void progress_done(const std::string& line);
// Removes the progress line, if one is shown.
void clear_progress();
// Turns the progress line on or off (on only has effect on a terminal).
void enable_progress(bool on);
// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes the place of a standard stream (a
// results file named /dev/stdout would otherwise be written into it).
void keep_standard_streams_open();
