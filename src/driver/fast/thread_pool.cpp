#include "driver/fast/thread_pool.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"

namespace {

using Clock = std::chrono::steady_clock;

// A step of a large map takes microseconds. A thread that has waited longer
// than SPIN is past the gap between two steps: it yields, and a worker that
// has waited SLEEP sleeps until woken.
constexpr auto SPIN = std::chrono::microseconds(200);
constexpr auto SLEEP = std::chrono::milliseconds(3);
// Spins between two looks at the clock.
constexpr int SPINS_PER_LOOK = 256;

// Not the x86 pause instruction: under a hypervisor a run of pauses ends the
// virtual processor's time slice, which costs far more than it saves.
inline void cpu_relax() { asm volatile("" ::: "memory"); }

}  // namespace

ThreadPool::ThreadPool(int nThreads)
    : shares_(std::size_t(nThreads < 1 ? 1 : nThreads)), reports_(std::size_t(nThreads < 1 ? 1 : nThreads)) {
    if (nThreads < 1) nThreads = 1;
#if defined(__linux__)
    // A processor for every thread, the caller's own first; with fewer
    // processors than threads nobody is pinned.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= nThreads) {
        const int here = sched_getcpu();
        if (here >= 0 && here < CPU_SETSIZE && CPU_ISSET(here, &allowed)) cpus_.push_back(here);
        for (int c = 0; c < CPU_SETSIZE && int(cpus_.size()) < nThreads; ++c)
            if (CPU_ISSET(c, &allowed) && c != here) cpus_.push_back(c);
    }
#endif
    workers_.reserve(std::size_t(nThreads - 1));
    for (int k = 1; k < nThreads; ++k) {
        workers_.emplace_back([this, k] { work(k); });
#if defined(__linux__)
        if (!cpus_.empty()) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpus_[std::size_t(k)], &one);
            pthread_setaffinity_np(workers_.back().native_handle(), sizeof one, &one);
        }
#endif
    }
}

ThreadPool::~ThreadPool() {
    unpin_caller();
    stop_.store(true);
    {
        std::lock_guard<std::mutex> lock(m_);
        generation_.fetch_add(1);
    }
    cv_.notify_all();
    for (auto& w : workers_) w.join();
}

void ThreadPool::pin_caller() {
    callerPinned_ = true;
#if defined(__linux__)
    if (cpus_.empty()) return;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (pthread_getaffinity_np(pthread_self(), sizeof mask, &mask) != 0) return;
    callerMask_.assign(reinterpret_cast<const unsigned long*>(&mask),
                       reinterpret_cast<const unsigned long*>(&mask) + sizeof mask / sizeof(unsigned long));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpus_[0], &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
#endif
}

void ThreadPool::unpin_caller() {
    if (!callerPinned_) return;
    callerPinned_ = false;
#if defined(__linux__)
    if (callerMask_.empty()) return;
    cpu_set_t mask;
    std::memcpy(&mask, callerMask_.data(), sizeof mask);
    pthread_setaffinity_np(pthread_self(), sizeof mask, &mask);
    callerMask_.clear();
#endif
}

namespace {

constexpr uint64_t CHUNK_BITS = 24;
constexpr uint64_t CHUNK_MASK = (uint64_t(1) << CHUNK_BITS) - 1;

}  // namespace

void ThreadPool::run(int n, int nChunks, void (*fn)(void* arg, int chunk), void* arg) {
    if (n > size()) n = size();
    if (n <= 1 || nChunks <= 1 || uint64_t(nChunks) > CHUNK_MASK) {
        for (int c = 0; c < nChunks; ++c) fn(arg, c);
        return;
    }
    if (!callerPinned_) pin_caller();
    fn_ = fn;
    arg_ = arg;
    n_.store(n, std::memory_order_relaxed);
    const uint64_t g = generation_.load(std::memory_order_relaxed) + 1;
    const uint64_t tag = (g & 0xffff) << (2 * CHUNK_BITS);
    for (int k = 0; k < size(); ++k) {
        const uint64_t first = k < n ? uint64_t(nChunks) * uint64_t(k) / uint64_t(n) : 0;
        const uint64_t end = k < n ? uint64_t(nChunks) * uint64_t(k + 1) / uint64_t(n) : 0;
        shares_[std::size_t(k)].next.store(tag | end << CHUNK_BITS | first, std::memory_order_release);
    }
    parked_.store(false, std::memory_order_relaxed);
    // Sequentially consistent on both sides: either a worker about to sleep
    // sees the new generation, or this thread sees it among the sleepers.
    generation_.fetch_add(1);
    if (sleepers_.load() > 0) {
        std::lock_guard<std::mutex> lock(m_);
        cv_.notify_all();
    }
    const int mine = take_chunks(0, n, g, nullptr);
    Clock::time_point since{};
    for (int spin = 0;; ++spin) {
        int done = mine;
        for (std::size_t k = 1; k < reports_.size(); ++k) {
            const uint64_t r = reports_[k].value.load(std::memory_order_acquire);
            if ((r >> 32) == (g & 0xffffffff)) done += int(r & 0xffffffff);
        }
        if (done >= nChunks) return;
        if (spin < SPINS_PER_LOOK / 16) {
            cpu_relax();
            continue;
        }
        spin = 0;
        // A chunk is still out: its thread may have lost its processor.
        const auto now = Clock::now();
        if (since == Clock::time_point{}) since = now;
        if (now - since > SPIN) std::this_thread::yield();
    }
}

