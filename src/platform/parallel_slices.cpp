#include "platform/parallel_slices.h"

#include <atomic>
#include <system_error>
#include <vector>

std::thread start_thread(std::function<void()> work) { return std::thread(std::move(work)); }

void parallel_slices(int n, int threads, const std::function<void(int)>& slice, const ThreadStart& start) {
    if (threads > n) threads = n;
    if (threads <= 1) {
        for (int k = 0; k < n; ++k) slice(k);
        return;
    }
    // Slices are taken from one counter, so a thread missing changes only
    // who runs which: every slice still runs once.
    std::atomic<int> next{0};
    auto take_slices = [&] {
        for (int k = next.fetch_add(1); k < n; k = next.fetch_add(1)) slice(k);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    try {
        while (int(helpers.size()) < threads - 1) helpers.push_back(start(take_slices));
    } catch (const std::system_error&) {
    }
    take_slices();
    for (std::thread& t : helpers) t.join();
}
