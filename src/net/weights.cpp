/*
 * Gives a network's weight table its starting values, from a file or from a seeded generator, and
 * writes the table out as text. Both ways in end each row with normalizeweights before starting
 * the next, so a row is scaled only once its inputs are in place. Writing has two steps:
 * write_weights_file completes an output its caller owns, and writeweights then places it.
 */
#include "net/weights.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "net/number_text.h"
#include "net/value_reader.h"
#include "net/vector_arith.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/output_file.h"
#include "platform/processors.h"

namespace {

[[noreturn]] void cannot_open(const char* name) { fatal(std::string("can't open file ") + name + "\n"); }

}  // namespace

// The clock's seconds are cut to their low 16 bits, so these seeds repeat after 65536 seconds.
uint16_t random_weights_seed(std::optional<uint16_t> seed) { return seed ? *seed : uint16_t(std::time(nullptr)); }

void randomweights(Network& net, RandomSource& rng, uint16_t seed) {
    rng.srand(seed);
    for (int16_t i = 0; i < net.nOutputNodes; ++i) {
        // One sequence is drawn row by row; swapping the loops would give other weights for the
        // same seed.
        for (int16_t j = 0; j < net.nInputNodes; ++j) net.Weights[i][j] = float(rng.rand() / 32767.0);
        normalizeweights(net, i);
    }
}

bool is_random_weights(const char* szWeights) { return std::strcmp(szWeights, "RAMDOM") == 0; }

void readweights(Network& net, RandomSource& rng, const char* szWeights, std::optional<uint16_t> seed) {
    if (is_random_weights(szWeights)) {
        randomweights(net, rng, random_weights_seed(seed));
        return;
    }

    std::unique_ptr<FILE, int (*)(FILE*)> fp(open_data_file(szWeights), std::fclose);
    if (!fp) cannot_open(szWeights);
    ValueReader in{fp.get(), szWeights};
    // A value that cannot be read leaves its weight at 0.0, and so does
    // every weight after it: reading stops there.
    bool reading = true;
    // The rows go on after reading has stopped, so a half-filled row is still scaled: with 3
    // inputs and a bad fifth value, row 1 holds one value, which becomes 1 or -1 unless it was 0.
    for (int16_t i = 0; i < net.nOutputNodes; ++i) {
        for (int16_t j = 0; j < net.nInputNodes && reading; ++j) reading = read_value(in, net.Weights[i][j]);
        normalizeweights(net, i);
    }
    if (const std::string stop = stop_notice(in); !stop.empty()) say(stop);
}

void normalizeweights(Network& net, int16_t j) { scale_to_unit_length(net.Weights[j], net.nInputNodes); }

void weights_out_refused(const char* szWeightsOut) { cannot_open(szWeightsOut); }

void write_weights_file(const Network& net, const char* szWeightsOut, OutputFile& out, int threads) {
    if (!open_output(out, szWeightsOut)) cannot_open(szWeightsOut);
    write_fixed6_lines(out, net.Weights, net.nOutputNodes, net.nInputNodes, threads);
    complete_output_or_stop(out);
}

void writeweights(const Network& net, const char* szWeightsOut) {
    OutputFile out;
    write_weights_file(net, szWeightsOut, out, processors_available());
    place_output_or_stop(out);
}
