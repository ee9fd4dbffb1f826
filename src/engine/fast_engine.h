#pragma once
// The fast engine: the same training step at the speed of the machine, with
// results bit-identical to the reference passes (reference_passes.h) on every
// processor. The weights are copied into a node-interleaved layout that
// vector units stream (see passes.h); one sweep over it computes activations
// and distances together, and applies the previous step's neighbourhood
// update on the way (a map small enough to stay in the cache takes the update
// at once instead). A map larger than a core's cache on one thread sweeps
// the next few patterns together while the squares are small (radius 1),
// reading the map once for several steps. Large maps are split over a pool
// of threads by whole blocks of nodes (thread_pool.h); the chunks of a large
// map's split sweep the next few patterns together likewise
// (ahead_on_threads.h). The passes of each
// instruction set are in passes_portable.cpp, passes_avx2.cpp and
// passes_avx512.cpp. Every map takes the copy; only a map whose copy cannot
// be allocated trains in the row table itself, with the reference passes.
//
// The caller chooses the passes (KernelPath) and the most threads a map may
// use; within that, begin() times a few sweeps of the map on a few thread
// counts (thread_count_timing.h). Later maps of the same shape take the
// count found for the first. How the engine works a map is chosen once, at
// begin (EngineMode).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/ahead_on_threads.h"
#include "engine/passes.h"
#include "engine/reference_passes.h"
#include "engine/step_engine.h"
#include "engine/sweep_ahead.h"
#include "platform/processors.h"

class ThreadPool;

enum class KernelPath { Reference, Portable, Avx2, Avx512 };

bool kernel_path_available(KernelPath path);
// The fastest path this processor runs.
KernelPath best_kernel_path();
// "reference", "portable", "avx2", "avx512".
const char* kernel_path_name(KernelPath path);

// A map on one thread whose copy of the weights is at most this many bytes
// applies each update at once rather than in the next sweep: rereading it
// from the cache costs less than fusing the update into the sweep.
constexpr std::size_t DIRECT_MAX_BYTES = std::size_t(64) << 10;

// A map split over threads in chunks whose copy of the weights is at least
// this many bytes sweeps patterns ahead on each chunk while the squares are
// small. Measured on 784 inputs and 8 or 15 threads: maps of 64 x 64 nodes
// (a copy of 12.8 MB) and larger take 1.15 to 1.25 times less per small
// step; 48 x 48 (7.2 MB) and smaller gain nothing, their shares' sweeps
// being short beside the update and the sweep of the moved block that
// sweeping ahead waits for.
constexpr std::size_t AHEAD_ON_THREADS_MIN_BYTES = std::size_t(8) << 20;

// Bytes of the network state of a run: its matrices and vectors.
std::size_t network_state_bytes(const Network& net);

// What tests and benchmarks may change of how the engine works a map; the
// defaults are the program's.
struct EngineTuning {
    // A map takes up to the engine's threads: by default as many as ran its
    // sweeps fastest (timed at begin); when not timed, by a fixed rule: a
    // map of at least parallel_min_work node x input components per step
    // takes as many as give each thread at least thread_min_work and keep
    // them all busy for the same number of chunks, a smaller one takes one.
    bool is_thread_count_timed = true;
    long parallel_min_work = 0;
    long thread_min_work = 1;
    // A map on one thread whose copy of the weights is at most this many
    // bytes takes each update at once.
    std::size_t direct_max_bytes = DIRECT_MAX_BYTES;
    // A map on one thread whose copy is at least this many bytes sweeps
    // patterns ahead: by default, a copy larger than a core's cache.
    std::size_t ahead_min_bytes = core_cache_bytes() + 1;
    // A copy of more bytes is refused as if its allocation had failed.
    std::size_t copy_max_bytes = SIZE_MAX;
    // A map on several threads whose shares are under two groups of four
    // blocks gives each thread one share for the whole training
    // (OwnedShares); false, or larger shares, split it in smaller chunks
    // (SplitOverThreads).
    bool is_share_owned = true;
    // A map on several threads whose shares are split in chunks, and whose
    // copy holds at least this many bytes of weights, sweeps patterns ahead
    // on each chunk while the squares are small (SweepAheadOnThreads); a
    // smaller one sweeps one pattern a step (SplitOverThreads).
    std::size_t ahead_on_threads_min_bytes = AHEAD_ON_THREADS_MIN_BYTES;
};

