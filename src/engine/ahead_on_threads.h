#pragma once
// Sweeping ahead on several threads. While the squares are small, each
// chunk of the map's split over the threads sweeps the next few patterns of
// the iteration together, loading each of its weights once for all of them,
// and keeps their rows. A step then does little on most threads: the chunks
// whose blocks the last square moved apply that update to them and sweep
// them again for the step's pattern and the ones still to come, all at
// once; every chunk finds its nearest node for the pattern of the step in
// the rows it keeps and copies its part of them into the network's rows.
// So a step is one hand-out and one merge, as before, but the sums of most
// steps were done a few steps earlier, several patterns to a load. A square
// too large (the first interval's) goes to the plain sweep on the threads,
// which carries it into the next sweep; the plain sweep serves until a
// small square comes again. Which sweep serves, and which rows a step
// takes, is set by the caller before it hands the step out; each thread
// then reads it and writes only its own chunk's lanes and state.

#include <cstdint>
#include <vector>

#include "engine/passes.h"
#include "engine/step_engine.h"
#include "net/network.h"

class AheadOnThreads {
public:
    AheadOnThreads() = default;
    ~AheadOnThreads() { release(); }
    AheadOnThreads(const AheadOnThreads&) = delete;
    AheadOnThreads& operator=(const AheadOnThreads&) = delete;

    // Rows for the patterns swept ahead over a map of lay's shape, split in
    // chunks: chunk c holds blocks[first[c]] .. blocks[first[c + 1] - 1], in
    // increasing order. Sweeping ahead, until a square too large comes.
    // False, with nothing kept, when memory cannot hold the rows.
    bool begin(const Interleaved& lay, std::vector<int32_t> blocks, std::vector<int32_t> first);
    void release();
    // Whether the last square was too large: until a small one comes, the
    // plain sweep serves, and present_step and chunk_step are not asked.
    bool is_plain_sweep() const { return is_plain_sweep_; }

    // Before pattern p's step is handed out: its rows, and the next
    // patterns of the iteration swept first when p is not among those swept.
    void present_step(Network& net, int16_t p);
    // Chunk c's part of that step: pending (if active) applied to the
    // blocks it moves, which are swept again for p and the patterns after
    // it (or, when the rows are new, every block swept for all the
    // patterns); then the chunk's nearest node for p into best and its
    // lanes of p's rows into the network's. On any thread; chunks touch
    // lanes and state of their own.
    void chunk_step(int c, const StepPasses& passes, const Interleaved& lay, const PendingUpdate& pending,
                    RangeWinner& best);
    // The square update carries into the next step: one too large drops
    // the rows, and the plain sweep serves from now; a small or empty one
    // lets the rows serve again.
    void take_square(const Interleaved& lay, const Square& sq);
    // The rows no longer agree with the copy (it took an update without
    // them); the next step sweeps anew.
    void forget() { swept_.count = 0; }

private:
    // Patterns first .. first + count - 1 of the iteration were swept
    // ahead; next is the one the next step takes. The current step takes
    // row `row`, swept anew when is_new.
    struct Swept {
        int first = 0, count = 0, next = 0;
        int row = 0;
        bool is_new = false;
        const float* x[MANY_PATTERNS] = {};
        float* out[MANY_PATTERNS] = {};
        float* dist[MANY_PATTERNS] = {};
        float* net_out = nullptr;
        float* net_dist = nullptr;
    };
    Swept swept_;
    float* rows_ = nullptr;  // their out and dist rows, a cache line per block of 16 lanes
    std::vector<int32_t> blocks_, first_;
    // Each chunk's, at its blocks' places: room for the blocks a step moves.
    std::vector<int32_t> moved_;
    bool is_plain_sweep_ = false;
};
