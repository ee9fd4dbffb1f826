/*
 * Allocates and frees the network's vectors and row-table matrices. Each block's pointer is stored
 * before the next allocation begins, so a fatal error partway leaves what was obtained so far
 * reachable. Release nulls each field after freeing it, so a second call finds nothing to free.
 */
#include "net/network.h"

#include <cstdlib>
#include <cstring>

#include "platform/fatal.h"

namespace {

[[noreturn]] void out_of_memory() { fatal(" Sorry Not enough memory for nodes !\n"); }

bool valid_count(int16_t n) { return n >= 1 && n <= MAX_BLOCK_ELEMENTS; }

}  // namespace

// Zeroed, and starting on a cache line: the fast passes store whole vectors
// into the rows, and a store across two lines costs two.
void AllocateVector(VECTOR* Vector, int16_t nCols) {
    // Rounds up to whole 64-byte lines, since aligned_alloc wants a multiple of its alignment: 17
    // floats are 68 bytes and become 128.
    const size_t bytes = (size_t(nCols) * sizeof(float) + 63) / 64 * 64;
    *Vector = valid_count(nCols) ? static_cast<VECTOR>(std::aligned_alloc(64, bytes)) : nullptr;
    if (!*Vector) out_of_memory();
    std::memset(*Vector, 0, bytes);
}

void AllocateColumns(MATRIX Matrix, int16_t nRows, int16_t nCols) {
    for (int16_t r = 0; r < nRows; ++r) AllocateVector(&Matrix[r], nCols);
}

void AllocateMatrix(MATRIX* Pmatrix, int16_t nRows, int16_t nCols) {
    *Pmatrix = valid_count(nRows) ? static_cast<MATRIX>(std::calloc(size_t(nRows), sizeof(VECTOR))) : nullptr;
    if (!*Pmatrix) out_of_memory();
    // calloc left every row pointer null, so if a row fails here, FreeMatrix can still run over
    // the whole table.
    AllocateColumns(*Pmatrix, nRows, nCols);
}

void FreeMatrix(MATRIX Matrix, int16_t nRows) {
    if (!Matrix) return;
    for (int16_t r = 0; r < nRows; ++r) std::free(Matrix[r]);
    std::free(Matrix);
}

void allocate_network(Network& net) {
    AllocateMatrix(&net.out0, net.nPatterns, net.nInputNodes);
    AllocateMatrix(&net.out2, net.nPatterns, net.nOutputNodes);
    AllocateMatrix(&net.Weights, net.nOutputNodes, net.nInputNodes);
    AllocateMatrix(&net.Euclidea, net.nPatterns, net.nOutputNodes);
    AllocateVector(&net.Ganadoras, net.nPatterns);
    AllocateVector(&net.Dead, net.nOutputNodes);
}

void release_network(Network& net, int16_t rows) {
    FreeMatrix(net.out0, rows);
    net.out0 = nullptr;
    FreeMatrix(net.out2, rows);
    net.out2 = nullptr;
    // The row count is nOutputNodes as it stands now, so it must not change between allocation and
    // release.
    FreeMatrix(net.Weights, net.nOutputNodes);
    net.Weights = nullptr;
    FreeMatrix(net.Euclidea, rows);
    net.Euclidea = nullptr;
    std::free(net.Ganadoras);
    net.Ganadoras = nullptr;
    std::free(net.Dead);
    net.Dead = nullptr;
}
