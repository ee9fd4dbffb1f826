#pragma once
// Raw keyboard mode for a terminal: no echo, no line editing, no flow control
// (so Ctrl-Q and Ctrl-S arrive as keys), Ctrl-C still interrupts. The
// terminal's own settings come back on every way out: normal exit, an
// interrupt, hang-up or termination signal, and after a suspend the raw mode
// is taken up again.

// Saves fd's settings and enters raw mode. False when fd is no terminal or the
// settings cannot be changed. Only one terminal is held at a time.
bool terminal_enter_raw(int fd);
// Puts the saved settings back and lets the signals go their default ways
// again. Does nothing when no terminal is held. Safe from a signal handler.
void terminal_restore();
