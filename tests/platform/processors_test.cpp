// The processors a run may use are those it is allowed to run on (taskset,
// a container's CPU set), not all the machine has.
#include "platform/processors.h"

#include <sched.h>

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(Processors, AreThoseTheProcessMayRunOn) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    EXPECT_EQ(processors_available(), int(allowed.size()));
    // Narrowed to one and then two of them (this thread only; put back after).
    for (std::size_t keep : {std::size_t(1), std::size_t(2)}) {
        if (keep > allowed.size()) break;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t k = 0; k < keep; ++k) CPU_SET(allowed[k], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(processors_available(), int(keep));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
