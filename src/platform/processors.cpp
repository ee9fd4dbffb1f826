#include "platform/processors.h"

#include <sched.h>

#include <thread>

int processors_available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n >= 1) return n;
    }
    const unsigned h = std::thread::hardware_concurrency();
    return h >= 1 ? int(h) : 1;
}
