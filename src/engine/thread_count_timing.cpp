#include "engine/thread_count_timing.h"

#include <algorithm>
#include <cstddef>

namespace {

// A sweep this short on one thread is not worth handing out: handing out a
// step and merging its results takes about as long.
constexpr double MEASURE_MIN_SECONDS = 1e-6;
// The time the thread counts of one map are given, in sweeps of it on one thread.
constexpr double MEASURE_SECONDS = 2e-3;
// Once a count is this much slower than the fastest so far, fewer threads
// are not timed.
constexpr double MEASURE_DROP = 1.5;

}  // namespace

std::vector<int> thread_counts_to_time(int most, int n_blocks) {
    std::vector<int> counts;
    for (int k = most; k >= 1;) {
        counts.push_back(k);
        if (k == 1) break;
        const int want = std::max(1, std::min(k - 1, k * 3 / 4));
        const int share = (n_blocks + want - 1) / want;
        k = (n_blocks + share - 1) / share;
    }
    return counts;
}

int fastest_thread_count(const std::vector<std::pair<int, double>>& times) {
    double best = 0.0;
    for (const auto& [threads, seconds] : times)
        if (best == 0.0 || seconds < best) best = seconds;
    int chosen = 0;
    for (const auto& [threads, seconds] : times)
        if (seconds <= MEASURE_TIE * best && (chosen == 0 || threads < chosen)) chosen = threads;
    return chosen == 0 ? 1 : chosen;
}

int measured_threads(int most, int n_blocks, TimedSweeps& sweeps) {
    // Training has steps of both kinds: a sweep with a small square to
    // apply (after the first interval), and one that takes an update of
    // most of the map on its way (in it). A timed round is one of each, the
    // second with an update of the whole map: the wide steps gain the most
    // from threads, the small ones tell what handing out a step costs.
    auto round_time = [&sweeps](int threads) {
        return sweeps.sweep_seconds(threads, false) + sweeps.sweep_seconds(threads, true);
    };
    const double one = std::min(sweeps.sweep_seconds(1, false), sweeps.sweep_seconds(1, false));
    if (one < MEASURE_MIN_SECONDS) return 1;
    sweeps.start_threads();
    const int reps = int(std::clamp(MEASURE_SECONDS / round_time(1), 3.0, 9.0));
    // Each count on its own, after a sweep that brings each thread's part of
    // the map into its cache, as at every step of training; from the most
    // threads down, until fewer are much slower than the fastest so far.
    std::vector<std::pair<int, double>> medians;
    double best = 0.0;
    for (int k : thread_counts_to_time(most, n_blocks)) {
        round_time(k);
        std::vector<double> times;
        for (int rep = 0; rep < reps; ++rep) times.push_back(round_time(k));
        std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
        const double median = times[std::size_t(reps / 2)];
        medians.emplace_back(k, median);
        if (best == 0.0 || median < best) best = median;
        if (median > MEASURE_DROP * best) break;
    }
    return fastest_thread_count(medians);
}
