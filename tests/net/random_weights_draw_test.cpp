// Random weights are the draws of the source over its largest value, each
// node then scaled to unit length, bit for bit: a map trained from them must
// give the same files as the program it replaces, to the last digit.

#include <vector>

#include "net/vector_arith.h"
#include "net/weights.h"
#include "net_fixture.h"

namespace {

TEST(RandomWeightsDraw, AreTheDrawsOverTheLargestValueScaledBitForBit) {
    for (const int16_t nInput : {2, 3, 7}) {
        AllocatedNetwork a(1, nInput, 64);
        RandomSource rng;
        readweights(a.net, rng, "RAMDOM", 2024);

        RandomSource replay;
        replay.srand(2024);
        for (int i = 0; i < 64; ++i) {
            std::vector<float> row(static_cast<size_t>(nInput));
            for (float& w : row) w = float(replay.rand() / 32767.0);
            scale_to_unit_length(row.data(), nInput);
            for (int j = 0; j < nInput; ++j)
                ASSERT_EQ(a.net.Weights[i][j], row[size_t(j)]) << nInput << " inputs, node " << i << ", weight " << j;
        }
    }
}

}  // namespace
