/*
 * Asks the operating system for the usable processor count and the second-level cache size, with a
 * fixed fallback where it gives no positive figure.
 */
#include "platform/processors.h"

#include <sched.h>
#include <unistd.h>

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

std::size_t core_cache_bytes() {
    const long bytes = sysconf(_SC_LEVEL2_CACHE_SIZE);
    return bytes > 0 ? std::size_t(bytes) : std::size_t(1) << 20;
}
