#include "platform/parallel_slices.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <system_error>
#include <vector>

namespace {

// Starts the first `allowed` threads asked for, then fails as std::thread
// does when the system has no thread to give.
struct LimitedStarts {
    int allowed;
    int asked = 0;

    ThreadStart start() {
        return [this](std::function<void()> work) {
            if (++asked > allowed)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(work));
        };
    }
};

struct SliceCase {
    const char* name;
    int n, threads, allowed;
    int asked;  // starts tried: stopped by the first failure, never more than there are slices to share
};

const SliceCase CASES[] = {
    {"every thread starts", 37, 4, 3, 3},
    {"the second start fails", 37, 4, 1, 2},
    {"no thread starts", 37, 4, 0, 1},
    {"more threads than slices", 3, 8, 8, 2},
    {"one slice", 1, 4, 3, 0},
    {"no slices", 0, 4, 3, 0},
};

// Work whose result shows any slice run twice, skipped or mixed with another.
double slice_value(int k) {
    double v = 0.0;
    for (int i = 1; i <= 2000; ++i) v += std::sqrt(double(k) * i + 0.5) / i;
    return v;
}

TEST(ParallelSlices, EverySliceRunsOnceWhateverStarts) {
    for (const SliceCase& c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<double> want(size_t(c.n));
        for (int k = 0; k < c.n; ++k) want[k] = slice_value(k);

        LimitedStarts starts{c.allowed};
        std::vector<std::atomic<int>> runs(size_t(c.n));
        std::vector<double> got(size_t(c.n), -1.0);
        std::atomic<int> on_caller{0};
        const std::thread::id caller = std::this_thread::get_id();
        parallel_slices(
            c.n, c.threads,
            [&](int k) {
                ++runs[k];
                if (std::this_thread::get_id() == caller) ++on_caller;
                got[k] = slice_value(k);
            },
            starts.start());

        EXPECT_EQ(starts.asked, c.asked);
        for (int k = 0; k < c.n; ++k) EXPECT_EQ(runs[k].load(), 1) << "slice " << k;
        // memcmp takes no null pointer, even for no bytes (no slices: empty vectors).
        if (!want.empty()) {
            EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(double)), 0);
        }
        if (c.allowed == 0) {
            EXPECT_EQ(on_caller.load(), c.n) << "the caller takes every slice";
        }
    }
}

}  // namespace
