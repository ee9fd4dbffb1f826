#pragma once
// Names that stand for a descriptor the process already holds: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N (also with the
// process's own number or thread-self for self). Opening one anew would
// truncate the file behind it or resolve it to that file's name; it is
// written through the descriptor instead, as whoever started us set it up.

// The descriptor name stands for when it is open, otherwise -1.
int named_descriptor(const char* name);
