#pragma once
// How many processors the program may use, and how much each caches.

#include <cstddef>

// The processors this process may run on (a taskset or a container may give
// it fewer than the machine has); at least 1.
int processors_available();

// Bytes of the second-level cache of one processor core, the largest one a
// core keeps to itself on most machines; 1 MiB when the system does not say.
std::size_t core_cache_bytes();
