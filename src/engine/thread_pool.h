#pragma once
// Worker threads for the training passes: started once and reused for every
// step. A job is a number of chunks; thread k owns chunks k, k + n, k + 2n
// ..., so a thread sweeps the same part of the map at every step and finds
// it in its own cache, and a stretch of chunks that costs more than the rest
// is shared by every thread. A thread that has finished its
// share and still waits as long as its share took watches the others: the
// rest of a share that has not moved for two of its chunk times is taken
// over, so a thread that lost its processor holds the step up for a few
// microseconds, not for a time slice. A share that is merely slower keeps
// its chunks: taking them would carry its part of the map to another cache,
// and make the next step slower still.
//
// The hand-off touches few cache lines: the caller announces a job with one
// line that every worker reads; each thread reports on a line of its own,
// which also carries what the job leaves for the caller (slot), so the
// caller's merge reads the lines it polls anyway. Claiming a chunk of one's
// own share touches only a line that stays in one's own cache.
//
// Nobody is pinned: several programs on one machine must be free to spread
// over its processors. A waiting thread spins briefly, then yields (so a
// thread of the same program waiting for this processor gets it), then
// sleeps on a futex until woken; a worker the current job does not need
// sleeps after the spin, and park() sends the workers to sleep at once, so
// threads a map does not use, and a program that is not training, use no
// processor. Handing out a job
// allocates nothing and makes no system call unless somebody sleeps.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

class ThreadPool {
public:
    // Bytes of the slot each thread has for what its chunks leave the caller.
    static constexpr std::size_t SLOT_BYTES = 48;
    // fn(arg, chunk, slot): slot is the running thread's own.
    using Job = void (*)(void* arg, int chunk, void* slot);

    // n_threads counts the caller: n_threads - 1 workers are started, or as
    // many as the system lets start (size() says).
    explicit ThreadPool(int n_threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return int(workers_.size()) + 1; }

    // Runs fn once for every chunk c in 0 .. n_chunks - 1 on up to n threads,
    // the caller among them; returns when all have returned. On one thread
    // the caller runs them all, in order. Backward: each thread runs its
    // share from its last chunk to its first (on one thread, from the last
    // chunk down): a share a little larger than the cache then starts where
    // the last job left the cache full.
    void run(int n, int n_chunks, Job fn, void* arg, bool backward = false);

    // The slot of thread k (0: the caller). What the last run wrote there is
    // the caller's to read until the next run; a thread that ran no chunk
    // of it left its slot as it was.
    void* slot(int k) { return reports_[std::size_t(k)].slot; }

    // The workers sleep until the next run.
    void park();

private:
    // The job of generation gen, published like a sequence lock: seq is odd
    // while the caller writes, so a worker never mixes two jobs.
    struct alignas(64) Announcement {
        std::atomic<uint32_t> seq{0};  // also the word sleeping workers wait on
        std::atomic<uint64_t> gen{0};
        std::atomic<Job> fn{nullptr};
        std::atomic<void*> arg{nullptr};
        std::atomic<int> n{0};
        std::atomic<int> n_chunks{0};
        std::atomic<bool> backward{false};
        std::atomic<bool> parked{false};
        std::atomic<bool> stop{false};
    };
    // Thread k's share of a job: the generation (its low TAG_BITS) above the
    // number of its chunks claimed so far. One atomic step claims a chunk
    // of the job whose generation it names; a share still tagged with an
    // older job is fresh.
    struct alignas(64) Share {
        std::atomic<uint64_t> word{0};
    };
    // Chunks thread k has run of job gen; then what they left the caller.
    struct alignas(64) Report {
        std::atomic<uint64_t> gen{0};
        std::atomic<uint32_t> count{0};
        alignas(8) unsigned char slot[SLOT_BYTES]{};
    };
    // What a thread knows of the job it works on.
    struct Snapshot {
        uint64_t gen;
        Job fn;
        void* arg;
        int n, n_chunks;
        bool backward;
    };

    // A thread's watch over the other shares of a job it has done its part of.
    struct Watch {
        std::vector<uint64_t> last;  // each share's word at the last look
        std::chrono::steady_clock::duration next{}, every{};
        bool on = false;
    };
    void start_watch(Watch& watch, const Snapshot& job, std::chrono::steady_clock::duration own, int ran) const;

    void work(int k);
    bool read_job(uint32_t seq, Snapshot& job) const;
    // The next chunk of share k of job, or -1 when none is left.
    int claim(int k, const Snapshot& job);
    // Runs what is left of share k; returns how many chunks it ran.
    int run_share(int self, int k, const Snapshot& job, uint32_t& done);
    // Whether share k of job has no chunk left to claim, by its word v.
    bool used_up(int k, const Snapshot& job, uint64_t v) const;
    // Takes the rest of each other share that has stood still since the
    // last look; false when no share has chunks left.
    bool help(int self, const Snapshot& job, uint32_t& done, Watch& watch);
    void publish(int self, uint64_t gen, uint32_t done);
    int chunks_done(uint64_t gen) const;

    std::vector<std::thread> workers_;
    std::vector<Share> shares_;
    std::vector<Report> reports_;
    // Where worker k sleeps: the caller wakes only the sleepers a job needs.
    struct alignas(64) Nap {
        std::atomic<uint32_t> word{0};
        std::atomic<bool> asleep{false};
    };
    std::vector<Nap> naps_;
    std::vector<uint64_t> last_used_;  // the caller's own: the job that last used each share
    Watch caller_watch_;
    Announcement job_;
    alignas(64) std::atomic<uint32_t> caller_wake_{0};  // the word a sleeping caller waits on
    std::atomic<bool> caller_sleeps_{false};
};
