#include "engine/thread_pool.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "platform/processors.h"

namespace {

using Clock = std::chrono::steady_clock;

// A step of a large map takes microseconds and the gap between two steps
// less. A thread that has waited SPIN is past that gap, or another thread
// may want its processor: it yields at every look. One that has waited
// SLEEP sleeps until woken.
constexpr auto SPIN = std::chrono::microseconds(50);
constexpr auto SLEEP = std::chrono::microseconds(1000);
// A thread watches the shares of others once it has waited as long as its
// own share took, then every two of its chunk times, and never more often
// than this.
constexpr auto WATCH_MIN = std::chrono::microseconds(2);
// Looks between two looks at the clock.
constexpr int LOOKS_PER_CLOCK = 32;

// Share words: the job's generation above the chunks claimed.
constexpr int NEXT_BITS = 24;
constexpr uint64_t NEXT_MASK = (uint64_t(1) << NEXT_BITS) - 1;
constexpr uint64_t TAG_MASK = (uint64_t(1) << (64 - NEXT_BITS)) - 1;
// A share unused for this many jobs is retagged before it is used again,
// so that the truncated generations in its word never wrap around.
constexpr uint64_t RETAG_AFTER = uint64_t(1) << 30;

// Whether truncated generation a comes before b.
bool older(uint64_t a, uint64_t b) { return ((a - b) & TAG_MASK) >> (63 - NEXT_BITS) != 0; }

// Not the x86 pause instruction: under a hypervisor a run of pauses ends the
// virtual processor's time slice, which costs far more than it saves.
inline void cpu_relax() { asm volatile("" ::: "memory"); }

void wait_on(std::atomic<uint32_t>& word, uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void wake_all(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// How long a wait has lasted, looked up every LOOKS_PER_CLOCK looks.
class Waiting {
public:
    // False between two looks at the clock: keep spinning.
    bool look() {
        if (++looks_ < LOOKS_PER_CLOCK) {
            cpu_relax();
            return false;
        }
        looks_ = 0;
        now_ = Clock::now();
        if (since_ == Clock::time_point{}) since_ = now_;
        return true;
    }
    Clock::time_point now() const { return now_; }
    Clock::duration waited() const { return now_ - since_; }
    // Past the spin: another thread may need this processor.
    bool past_spin() const { return waited() > SPIN; }
    void yield_if_long() const {
        if (past_spin()) sched_yield();
    }
    bool time_to_sleep() const { return waited() > SLEEP; }

private:
    int looks_ = 0;
    Clock::time_point since_{}, now_{};
};

// Share k of a job: chunks k, k + n, k + 2n ... A part of the map that
// costs more than the rest (where the update falls, rows of nodes next to
// each other) is so spread over every thread instead of landing on a few.
uint64_t share_count(int k, int n, int n_chunks) { return k < n_chunks ? uint64_t((n_chunks - k + n - 1) / n) : 0; }

}  // namespace

ThreadPool::ThreadPool(int n_threads) {
    if (n_threads < 1) n_threads = 1;
    const std::size_t n = std::size_t(n_threads);
    shares_ = std::vector<Share>(n);
    reports_ = std::vector<Report>(n);
    naps_ = std::vector<Nap>(n);
    last_used_.assign(n, 0);
    caller_watch_.last.resize(n);
    workers_.reserve(n - 1);
    // A thread that cannot start (a limit on processes, no memory for its
    // stack) leaves the pool smaller: run() hands out no more shares than
    // size(), and the results do not depend on how many threads run them.
    try {
        for (int k = 1; k < n_threads; ++k) workers_.emplace_back([this, k] { work(k); });
    } catch (const std::system_error&) {
    }
}

ThreadPool::~ThreadPool() {
    const uint32_t s = job_.seq.load(std::memory_order_relaxed);
    job_.stop.store(true, std::memory_order_relaxed);
    job_.seq.store(s + 2);
    for (Nap& nap : naps_) {
        nap.word.fetch_add(1);
        wake_all(nap.word);
    }
    for (auto& w : workers_) w.join();
}

bool ThreadPool::read_job(uint32_t seq, Snapshot& job) const {
    job.gen = job_.gen.load(std::memory_order_relaxed);
    job.fn = job_.fn.load(std::memory_order_relaxed);
    job.arg = job_.arg.load(std::memory_order_relaxed);
    job.n = job_.n.load(std::memory_order_relaxed);
    job.n_chunks = job_.n_chunks.load(std::memory_order_relaxed);
    job.backward = job_.backward.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    return job_.seq.load(std::memory_order_relaxed) == seq;
}

int ThreadPool::claim(int k, const Snapshot& job) {
    const uint64_t count = share_count(k, job.n, job.n_chunks);
    if (count == 0) return -1;
    const uint64_t tag = job.gen & TAG_MASK;
    std::atomic<uint64_t>& word = shares_[std::size_t(k)].word;
    uint64_t v = word.load(std::memory_order_relaxed);
    for (;;) {
        const uint64_t v_tag = v >> NEXT_BITS;
        uint64_t next, desired;
        if (v_tag == tag) {
            next = v & NEXT_MASK;
            if (next >= count) return -1;
            desired = v + 1;
        } else if (older(v_tag, tag)) {
            next = 0;  // the first claim of this job
            desired = tag << NEXT_BITS | 1;
        } else {
            return -1;  // a later job holds it: this one is over
        }
        if (word.compare_exchange_weak(v, desired, std::memory_order_acq_rel, std::memory_order_relaxed))
            return int(uint64_t(k) + (job.backward ? count - 1 - next : next) * uint64_t(job.n));
    }
}

int ThreadPool::run_share(int self, int k, const Snapshot& job, uint32_t& done) {
    void* slot = reports_[std::size_t(self)].slot;
    int ran = 0;
    for (int c; (c = claim(k, job)) >= 0; ++ran) {
        job.fn(job.arg, c, slot);
        ++done;
        // What others take is reported chunk by chunk: the caller may be
        // waiting for just that one.
        if (k != self) publish(self, job.gen, done);
    }
    return ran;
}

bool ThreadPool::used_up(int k, const Snapshot& job, uint64_t v) const {
    const uint64_t count = share_count(k, job.n, job.n_chunks);
    const uint64_t tag = job.gen & TAG_MASK, v_tag = v >> NEXT_BITS;
    if (v_tag == tag) return (v & NEXT_MASK) >= count;
    return !older(v_tag, tag) || count == 0;
}

void ThreadPool::start_watch(Watch& watch, const Snapshot& job, Clock::duration own, int ran) const {
    std::fill(watch.last.begin(), watch.last.begin() + job.n, ~uint64_t(0));
    watch.next = std::max<Clock::duration>(own, WATCH_MIN);
    watch.every = std::max<Clock::duration>(2 * own / std::max(ran, 1), WATCH_MIN);
    watch.on = true;
}

bool ThreadPool::help(int self, const Snapshot& job, uint32_t& done, Watch& watch) {
    bool left = false;
    for (int i = 1; i < job.n; ++i) {
        const int k = (self + i) % job.n;
        uint64_t v = shares_[std::size_t(k)].word.load(std::memory_order_relaxed);
        if (used_up(k, job, v)) continue;
        if (v == watch.last[std::size_t(k)]) {
            run_share(self, k, job, done);
            v = shares_[std::size_t(k)].word.load(std::memory_order_relaxed);
        }
        watch.last[std::size_t(k)] = v;
        left = left || !used_up(k, job, v);
    }
    return left;
}

void ThreadPool::publish(int self, uint64_t gen, uint32_t done) {
    if (self == 0) return;  // the caller counts its own
    Report& r = reports_[std::size_t(self)];
    r.count.store(done, std::memory_order_release);
    if (r.gen.load(std::memory_order_relaxed) != gen) r.gen.store(gen, std::memory_order_release);
    // Either the caller, about to sleep, sees this report, or this thread
    // sees that it sleeps.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (caller_sleeps_.load(std::memory_order_relaxed)) {
        caller_wake_.fetch_add(1);
        wake_all(caller_wake_);
    }
}

int ThreadPool::chunks_done(uint64_t gen) const {
    int done = 0;
    for (std::size_t k = 1; k < reports_.size(); ++k)
        if (reports_[k].gen.load(std::memory_order_acquire) == gen)
            done += int(reports_[k].count.load(std::memory_order_acquire));
    return done;
}

void ThreadPool::run(int n, int n_chunks, Job fn, void* arg, bool backward) {
    if (n > size()) n = size();
    if (n > n_chunks) n = n_chunks;
    if (n <= 1 || uint64_t(n_chunks) > NEXT_MASK) {
        for (int i = 0; i < n_chunks; ++i) fn(arg, backward ? n_chunks - 1 - i : i, reports_[0].slot);
        return;
    }
    const Snapshot job{job_.gen.load(std::memory_order_relaxed) + 1, fn, arg, n, n_chunks, backward};
    for (int k = 0; k < n; ++k) {
        uint64_t& last = last_used_[std::size_t(k)];
        if (job.gen - last >= RETAG_AFTER)
            shares_[std::size_t(k)].word.store(((job.gen - 1) & TAG_MASK) << NEXT_BITS, std::memory_order_relaxed);
        last = job.gen;
    }
    const uint32_t s = job_.seq.load(std::memory_order_relaxed);
    job_.seq.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    job_.gen.store(job.gen, std::memory_order_relaxed);
    job_.fn.store(fn, std::memory_order_relaxed);
    job_.arg.store(arg, std::memory_order_relaxed);
    job_.n.store(n, std::memory_order_relaxed);
    job_.n_chunks.store(n_chunks, std::memory_order_relaxed);
    job_.backward.store(backward, std::memory_order_relaxed);
    job_.parked.store(false, std::memory_order_relaxed);
    // Sequentially consistent on both sides: either a worker about to sleep
    // sees the new job, or this thread sees that it sleeps.
    job_.seq.store(s + 2);
    for (int k = 1; k < n; ++k) {
        Nap& nap = naps_[std::size_t(k)];
        if (!nap.asleep.load()) continue;
        nap.word.fetch_add(1);
        wake_all(nap.word);
    }

    uint32_t done = 0;
    const auto start = Clock::now();
    const int ran = run_share(0, 0, job, done);
    Watch& watch = caller_watch_;
    start_watch(watch, job, Clock::now() - start, ran);
    Waiting w;
    while (int(done) + chunks_done(job.gen) < n_chunks) {
        if (!w.look()) continue;
        if (watch.on && w.waited() > watch.next) {
            watch.on = help(0, job, done, watch);
            watch.next += watch.every;
            continue;
        }
        if (!w.time_to_sleep()) {
            w.yield_if_long();
            continue;
        }
        // A chunk is out on a thread that has lost its processor for long.
        const uint32_t seen = caller_wake_.load();
        caller_sleeps_.store(true);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (int(done) + chunks_done(job.gen) < n_chunks) wait_on(caller_wake_, seen);
        caller_sleeps_.store(false, std::memory_order_relaxed);
    }
}

void ThreadPool::park() { job_.parked.store(true, std::memory_order_relaxed); }

void ThreadPool::work(int k) {
    uint32_t seen = 0;  // every job, even one announced before this thread ran
    Snapshot job{};
    // Waiting for a new job, and helping with the last one when a share of
    // it is late.
    Waiting w;
    Watch watch;
    watch.last.resize(shares_.size());  // not size(): workers are still being started
    uint32_t done = 0;
    for (;;) {
        const uint32_t s = job_.seq.load(std::memory_order_acquire);
        if (s != seen && !(s & 1)) {
            Snapshot next;
            if (!read_job(s, next)) continue;
            seen = s;
            if (job_.stop.load(std::memory_order_relaxed)) return;
            job = next;
            watch.on = false;
            // Not needed: the wait goes on, towards sleep.
            if (k >= job.n) continue;
            w = Waiting{};
            done = 0;
            const auto start = Clock::now();
            const int ran = run_share(k, k, job, done);
            if (ran > 0) publish(k, job.gen, done);
            start_watch(watch, job, Clock::now() - start, ran);
            continue;
        }
        if (!w.look()) continue;
        if (watch.on && w.waited() > watch.next) {
            watch.on = help(k, job, done, watch);
            watch.next += watch.every;
            continue;
        }
        const bool needed = k < job.n;
        if (!job_.parked.load(std::memory_order_relaxed) && !(needed ? w.time_to_sleep() : w.past_spin())) {
            w.yield_if_long();
            continue;
        }
        Nap& nap = naps_[std::size_t(k)];
        const uint32_t word = nap.word.load();
        nap.asleep.store(true);
        if (job_.seq.load() == s) wait_on(nap.word, word);
        nap.asleep.store(false, std::memory_order_relaxed);
        w = Waiting{};
    }
}
