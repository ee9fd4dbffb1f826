#pragma once
// How many processors the program may use.

// The processors this process may run on (a taskset or a container may give
// it fewer than the machine has); at least 1.
int processors_available();
