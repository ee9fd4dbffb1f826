#pragma once
// Simple work shared out to threads: slice(k) for every k in [0, n), the
// calling thread taking its share. A thread the system cannot give leaves
// its share to the others, so the work is done however many start.

#include <functional>
#include <thread>

// Starts a thread running work; throws std::system_error when there is none
// to be had.
using ThreadStart = std::function<std::thread(std::function<void()>)>;
std::thread start_thread(std::function<void()> work);

// Runs slice(k) once for every k in [0, n), on up to `threads` threads, the
// calling one among them, and returns when all have run. Each thread takes
// the lowest k not yet taken, one at a time, until none is left; a thread
// that cannot start stops the starting, and the threads that did (the
// caller at least) take its slices. slice must not throw.
void parallel_slices(int n, int threads, const std::function<void(int)>& slice,
                     const ThreadStart& start = start_thread);
