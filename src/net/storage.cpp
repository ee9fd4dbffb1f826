/*
 * Allocates zero-filled vectors and matrices, a matrix being an array of row pointers with each
 * row its own block. A count out of range ends the program with the same message as a failed
 * allocation.
 */
#include <cstdlib>

#include "platform/fatal.h"
#include "net/network.h"

namespace {

[[noreturn]] void out_of_memory() { fatal(" Sorry Not enough memory for nodes !\n"); }

bool valid_count(int16_t n) { return n >= 1 && n <= MAX_BLOCK_ELEMENTS; }

}  // namespace

void AllocateVector(VECTOR* Vector, int16_t nCols) {
    *Vector = valid_count(nCols) ? static_cast<VECTOR>(std::calloc(size_t(nCols), sizeof(float))) : nullptr;
    if (!*Vector) out_of_memory();
}

void AllocateColumns(MATRIX Matrix, int16_t nRows, int16_t nCols) {
    for (int16_t r = 0; r < nRows; ++r) AllocateVector(&Matrix[r], nCols);
}

void AllocateMatrix(MATRIX* Pmatrix, int16_t nRows, int16_t nCols) {
    *Pmatrix = valid_count(nRows) ? static_cast<MATRIX>(std::calloc(size_t(nRows), sizeof(VECTOR))) : nullptr;
    if (!*Pmatrix) out_of_memory();
    AllocateColumns(*Pmatrix, nRows, nCols);
}

// nRows must be the count the matrix was allocated with: a smaller one leaks rows, a larger one
// reads past the pointer array.
void FreeMatrix(MATRIX Matrix, int16_t nRows) {
    if (!Matrix) return;
    for (int16_t r = 0; r < nRows; ++r) std::free(Matrix[r]);
    std::free(Matrix);
}
