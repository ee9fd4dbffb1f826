#pragma once
// The network state shared by training, the files and the screen, and the
// storage of its vectors and matrices.

#include <cstdint>

using VECTOR = float*;   // heap block of floats; its size variable gives the length
using MATRIX = float**;  // row table of VECTOR rows, each row its own block

// The largest element count of one block (its 4-byte elements stay within 65535 bytes).
constexpr int16_t MAX_BLOCK_ELEMENTS = 16383;

struct Network {
    int16_t M = 0;             // map report period in iterations; 0 until fixed
    int16_t p = 0;             // current pattern
    int16_t q = 0;             // current iteration
    int32_t t = 0;             // steps taken in the current learning time interval
    float eta = 0.0f;          // learning rate of the current step
    VECTOR Dead = nullptr;     // per node: 1.0 while never updated this run, else 0.0
    int16_t Side = 0;          // side of the square output layer
    int16_t nOutputNodes = 0;  // Side * Side once the layer is square
    MATRIX out0 = nullptr;     // patterns: nPatterns x nInputNodes
    MATRIX out2 = nullptr;     // activations: nPatterns x nOutputNodes
    int16_t nPatterns = 0;
    MATRIX Euclidea = nullptr;   // squared distances: nPatterns x nOutputNodes
    VECTOR Ganadoras = nullptr;  // winner of each pattern, as a float
    MATRIX Weights = nullptr;    // nOutputNodes x nInputNodes
    int16_t nInputNodes = 0;
    int16_t nIterations = 0;
};

// Zero-filled storage. A count of 0, below 0 or above MAX_BLOCK_ELEMENTS, or
// a heap that cannot supply the block, ends the program with the
// out-of-memory message (thrown as Fatal).
void AllocateVector(VECTOR* Vector, int16_t nCols);
void AllocateColumns(MATRIX Matrix, int16_t nRows, int16_t nCols);
void AllocateMatrix(MATRIX* Pmatrix, int16_t nRows, int16_t nCols);
void FreeMatrix(MATRIX Matrix, int16_t nRows);

// Every block of the network for nPatterns, nInputNodes and nOutputNodes, in
// the order a run allocates them: out0, out2, Weights, Euclidea, Ganadoras,
// Dead. A count the allocation refuses ends the program as AllocateVector
// does; the blocks allocated before it stay for release_network.
void allocate_network(Network& net);
// Gives back the blocks in allocation order; rows is the pattern count they
// were allocated with (reading the patterns may lower nPatterns). Leaves
// every pointer null; a block never allocated is skipped.
void release_network(Network& net, int16_t rows);

// A network's blocks for as long as the holder lives, given back however its
// scope ends (a fatal error or an exception unwinding through it).
struct HeldNetwork {
    Network net;
    int16_t rows = 0;  // pattern rows allocated; reading may lower nPatterns

    HeldNetwork() = default;
    // The blocks for these counts at once.
    HeldNetwork(int16_t nPatterns, int16_t nInputNodes, int16_t nOutputNodes) {
        net.nInputNodes = nInputNodes;
        net.nOutputNodes = nOutputNodes;
        allocate(nPatterns);
    }
    ~HeldNetwork() { release_network(net, rows); }
    HeldNetwork(const HeldNetwork&) = delete;
    HeldNetwork& operator=(const HeldNetwork&) = delete;

    // The blocks for nPatterns rows and the sizes already in net.
    void allocate(int16_t nPatterns) {
        net.nPatterns = rows = nPatterns;
        allocate_network(net);
    }
};
