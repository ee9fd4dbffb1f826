#pragma once
// Worker threads for the training passes: started once and reused for every
// step. A job is a number of chunks; each thread first runs the chunks of
// its own share, in order, then helps with the shares of the others, so a
// thread that lost its processor for a moment holds nobody up for long. The
// caller is thread 0 and run() returns when every chunk is done.
//
// Between jobs a worker spins, then yields, then sleeps on a condition
// variable; park() sends the workers to sleep at once, so a program that is
// not training uses no processor. Handing out a job allocates nothing and
// makes no system call, except on the first job after a park.
//
// While the pool is busy every thread, the caller included, keeps to a
// processor of its own (when there are processors enough): left to itself
// the scheduler at times puts two spinning threads on one processor, and a
// step then waits a whole time slice for the second. park() gives the
// caller its processors back.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class ThreadPool {
public:
    // nThreads counts the caller: nThreads - 1 workers are started.
    explicit ThreadPool(int nThreads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return int(workers_.size()) + 1; }

    // Runs fn(arg, c) once for every chunk c in 0 .. nChunks - 1 on up to n
    // threads, the caller among them; returns when all have returned.
    void run(int n, int nChunks, void (*fn)(void* arg, int chunk), void* arg);

    // The workers sleep until the next run; the caller may run anywhere again.
    void park();

private:
    struct alignas(64) Share {
        // Next chunk in bits 0-23, end of the share in bits 24-47, the low
        // bits of the job's generation above, so that one atomic step claims
        // a chunk of the job the share now holds, or none.
        std::atomic<uint64_t> next{0};
    };
    // What a worker has done: chunks of the job of generation gen. Each
    // worker writes its own, so finishing costs no contended counter.
    struct alignas(64) Report {
        std::atomic<uint64_t> value{0};  // gen << 32 | count
        uint32_t gen = 0;                // the worker's own copy
        uint32_t count = 0;
    };

    void work(int k);
    int take_share(Share& share, uint64_t g, Report* report);
    int take_chunks(int k, int n, uint64_t g, Report* report);
    uint64_t wait_for_job(uint64_t seen);
    void pin_caller();
    void unpin_caller();

    std::vector<std::thread> workers_;
    std::vector<Share> shares_;
    std::vector<Report> reports_;  // one per thread; the caller's is unused
    std::vector<int> cpus_;  // processor of each thread, the caller's first; empty: none pinned
    // The job; written before the shares are set, read after a chunk is claimed.
    void (*fn_)(void*, int) = nullptr;
    void* arg_ = nullptr;
    std::atomic<int> n_{0};
    alignas(64) std::atomic<uint64_t> generation_{0};
    alignas(64) std::atomic<int> sleepers_{0};
    std::atomic<bool> parked_{false};
    std::atomic<bool> stop_{false};
    bool callerPinned_ = false;
    std::vector<unsigned long> callerMask_;  // the caller's processors before pin_caller
    std::mutex m_;
    std::condition_variable cv_;
};

// The most threads MORVANE_THREADS may ask for.
constexpr long MAX_THREADS = 1024;
// MORVANE_THREADS (a count from 1 to MAX_THREADS; any other value stops the
// program) when set, else the number of processors this process may run on.
int default_thread_count();
