/*
 * Turns the activation matrix into text, row by row, by one of two routes. Normally the rows are
 * formatted in parallel into a pending file, which is completed and only then put in place. If
 * that file cannot be opened, a serial loop sends the values to the console instead.
 */
#include "net/activations.h"

#include <string>

#include "net/number_text.h"
#include "platform/console.h"
#include "platform/output_file.h"
#include "platform/processors.h"

std::string results_refused(const char* szResults) { return std::string("can't open file ") + szResults + "\n"; }

void writeactivations(Network& net, const char* szResults) {
    OutputFile out;
    write_activations_file(net, szResults, out, processors_available());
    place_output_or_stop(out);
}

void write_activations_file(Network& net, const char* szResults, OutputFile& out, int threads) {
    if (open_output(out, szResults)) {
        write_fixed6_lines(out, net.out2, net.nPatterns, net.nOutputNodes, threads);
        complete_output_or_stop(out);
        // The parallel writer never touches p, so it is set here to the value the fallback loop
        // counts up to.
        net.p = net.nPatterns;
        return;
    }
    say(results_refused(szResults));

    // Without a file the values go to the operator's stream, in pieces, so
    // that a progress line is cleared before them.
    std::string pending;
    char line[MAX_FIXED6_CHARS + 1];
    for (net.p = 0; net.p < net.nPatterns; ++net.p) {
        for (int16_t j = 0; j < net.nOutputNodes; ++j) {
            char* end = format_fixed6(line, net.out2[net.p][j]);
            *end++ = '\n';
            pending.append(line, end);
            if (pending.size() >= 65536) {
                say(pending);
                pending.clear();
            }
        }
    }
    if (!pending.empty()) say(pending);
}
