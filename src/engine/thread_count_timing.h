#pragma once
// How many threads a map trains on is timed, not guessed: what a thread
// costs (handing out a step, merging the nearest nodes, the caches the
// threads share) depends on the map and on the machine. At begin the engine
// sweeps the map on a few thread counts and keeps the fewest threads that
// ran about as fast as the fastest, leaving the other processors to other
// programs. This is the rule of that timing; the engine runs the sweeps it
// asks for.

#include <utility>
#include <vector>

// A thread count whose sweep is within this factor of the fastest is as
// good: it leaves processors to others.
constexpr double MEASURE_TIE = 1.02;

// The thread counts worth timing for a map of n_blocks blocks, at most most:
// from most down to 1 in steps of about a quarter, each the fewest threads
// whose largest share of blocks is that large.
std::vector<int> thread_counts_to_time(int most, int n_blocks);
// Of (threads, seconds) pairs, the fewest threads within MEASURE_TIE of the
// fastest; 1 when there are none.
int fastest_thread_count(const std::vector<std::pair<int, double>>& times);

// The sweeps of one map that the timing asks the engine for.
class TimedSweeps {
public:
    virtual ~TimedSweeps() = default;
    // Seconds of one sweep of the map on `threads` threads, with nothing to
    // apply or (has_whole_update) carrying an update of the whole map.
    virtual double sweep_seconds(int threads, bool has_whole_update) = 0;
    // Starts the threads beyond the caller, before the first sweep on more
    // than one.
    virtual void start_threads() = 0;
};

// Of the thread counts up to most for a map of n_blocks blocks, the one
// whose sweeps ran fastest; 1, with no thread started, when a sweep on one
// thread is too short to be worth handing out.
int measured_threads(int most, int n_blocks, TimedSweeps& sweeps);
