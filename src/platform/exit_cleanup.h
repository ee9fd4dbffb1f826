#pragma once
// What must be undone however the program ends: a temporary being written is
// removed, a terminal in raw mode gets its settings back. Clean-ups register
// here; on an ending signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and SIGABRT,
// which an uncaught exception raises) the handler runs every registered one
// and then lets the signal take the course it had before (its default, or a
// handler that was there first), so the status is the signal's usual one. A
// signal the operator chose to ignore (nohup) stays ignored. The handlers are
// installed while something is registered and the earlier ones put back once
// nothing is. Threads may register and unregister at the same time.

#include <signal.h>

#include <string>

// Removes path if an ending signal comes before disarm_temporary(path). False
// when it cannot be held (a name longer than PATH_MAX, too many at a time).
bool arm_temporary(const std::string& path);
void disarm_temporary(const std::string& path);
// Makes a fresh temporary from templ (mkostemp's XXXXXX filled in, opened
// close-on-exec) and arms it with no moment between in which an ending
// signal leaves it behind (unless the table is full, as with arm_temporary).
// Its descriptor, or -1 with errno set.
int make_armed_temporary(std::string& templ);

// Holds the ending signals back (in the calling thread) while it lives, for
// steps that must not be cut apart; one that came meanwhile arrives after.
// One that another thread takes meanwhile waits for the steps (10 s at most)
// before it cleans up.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t old_;
};

// Calls undo() on an ending signal while it is registered; undo must be safe in
// a signal handler. Registering the same function twice holds it once.
void add_exit_cleanup(void (*undo)());
void remove_exit_cleanup(void (*undo)());

// How many ending signals the handler has caught so far. A process whose
// earlier handler returns (an interpreter's, which only notes the signal)
// goes on after one: what was being written then has lost its temporary.
int ending_signals_caught();