// How the fast engine works the map of one training, chosen once at begin.
enum class EngineMode {
    // In the row table itself, with the reference passes: the reference
    // path, or a map whose copy could not be allocated.
    RowTable,
    // One thread, a copy that stays in the cache: each update applied at
    // once, where its square lies, and sweeps with nothing pending.
    UpdateAtOnce,
    // One thread: each update carried into the next sweep, which applies it
    // on its way over the weights, so each step reads them once.
    UpdateInNextSweep,
    // The map split over the pool's threads by whole blocks, two chunks or
    // more per thread, each update carried into the next sweep: shares of
    // two groups of four blocks or more.
    SplitOverThreads,
    // Shares under two groups: the map split over the pool's threads, one
    // share of blocks each for the whole training, swept in one pass with
    // four blocks side by side throughout (chunks of the split would hold
    // fewer): a thread's share of the copy stays in its own cache. A
    // narrow square's update is applied by its owners just before their
    // sweep (half a block where it lies in one half), a wider one on the
    // sweep's way, each share then handed out in two halves.
    OwnedShares,
    // One thread, a copy larger than a core's cache: several patterns swept
    // together while the squares are small (sweep_ahead.h).
    SweepAhead,
    // The map split over the pool's threads in chunks as in
    // SplitOverThreads (shares of two groups of four blocks or more), a copy
    // of AHEAD_ON_THREADS_MIN_BYTES or more: while the squares are small
    // each chunk sweeps several patterns together, so that most steps only
    // merge sums already done (ahead_on_threads.h); a larger square goes
    // into the next sweep as SplitOverThreads does.
    SweepAheadOnThreads,
};

// train() brackets the steps with begin and finish. A caller that runs
// training_step itself gets begin on the first step and must call finish
// (or sync) before it reads net.Weights.
class FastEngine final : public StepEngine {
public:
    // A map takes up to threads threads; tuning tells how many, and when a
    // map on one thread takes its updates at once or sweeps patterns ahead.
    FastEngine(KernelPath path, int threads, const EngineTuning& tuning = {});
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
    int threads_in_use() const { return threads_in_use_; }
    // How the map of the current training is worked; RowTable outside one.
    EngineMode mode() const { return mode_; }

    void begin(Network& net) override;
    int16_t present(Network& net, int16_t p) override;
    void update(Network& net, int16_t p, const Square& sq) override;
    void sync(Network& net) override;
    void finish(Network& net) override;

private:
    // The sweeps the thread-count timing asks for.
    class TimedMap;

    // The blocks of chunk c: b0, b0 + step ... below b1. Spread chunks take
    // every n_chunks_-th block, so that each meets about as much of any
    // update square as every other; else a chunk is blocks in a row (see
    // spread_apart).
    struct Chunk {
        int b0, b1, step;
    };
    Chunk chunk(int c) const {
        if (spread_) return Chunk{c, lay_.n_blocks, n_chunks_};
        // The first n_blocks % n_chunks_ chunks take a block more, as spread
        // chunks do.
        const int q = lay_.n_blocks / n_chunks_, r = lay_.n_blocks % n_chunks_;
        const int b0 = c * q + (c < r ? c : r);
        return Chunk{b0, b0 + q + (c < r ? 1 : 0), 1};
    }
    // Half c / n_chunks_ of chunk c % n_chunks_, for c below 2 * n_chunks_:
    // the pool gives both halves to the chunk's thread. Spread chunks give
    // every other block to each half, else the first half of the blocks and
    // the rest; a half may hold none.
    Chunk half_chunk(int c) const {
        const Chunk k = chunk(c % n_chunks_);
        const int h = c / n_chunks_;
        if (spread_) return Chunk{k.b0 + h * k.step, k.b1, 2 * k.step};
        const int mid = k.b0 + (k.b1 - k.b0 + 1) / 2;
        return h == 0 ? Chunk{k.b0, mid, 1} : Chunk{mid, k.b1, 1};
    }
    // The chunks for threads_in_use_ threads (on one thread: one, the whole map).
    void set_chunks();
    // Whether n_blocks blocks on this many threads go in owned shares
    // (OwnedShares): when the split's chunks would hold less than a group
    // of four blocks.
    bool is_owned_for(int threads, int n_blocks) const;
    // How many chunks n_blocks blocks go in on this many threads.
    int chunks_for(int threads, int n_blocks) const;
    // job(*this, c, slot) for every chunk (or for c below n_jobs, when not
    // 0), on the threads of the map; slot is the running thread's own
    // (ThreadPool::slot).
    // backward: each thread takes its chunks from the last (ThreadPool::run).
    void run_chunks(void (*job)(FastEngine&, int c, void* slot), bool backward = false, int n_jobs = 0);
    // The job of a sweep over x_: chunk c's activations and distances into
    // out_ and dist_ (the pending update applied on the way), its blocks in
    // the order backward_ says, its nearest node folded into the thread's
    // slot.
    static void sweep_chunk(FastEngine& f, int c, void* slot);
    // The job of a sweep in OwnedShares: as sweep_chunk, but an update
    // marked apart is applied on its own first.
    static void owned_sweep_chunk(FastEngine& f, int c, void* slot);
    // The job of a step in SweepAheadOnThreads, on chunk c.
    static void ahead_chunk(FastEngine& f, int c, void* slot);
    // The job that copies chunk c's nodes from net_->Weights into the copy.
    static void copy_in_chunk(FastEngine& f, int c, void* slot);
    // The most threads worth giving the map: the fewest whose largest share
    // of blocks is as small as with all of them.
    int most_threads(long work, int n_blocks) const;
    // The copy of net's weights laid out for chunks of most threads, not yet
    // filled; false, with nothing allocated, when memory cannot hold it.
    bool allocate_copy(const Network& net, int most);
    // Sets how many threads the map takes, at most most (by the fixed rule,
    // or timed once per shape of map), and fills the copy on them.
    void fill_copy(const Network& net, int most);
    // The mode of a map on threads_in_use_ threads whose copy holds this
    // many bytes of weights.
    EngineMode mode_for(std::size_t copy_weight_bytes) const;
    void release();

