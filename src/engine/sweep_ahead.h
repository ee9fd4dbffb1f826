#pragma once
// Sweeping ahead. A map larger than a core's cache, on one thread, is read
// from memory at every step, and a step lasts as long as that read. While
// the squares are small (radius 1), the next few patterns of the iteration
// are swept together instead, reading the map once for several steps; each
// update is applied at once, and only the blocks its square moved are swept
// again for the patterns still to come, so every pattern's rows are what a
// sweep at its own step would give. A square too large for that (the first
// interval's) goes to the plain sweep, which carries it into the next sweep;
// the plain sweep serves until a small square comes again. Patterns
// presented with no update between them (the report's last presentation)
// are swept ahead too.

#include <cstdint>
#include <vector>

#include "engine/passes.h"
#include "engine/step_engine.h"
#include "net/network.h"

// Whether sq moves few enough blocks that sweeping them again for the
// patterns swept ahead costs less than what sweeping ahead saves.
bool is_small_square(const Interleaved& lay, const Square& sq);

class SweepAhead {
public:
    // Rows for the patterns swept ahead over a map of lay's shape; sweeping
    // ahead, until a square too large comes.
    void begin(const Interleaved& lay);
    // No pattern swept ahead; the plain sweep is off.
    void release();
    // Whether the last square was too large: until a small one comes, the
    // plain sweep serves, and present and update are not asked here.
    bool is_plain_sweep() const { return is_plain_sweep_; }

    // What StepEngine::present does, for pattern p: its rows as swept ahead,
    // the next patterns of the iteration swept first (the pending update
    // applied before) when p is not among those swept.
    int16_t present(Network& net, int16_t p, const StepPasses& passes, const Interleaved& lay, PendingUpdate& pending);
    // What StepEngine::update does, for step p and square sq: at once (the
    // pending update first), then the rows of the patterns still to come
    // swept again over the blocks it moved. False when the square is too
    // large: nothing is done, and the plain sweep serves from now.
    bool update(Network& net, int16_t p, const Square& sq, const StepPasses& passes, const Interleaved& lay,
                PendingUpdate& pending);

private:
    // Patterns first .. first + count - 1 of the iteration were swept
    // ahead; next is the one the next present takes. Their rows (out and
    // dist, in rows_, set at begin) are current: each update sweeps the
    // blocks it moved again for the patterns from next on.
    struct Swept {
        int first = 0, count = 0, next = 0;
        const float* x[MANY_PATTERNS] = {};
        float* out[MANY_PATTERNS] = {};
        float* dist[MANY_PATTERNS] = {};
    };
    Swept swept_;
    std::vector<float> rows_;          // their out and dist rows
    std::vector<int32_t> all_blocks_;  // 0, 1, ... n_blocks - 1
    std::vector<int32_t> moved_;       // the blocks an update moved
    bool is_plain_sweep_ = false;
};
