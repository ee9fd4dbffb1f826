#pragma once
// Keys read from a file descriptor (standard input in the program): a
// terminal in raw mode with its escape sequences decoded, or a file or pipe
// whose every byte is one key code. At the end of a file or pipe kbhit is
// false and getch returns Esc (27), so a program fed no keys runs through.

#include <memory>

#include "platform/keyboard.h"

// fd stays open and owned by the caller; a terminal is put back as it was
// when the source is destroyed.
std::unique_ptr<KeySource> open_fd_keys(int fd);
// Keys from standard input: a terminal in raw mode, or a file/pipe read byte by byte.
std::unique_ptr<KeySource> open_stdin_keys();
