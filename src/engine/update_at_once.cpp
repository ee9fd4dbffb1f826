#include "engine/update_at_once.h"

void update_at_once(const StepPasses& passes, const Interleaved& lay, Network& net, int16_t p, const Square& sq) {
    // The pass clears the dead flags of the nodes it moves.
    PendingUpdate u;
    u.active = true;
    u.x = net.out0[p];
    u.eta = double(net.eta);
    u.sq = sq;
    u.dead = net.Dead;
    const int b0 = (sq.top * lay.side + sq.left) / lay.lanes;
    const int b1 = (sq.bottom * lay.side + sq.right) / lay.lanes + 1;
    passes.apply(lay, u, b0 > 0 ? b0 : 0, b1 < lay.n_blocks ? b1 : lay.n_blocks, 1);
}