// Claims chunks of one share until it is used up; returns how many it ran.
// A claim on the share of a job that is over finds it used up, so a worker
// that wakes late does no harm; one that wakes very late may find the next
// job's share, and runs and reports those chunks as that job's.
int ThreadPool::take_share(Share& share, uint64_t g, Report* report) {
    int count = 0;
    for (;;) {
        const uint64_t v = share.next.fetch_add(1, std::memory_order_acq_rel);
        const uint64_t c = v & CHUNK_MASK;
        if (c >= ((v >> CHUNK_BITS) & CHUNK_MASK)) return count;
        fn_(arg_, int(c));
        ++count;
        if (report) {
            const uint32_t jobGen = uint32_t(g + uint16_t(uint16_t(v >> (2 * CHUNK_BITS)) - uint16_t(g)));
            if (jobGen != report->gen) {
                report->gen = jobGen;
                report->count = 0;
            }
            ++report->count;
            report->value.store(uint64_t(report->gen) << 32 | report->count, std::memory_order_release);
        }
    }
}

// Own share first, then the others'. The others' are first only looked at:
// those plain loads go out together, while every claim is a locked step
// that waits for its cache line, and most shares are used up by then.
int ThreadPool::take_chunks(int k, int n, uint64_t g, Report* report) {
    int count = take_share(shares_[std::size_t(k)], g, report);
    for (bool left = true; left;) {
        left = false;
        for (int i = 1; i < n; ++i) {
            Share& share = shares_[std::size_t((k + i) % n)];
            const uint64_t v = share.next.load(std::memory_order_relaxed);
            if ((v & CHUNK_MASK) >= ((v >> CHUNK_BITS) & CHUNK_MASK)) continue;
            left = true;
            count += take_share(share, g, report);
        }
    }
    return count;
}

void ThreadPool::park() {
    parked_.store(true, std::memory_order_relaxed);
    unpin_caller();
}

uint64_t ThreadPool::wait_for_job(uint64_t seen) {
    Clock::time_point since{};
    for (int spin = 0;; ++spin) {
        const uint64_t g = generation_.load(std::memory_order_acquire);
        if (g != seen) return g;
        if (spin < SPINS_PER_LOOK && !parked_.load(std::memory_order_relaxed)) {
            cpu_relax();
            continue;
        }
        spin = 0;
        const auto now = Clock::now();
        if (since == Clock::time_point{}) since = now;
        if (parked_.load(std::memory_order_relaxed) || now - since > SLEEP) {
            std::unique_lock<std::mutex> lock(m_);
            sleepers_.fetch_add(1);
            while (generation_.load() == seen) cv_.wait(lock);
            sleepers_.fetch_sub(1);
            return generation_.load(std::memory_order_acquire);
        }
        if (now - since > SPIN) std::this_thread::yield();
    }
}

void ThreadPool::work(int k) {
    uint64_t seen = 0;
    for (;;) {
        seen = wait_for_job(seen);
        if (stop_.load()) return;
        const int n = n_.load(std::memory_order_relaxed);
        if (k < n) take_chunks(k, n, seen, &reports_[std::size_t(k)]);
    }
}

int default_thread_count() {
    long n = 0;
    if (environment_whole_number("MORVANE_THREADS", 1, MAX_THREADS, n)) return int(n);
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n >= 1) return n;
    }
    const unsigned h = std::thread::hardware_concurrency();
    return h >= 1 ? int(h) : 1;
}
