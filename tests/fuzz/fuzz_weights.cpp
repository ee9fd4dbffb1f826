// The weights file reader on any bytes: the first two bytes choose the map
// (1..16 components, 1..64 nodes), the rest is the file.

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "fuzz_support.h"
#include "net/value_reader.h"
#include "net/weights.h"
#include "platform/fatal.h"

namespace {

// The values the reader should have taken: as many as the map holds, up to
// the first text that is no number, zeros after.
std::vector<float> values_in(const char* file, size_t count) {
    std::vector<float> v(count, 0.0f);
    FILE* fp = std::fopen(file, "r");
    if (!fp) return v;
    ValueReader in{fp, file};
    for (size_t k = 0; k < count && read_value(in, v[k]); ++k) {
    }
    std::fclose(fp);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Network net;
    net.nInputNodes = int16_t(1 + data[0] % 16);
    net.nOutputNodes = int16_t(1 + data[1] % 64);
    const char* file = fuzz::as_file(data + 2, size - 2);
    AllocateMatrix(&net.Weights, net.nOutputNodes, net.nInputNodes);
    RandomSource rng;
    try {
        readweights(net, rng, file);
        fuzz::check(rng.state == RandomSource{}.state);
        const std::vector<float> raw = values_in(file, size_t(net.nOutputNodes) * size_t(net.nInputNodes));
        for (int i = 0; i < net.nOutputNodes; ++i) {
            const float* r = &raw[size_t(i) * size_t(net.nInputNodes)];
            float sum = 0.0f;
            double length = 0.0;
            for (int j = 0; j < net.nInputNodes; ++j) {
                fuzz::check(std::isfinite(net.Weights[i][j]));
                sum = std::fmaf(r[j], r[j], sum);
                length += double(net.Weights[i][j]) * double(net.Weights[i][j]);
            }
            length = std::sqrt(length);
            if (!(sum > 0.0f) || !std::isfinite(sum)) {
                // No direction: the row stays as it was read.
                for (int j = 0; j < net.nInputNodes; ++j) fuzz::check(net.Weights[i][j] == r[j]);
            } else if (sum >= FLT_MIN) {
                fuzz::check(std::fabs(length - 1.0) < 1e-5);
            }
            // A sum of squares below FLT_MIN has lost precision in the float
            // arithmetic; the row is scaled by it all the same.
        }
    } catch (const Fatal& f) {
        // Only a value that is not a finite number stops the reading.
        fuzz::check(f.status == 1 && f.message.find("is not a finite number") != std::string::npos);
    }
    FreeMatrix(net.Weights, net.nOutputNodes);
    return 0;
}
