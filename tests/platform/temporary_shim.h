#pragma once
// The platform tests' own mkostemp, ahead of the C library's: it makes the
// temporary as that one does and then, when a test asks, acts at the one
// moment a test cannot otherwise reach: right after the file is made.

namespace temporary_shim {

enum class After {
    nothing,
    raise_signal,  // raises signal_number: as if a SIGTERM came just then
    fifo,          // the temporary becomes a FIFO that we also read, so a write blocks once it holds a pipe's worth
};

extern After after;
extern int signal_number;

}  // namespace temporary_shim
