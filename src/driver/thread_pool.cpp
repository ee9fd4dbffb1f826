#include "driver/thread_pool.h"

#include <sched.h>

#include <cstdlib>
#include <cstring>

namespace {

// A step of a large map takes microseconds: a worker that has waited this
// long is past the gap between two steps, and yields, then sleeps.
constexpr int SPINS = 20000;
constexpr int YIELDS = 2000;

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

ThreadPool::ThreadPool(int nThreads) {
    if (nThreads < 1) nThreads = 1;
    workers_.reserve(std::size_t(nThreads - 1));
    for (int k = 1; k < nThreads; ++k) workers_.emplace_back([this, k] { work(k); });
}

ThreadPool::~ThreadPool() {
    stop_.store(true);
    {
        std::lock_guard<std::mutex> lock(m_);
        generation_.fetch_add(1);
    }
    cv_.notify_all();
    for (auto& w : workers_) w.join();
}

void ThreadPool::run(int n, void (*fn)(void* arg, int k), void* arg) {
    if (n > size()) n = size();
    if (n <= 1 || workers_.empty()) {
        fn(arg, 0);
        return;
    }
    fn_ = fn;
    arg_ = arg;
    n_ = n;
    // Every worker answers every job, also those it has no part in, so the
    // job's fields are not rewritten while one of them may still read them.
    running_.store(size() - 1, std::memory_order_relaxed);
    parked_.store(false, std::memory_order_relaxed);
    // Sequentially consistent on both sides: either a worker about to sleep
    // sees the new generation, or this thread sees it among the sleepers.
    generation_.fetch_add(1);
    if (sleepers_.load() > 0) {
        std::lock_guard<std::mutex> lock(m_);
        cv_.notify_all();
    }
    fn(arg, 0);
    for (int spin = 0; running_.load(std::memory_order_acquire) != 0; ++spin) {
        if (spin < SPINS)
            cpu_relax();
        else
            std::this_thread::yield();
    }
}

void ThreadPool::park() { parked_.store(true, std::memory_order_relaxed); }

uint64_t ThreadPool::wait_for_job(uint64_t seen) {
    for (int spin = 0;; ++spin) {
        const uint64_t g = generation_.load(std::memory_order_acquire);
        if (g != seen) return g;
        if (parked_.load(std::memory_order_relaxed) || spin >= SPINS + YIELDS) {
            std::unique_lock<std::mutex> lock(m_);
            sleepers_.fetch_add(1);
            while (generation_.load() == seen) cv_.wait(lock);
            sleepers_.fetch_sub(1);
            return generation_.load(std::memory_order_acquire);
        }
        if (spin < SPINS)
            cpu_relax();
        else
            std::this_thread::yield();
    }
}

void ThreadPool::work(int k) {
    uint64_t seen = 0;
    for (;;) {
        seen = wait_for_job(seen);
        if (stop_.load()) return;
        if (k < n_) fn_(arg_, k);
        running_.fetch_sub(1, std::memory_order_release);
    }
}

int default_thread_count() {
    if (const char* v = std::getenv("MORVANE_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (end != v && *end == '\0' && n >= 1) return n > 1024 ? 1024 : int(n);
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n >= 1) return n;
    }
    const unsigned h = std::thread::hardware_concurrency();
    return h >= 1 ? int(h) : 1;
}
