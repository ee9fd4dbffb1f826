#pragma once
// The fast engine: the same training step at the speed of the machine, with
// results bit-identical to the reference passes of training.cpp on every
// processor. The weights are copied into a node-interleaved layout that
// vector units stream (see passes.h); one sweep over it computes activations
// and distances together, and applies the previous step's neighbourhood
// update on the way (a map small enough to stay in the cache takes the update
// at once instead). Large maps are split over a pool of threads by whole
// blocks of nodes (thread_pool.h). The passes of each instruction set are in
// passes_portable.cpp, passes_avx2.cpp and passes_avx512.cpp. Every map takes
// the copy; only a map whose copy cannot be allocated trains in the row
// table itself, with the reference passes.
//
// Environment, read when a FastEngine is made:
//   MORVANE_KERNEL=reference|portable|avx2|avx512  forces a set of passes
//       (tests, benchmarks); reference trains in the row table with the
//       reference passes. Unset: avx512 where the processor has AVX-512 F and
//       DQ, else avx2 where it has AVX2 and FMA, else portable. A set the processor cannot run gives way to the best one,
//       with a notice.
//   MORVANE_THREADS=n  the most threads a map may use. Default: the
//       processors this process may run on.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/fast/passes.h"
#include "driver/step_engine.h"

class ThreadPool;

enum class KernelPath { Reference, Portable, Avx2, Avx512 };

bool kernel_path_available(KernelPath path);
// The fastest path this processor runs.
KernelPath best_kernel_path();
// "reference", "portable", "avx2", "avx512".
const char* kernel_path_name(KernelPath path);
// MORVANE_KERNEL, else the best path.
KernelPath kernel_path_from_environment();

// Below this many node x input components per step a map runs on one thread:
// handing the work to other threads would cost more than it saves.
constexpr long PARALLEL_MIN_WORK = 16384;
// Each thread takes at least this much of a step.
constexpr long THREAD_MIN_WORK = 8192;
// A map on one thread whose copy of the weights is at most this many bytes
// applies each update at once rather than in the next sweep: rereading it
// from the cache costs less than fusing the update into the sweep.
constexpr std::size_t DIRECT_MAX_BYTES = std::size_t(64) << 10;

// Bytes of the network state of a run: its matrices and vectors.
std::size_t network_state_bytes(const Network& net);

// train() brackets the steps with begin and finish. A caller that runs
// training_step itself gets begin on the first step and must call finish
// (or sync) before it reads net.Weights.
class FastEngine final : public StepEngine {
public:
    // Path and threads from the environment.
    FastEngine();
    // A map of at least parallelMinWork node x input components per step
    // takes up to threads threads, each with at least threadMinWork. One on a
    // single thread with a copy of at most directMaxBytes takes its updates
    // at once.
    FastEngine(KernelPath path, int threads, long parallelMinWork = PARALLEL_MIN_WORK,
               long threadMinWork = THREAD_MIN_WORK, std::size_t directMaxBytes = DIRECT_MAX_BYTES);
    ~FastEngine() override;
    FastEngine(const FastEngine&) = delete;
    FastEngine& operator=(const FastEngine&) = delete;

    KernelPath path() const { return path_; }
    int threads() const { return threads_; }
    // Nodes per block of the copy.
    int lanes() const { return passes_->lanes; }
    // Threads the map of the current training uses; 0 when the map works in
    // the row table itself with the reference passes (the reference path, or
    // a copy that could not be allocated).
    int threads_in_use() const { return used_; }
    // A copy of more than bytes is refused as if its allocation had failed,
    // from the next begin on (tests).
    void limit_copy(std::size_t bytes) { copyMaxBytes_ = bytes; }

    void begin(Network& net) override;
    int16_t present(Network& net, int16_t p) override;
    void update(Network& net, int16_t p, const Square& sq) override;
    void sync(Network& net) override;
    void finish(Network& net) override;

private:
    // The blocks of chunk c: the unit of work handed to a thread.
    int chunk_begin(int c) const { return c * chunkBlocks_; }
    int chunk_end(int c) const { return (c + 1) * chunkBlocks_ < lay_.nBlocks ? (c + 1) * chunkBlocks_ : lay_.nBlocks; }
    // Chunks of this many blocks (on one thread: the whole map).
    void set_chunks(int blocks);
    // job(*this, c) for every chunk, on the threads of the map.
    void run_chunks(void (*job)(FastEngine&, int c));
    void release();

    KernelPath path_;
    int threads_;
    long parallelMinWork_;
    long threadMinWork_;
    std::size_t directMaxBytes_;
    std::size_t copyMaxBytes_ = SIZE_MAX;
    const StepPasses* passes_;
    ReferenceEngine rows_;  // a map that works in the row table
    std::unique_ptr<ThreadPool> pool_;  // started for the first map that needs it

    // State of one training, from begin to finish.
    bool begun_ = false;
    bool synced_ = true;  // net.Weights agrees with the copy
    int used_ = 0;
    // A map whose copy stays in the cache takes each update at once, where
    // the square lies, and sweeps with nothing pending.
    bool direct_ = false;
    // On one thread each sweep goes the other way: a map larger than the
    // cache then starts where the last sweep left the cache full.
    bool backward_ = false;
    Network* net_ = nullptr;
    Interleaved lay_;
    PendingUpdate pending_;
    int chunkBlocks_ = 0;
    int nChunks_ = 0;
    RangeWinner* results_ = nullptr;  // one per chunk
    // The pattern of the current sweep and its rows of out2 and Euclidea.
    const float* x_ = nullptr;
    float* out_ = nullptr;
    float* dist_ = nullptr;
};
