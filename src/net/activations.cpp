#include "net/activations.h"

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/output_file.h"

void writeactivations(Network& net, const char* szResults) {
    OutputFile out;
    const bool toFile = open_output(out, szResults);
    if (!toFile) sayf("can't open file %s\n", szResults);

    // Without a file the values go to the operator's stream, in pieces, so
    // that a progress line is cleared before them.
    std::string pending;
    char line[64];
    for (net.p = 0; net.p < net.nPatterns; ++net.p) {
        for (int16_t j = 0; j < net.nOutputNodes; ++j) {
            double a = net.out2[net.p][j];
            if (toFile) {
                output_printf(out, "%f\n", a);
            } else {
                std::snprintf(line, sizeof line, "%f\n", a);
                pending += line;
                if (pending.size() >= 65536) {
                    say(pending);
                    pending.clear();
                }
            }
        }
    }
    if (toFile)
        finish_output(out);
    else if (!pending.empty())
        say(pending);
}
