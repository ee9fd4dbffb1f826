#pragma once
// Worker threads for the training passes: started once and reused for every
// step. A job runs on several threads at once, the caller being thread 0,
// and returns when all of them have finished. Between jobs a worker spins,
// then yields, then sleeps on a condition variable; park() sends the workers
// to sleep at once, so a program that is not training uses no processor.
// Handing out a job allocates nothing and makes no system call unless a
// worker has gone to sleep.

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

    // Runs fn(arg, k) for k = 0 .. n - 1, k = 0 on the calling thread, and
    // returns when every one has returned. n is at most size().
    void run(int n, void (*fn)(void* arg, int k), void* arg);

    // The workers sleep until the next run.
    void park();

private:
    void work(int k);
    uint64_t wait_for_job(uint64_t seen);

    std::vector<std::thread> workers_;
    // The job; written before generation_ moves on, read after.
    void (*fn_)(void*, int) = nullptr;
    void* arg_ = nullptr;
    int n_ = 0;
    alignas(64) std::atomic<uint64_t> generation_{0};
    alignas(64) std::atomic<int> running_{0};  // workers that have not yet answered the current job
    alignas(64) std::atomic<int> sleepers_{0};
    std::atomic<bool> parked_{false};
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::condition_variable cv_;
};

// MORVANE_THREADS when it holds a count of at least 1, else the number of
// processors this process may run on.
int default_thread_count();
