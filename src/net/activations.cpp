#include "net/activations.h"

#include <cstdio>
#include <string>

#include "platform/console.h"

void writeactivations(Network& net, const char* szResults) {
    FILE* fp = std::fopen(szResults, "w");
    if (!fp) sayf("can't open file %s\n", szResults);

    // Without a file the values go to the operator's stream, in pieces, so
    // that a progress line is cleared before them.
    std::string pending;
    char line[64];
    for (net.p = 0; net.p < net.nPatterns; ++net.p) {
        for (int16_t j = 0; j < net.nOutputNodes; ++j) {
            double a = net.out2[net.p][j];
            if (fp) {
                std::fprintf(fp, "%f\n", a);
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
    if (fp)
        std::fclose(fp);
    else if (!pending.empty())
        say(pending);
}
