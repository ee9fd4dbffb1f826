// The pattern source on any bytes: the first byte chooses the pattern length
// (1..16 components), the second the pattern count (1..64). With the third
// byte odd the rest is a synthetic-pattern keyword ("RAMDOM/" and what
// follows, cut at 65 characters as a run record would hold it); otherwise
// it is a pattern file.

#include <cmath>
#include <cstring>

#include "fuzz_support.h"
#include "net/patterns.h"
#include "platform/fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    Network net;
    net.nInputNodes = int16_t(1 + data[0] % 16);
    const int16_t asked = int16_t(1 + data[1] % 64);
    net.nPatterns = asked;
    const bool synthetic = data[2] & 1;
    data += 3;
    size -= 3;

    std::string field;
    if (synthetic) {
        field = "RAMDOM/";
        for (size_t k = 0; k < size && field.size() < 65 && data[k] != 0; ++k) field.push_back(char(data[k]));
    } else {
        field = fuzz::as_file(data, size);
    }
    AllocateMatrix(&net.out0, asked, net.nInputNodes);
    RandomSource rng;
    try {
        readpatterns(net, rng, field.c_str());
        fuzz::check(net.nPatterns >= 0 && net.nPatterns <= asked && net.p == net.nPatterns);
        fuzz::check(!synthetic || net.nPatterns == asked);
        for (int p = 0; p < net.nPatterns; ++p)
            for (int i = 0; i < net.nInputNodes; ++i) {
                const float v = net.out0[p][i];
                fuzz::check(std::isfinite(v));
                if (synthetic) fuzz::check(i < 2 ? v >= 0.0f && v <= 1.0f : v == 0.0f);
            }
    } catch (const Fatal& f) {
        fuzz::check(f.status == 1 && !f.message.empty() && f.message.back() == '\n');
        // A file stops only on a value that is not a finite number.
        fuzz::check(synthetic || f.message.find("is not a finite number") != std::string::npos);
    }
    FreeMatrix(net.out0, asked);
    return 0;
}
