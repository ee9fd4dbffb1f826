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
// of threads by whole blocks of nodes (thread_pool.h). The passes of each
// instruction set are in passes_portable.cpp, passes_avx2.cpp and
// passes_avx512.cpp. Every map takes the copy; only a map whose copy cannot
// be allocated trains in the row table itself, with the reference passes.
//
// The caller chooses the passes (KernelPath) and the most threads a map may
// use. Within that, begin() times a few sweeps of the map on a few thread
// counts, each sweep carrying an update of the whole map as the first
// interval's steps do, and keeps the fastest: what a thread costs depends on
// the map and on the machine. Later maps of the same shape take the count
// found for the first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/passes.h"
#include "engine/reference_passes.h"
#include "engine/step_engine.h"
#include "platform/processors.h"

class ThreadPool;

enum class KernelPath { Reference, Portable, Avx2, Avx512 };

bool kernel_path_available(KernelPath path);
// The fastest path this processor runs.
KernelPath best_kernel_path();
// "reference", "portable", "avx2", "avx512".
const char* kernel_path_name(KernelPath path);

// A thread count whose sweep is within this factor of the fastest is as
// good: it leaves processors to others.
constexpr double MEASURE_TIE = 1.02;

// The thread counts worth timing for a map of n_blocks blocks, at most most:
// from most down to 1 in steps of about a quarter, each the fewest threads
// whose largest share of blocks is that large.
std::vector<int> thread_counts_to_time(int most, int n_blocks);
// Of (threads, seconds) pairs, the fewest threads within MEASURE_TIE of the
// fastest; 1 when there are none.
int fastest_thread_count(const std::vector<std::pair<int, double>>& times);

// A map on one thread whose copy of the weights is at most this many bytes
// applies each update at once rather than in the next sweep: rereading it
// from the cache costs less than fusing the update into the sweep.
constexpr std::size_t DIRECT_MAX_BYTES = std::size_t(64) << 10;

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
};

// train() brackets the steps with begin and finish. A caller that runs
// training_step itself gets begin on the first step and must call finish
// (or sync) before it reads net.Weights.
class FastEngine final : public StepEngine {
public:
    // A map takes up to threads threads (see EngineTuning). One on a single
    // thread with a small copy takes its updates at once; one with a copy
    // larger than a core's cache sweeps patterns ahead: while the squares
    // are small, it sweeps the next few patterns of the iteration together,
    // reading the map once for several steps; after each step only the
    // blocks the square moved are swept again for the patterns still to
    // come.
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
    int threads_in_use() const { return used_; }

    void begin(Network& net) override;
    int16_t present(Network& net, int16_t p) override;
    void update(Network& net, int16_t p, const Square& sq) override;
    void sync(Network& net) override;
    void finish(Network& net) override;

private:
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
    // The chunks for used_ threads (on one thread: one, the whole map).
    void set_chunks();
    // job(*this, c, slot) for every chunk, on the threads of the map; slot
    // is the running thread's own (ThreadPool::slot).
    // backward: each thread takes its chunks from the last (ThreadPool::run).
    void run_chunks(void (*job)(FastEngine&, int c, void* slot), bool backward = false);
    // The job of a sweep over x_: chunk c's activations and distances into
    // out_ and dist_, its blocks in the order backward_ says, its nearest
    // node folded into the thread's slot.
    static void sweep_chunk(FastEngine& f, int c, void* slot);
    // The job that copies chunk c's nodes from net_->Weights into the copy.
    static void copy_in_chunk(FastEngine& f, int c, void* slot);
    // The most threads worth giving the map: the fewest whose largest share
    // of blocks is as small as with all of them.
    int most_threads(long work, int n_blocks) const;
    // Of the thread counts up to most, the one whose sweeps run fastest.
    int measured_threads(int most, int n_blocks);
    void release();
    // Whether a square moves few enough blocks that sweeping them again for
    // the patterns swept ahead costs less than what sweeping ahead saves.
    bool small_square(const Square& sq) const;
    // present and update while patterns are swept ahead.
    int16_t present_ahead(Network& net, int16_t p);
    // false: the square is too large, and goes the usual way.
    bool update_ahead(Network& net, int16_t p, const Square& sq);
    // Applies pending_ to the whole map, if active.
    void apply_pending();
    // Applies the update of step p (square sq, not empty) now, on this thread.
    void apply_now(Network& net, int16_t p, const Square& sq);

    KernelPath path_;
    int threads_;
    EngineTuning tuning_;
    const StepPasses* passes_;
    ReferenceEngine rows_;              // a map that works in the row table
    std::unique_ptr<ThreadPool> pool_;  // started for the first map that needs it
    // The map shape whose thread count was last timed, and that count.
    struct MeasuredFor {
        int n_blocks = 0, n_inputs = 0;
        bool operator==(const MeasuredFor&) const = default;
    };
    MeasuredFor measuredFor_;
    int measuredCount_ = 1;

    // State of one training, from begin to finish.
    bool begun_ = false;
    bool synced_ = true;  // net.Weights agrees with the copy
    int used_ = 0;
    // A map whose copy stays in the cache takes each update at once, where
    // the square lies, and sweeps with nothing pending.
    bool direct_ = false;
    // Each sweep goes the other way (on several threads, each thread's
    // share): a map or share larger than the cache then starts where the
    // last sweep left the cache full.
    bool backward_ = false;
    Network* net_ = nullptr;
    Interleaved lay_;
    alignas(64) PendingUpdate pending_;
    // Sweeping ahead: the map may (ahead_), and the last square was small,
    // so the next present sweeps ahead (aheadNext_).
    bool ahead_ = false;
    bool aheadNext_ = false;
    // Patterns first .. first + count - 1 of the iteration were swept
    // ahead; next is the one the next present takes. Their rows (out and
    // dist, in aheadRows_, set at begin) are current: each update sweeps
    // the blocks it moved again for the patterns from next on.
    struct Ahead {
        int first = 0, count = 0, next = 0;
        const float* x[MANY_PATTERNS] = {};
        float* out[MANY_PATTERNS] = {};
        float* dist[MANY_PATTERNS] = {};
    };
    Ahead swept_;
    std::vector<float> aheadRows_;    // their out and dist rows
    std::vector<int32_t> allBlocks_;  // 0, 1, ... n_blocks - 1
    std::vector<int32_t> moved_;      // the blocks an update moved
    int n_chunks_ = 0;
    bool spread_ = false;
    // What the caller writes for each step and the threads read, on lines of
    // its own. The pattern of the current sweep and its rows of out2 and
    // Euclidea; step tells this sweep's nearest nodes from older ones.
    alignas(64) const float* x_ = nullptr;
    float* out_ = nullptr;
    float* dist_ = nullptr;
    uint64_t step_ = 0;
};
