#pragma once
#include <cstdint>
#include <optional>

#include "net/network.h"
#include "net/random.h"
#include "platform/output_file.h"

// Fills Weights from the file szWeights, or at random for the exact name
// "RAMDOM" (from seed when one is given, else from the clock), and scales
// every row to unit length. Reading stops at the first text that is not a
// number, with a line that names it; a value that is infinite or NaN ends
// the program.
void readweights(Network& net, RandomSource& rng, const char* szWeights, std::optional<uint16_t> seed = {});
// Whether szWeights asks for random weights ("RAMDOM") rather than naming a file.
bool is_random_weights(const char* szWeights);
// The seed of random weights: the one given, so that a run can be repeated;
// else the clock.
uint16_t random_weights_seed(std::optional<uint16_t> seed);
// Reseeds rng with seed and fills Weights from it, row by row, each row
// scaled to unit length: the random weights of "RAMDOM".
void randomweights(Network& net, RandomSource& rng, uint16_t seed);
// Scales row j of Weights to unit length in place; a row of length 0 is left as it is.
void normalizeweights(Network& net, int16_t j);
// Writes every weight with "%f\n", node by node; the file is replaced only
// once complete, and a failed write ends the program.
void writeweights(const Network& net, const char* szWeightsOut);
// writeweights up to the moment the file would replace its name, on up to
// `threads` threads (writeweights: the processors available): out holds
// the completed file for place_output. A file that cannot be created ends
// the program with weights_out_refused's message.
void write_weights_file(const Network& net, const char* szWeightsOut, OutputFile& out, int threads);
// Ends the program: "can't open file NAME".
[[noreturn]] void weights_out_refused(const char* szWeightsOut);
