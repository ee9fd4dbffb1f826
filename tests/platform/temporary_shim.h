#pragma once
#include <pthread.h>

// The platform tests' own mkostemp and rename, ahead of the C library's: they
// do what those do and then, when a test asks, act at the one moment a test
// cannot otherwise reach: right after a temporary is made or renamed.

namespace temporary_shim {

enum class After {
    nothing,
    raise_signal,  // raises signal_number: as if a SIGTERM came just then
    fifo,          // the temporary becomes a FIFO that we also read, so a write blocks once it holds a pipe's worth
    rename_then_raise,  // rename raises signal_number once it has renamed
    // rename sends signal_number to other_thread once it has renamed, and
    // gives that thread time to take it before going on
    rename_then_signal_other_thread,
};

extern After after;
extern int signal_number;
extern pthread_t other_thread;

}  // namespace temporary_shim
