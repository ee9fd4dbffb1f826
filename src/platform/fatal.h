#pragma once
// A fatal error: its message (already in its final wording, line end
// included) and the exit status. Thrown where the error happens and caught
// by the program entry, which writes the message and ends the program.

#include <string>
#include <utility>

struct Fatal {
    std::string message;
    int status = 1;
};

[[noreturn]] inline void fatal(std::string message, int status = 1) { throw Fatal{std::move(message), status}; }