    // The present of one thread: one sweep of the whole map that applies
    // the pending update on its way (none in UpdateAtOnce).
    int16_t sweep_applying_pending(Network& net, int16_t p);
    // The present of SplitOverThreads: each thread sweeps its chunks, the
    // pending update applied on the way, and the nearest nodes are merged.
    int16_t sweep_on_threads_applying_pending(Network& net, int16_t p);
    // The present of OwnedShares.
    int16_t sweep_owned_shares(Network& net, int16_t p);
    // The present of SweepAheadOnThreads.
    int16_t sweep_ahead_on_threads(Network& net, int16_t p);
    // The rows of SweepAheadOnThreads for the chunks of the map; false
    // when they cannot be allocated.
    bool begin_ahead_on_threads();
    // Pattern p swept on the threads by job, for c below n_jobs, the pending
    // update then done, and the nearest node merged from the threads.
    int16_t sweep_on_threads(Network& net, int16_t p, void (*job)(FastEngine&, int c, void* slot), int n_jobs);
    // The nearest node of the sweep just run on the threads, from each
    // thread's slot.
    int16_t merge_thread_bests();
    // The update of UpdateInNextSweep and SplitOverThreads (and of
    // SweepAhead for a square too large): pending_ for the next sweep.
    void defer_to_next_sweep(Network& net, int16_t p, const Square& sq);
    // Applies pending_ to the whole map, if active.
    void apply_pending();

    KernelPath path_;
    int threads_;
    EngineTuning tuning_;
    const StepPasses* passes_;
    ReferenceEngine row_table_engine_;  // the map of a training in RowTable mode
    std::unique_ptr<ThreadPool> pool_;  // started for the first map that needs it
    // The map shape whose thread count was last timed, and that count.
    struct MapShape {
        int n_blocks = 0, n_inputs = 0;
        bool operator==(const MapShape&) const = default;
    };
    MapShape timed_shape_;
    int timed_threads_ = 1;

    // State of one training, from begin to finish.
    bool begun_ = false;
    bool synced_ = true;  // net.Weights agrees with the copy
    EngineMode mode_ = EngineMode::RowTable;
    int threads_in_use_ = 0;
    // Each sweep goes the other way (on several threads, each thread's
    // share): a map or share larger than the cache then starts where the
    // last sweep left the cache full.
    bool backward_ = false;
    Network* net_ = nullptr;
    Interleaved lay_;
    alignas(64) PendingUpdate pending_;
    SweepAhead ahead_;                 // the patterns swept ahead in SweepAhead mode
    AheadOnThreads ahead_on_threads_;  // and in SweepAheadOnThreads
    int n_chunks_ = 0;
    bool spread_ = false;
    // What the caller writes for each step and the threads read, on lines of
    // its own. The pattern of the current sweep and its rows of out2 and
    // Euclidea; step tells this sweep's nearest nodes from older ones.
    alignas(64) const float* x_ = nullptr;
    float* out_ = nullptr;
    float* dist_ = nullptr;
    uint64_t step_ = 0;
    // OwnedShares: the pending update goes in before the sweep, not on its way.
    bool is_pending_apart_ = false;
    // OwnedShares: this sweep goes in halves of the shares (half_chunk).
    bool is_halved_ = false;
};
