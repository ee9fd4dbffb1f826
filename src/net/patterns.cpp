/*
 * Fills the rows of out0, either by drawing random points of a chosen density or by reading a file
 * whose rows are then scaled to unit length. net.p is both loop counter and result: it ends at the
 * number of complete patterns, and readpatterns lowers nPatterns to it when a file falls short.
 * Names and labels travel beside the numbers in PatternText.
 */
#include "net/patterns.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "net/pattern_layout.h"
#include "net/value_reader.h"
#include "net/vector_arith.h"
#include "platform/console.h"
#include "platform/fatal.h"

namespace {

// The density tests, evaluated in double from the stored floats; both
// borders belong to the accepted region.
bool accepts(char c, float n0, float n1) {
    switch (c) {
    case 'T':
        // A triangle with its tip at (0.5, 0) and its base along n1 = 1: n0 = 0.25 needs n1 of at
        // least 0.5.
        return 2.0 * std::fabs(double(n0) - 0.5) <= double(n1);
    case 'C':
        // A cross of two bands, each running from 0.25 to 0.75; only the four corners, such as
        // (0.1, 0.9), are refused.
        return std::fabs(double(n0) - 0.5) <= 0.25 || std::fabs(double(n1) - 0.5) <= 0.25;
    default:
        return true;  // 'S'
    }
}

void generatepatterns(Network& net, RandomSource& rng, const char* szPattern) {
    // Index 7 is in bounds because synthetic_patterns has matched the seven characters before it;
    // at the least it holds the terminating zero.
    char c = char(std::toupper(static_cast<unsigned char>(szPattern[7])));
    // strchr also finds the terminating zero of the text it searches, so an empty letter has to be
    // ruled out first.
    if (c == '\0' || !std::strchr("TCS", c)) {
        // A field that ends at the slash has no letter to show.
        std::string letter = c == '\0' ? std::string() : std::string(1, c);
        fatal("No entiendo RAMDOM/" + letter + " " + szPattern + " \n");
    }
    // Each pattern fills components 0 and 1; a shorter row has no room.
    if (net.nInputNodes < 2)
        fatal(std::string("RAMDOM/") + c + " patterns need at least 2 input nodes; the run asks for " +
              std::to_string(net.nInputNodes) + "\n");

    drawpatterns(net, rng, c);
}

// Reads whole patterns until the file ends or holds something that is not
// a number; leaves p at the number of complete patterns.
void readpatternfile(Network& net, ValueReader& in, PatternText& text) {
    const FileStart start = read_file_start(in);
    if (start.has_header) {
        const auto n = std::size_t(net.nInputNodes);
        if (start.header.size() == n || start.header.size() == n + 1)
            text.names.assign(start.header.begin(), start.header.begin() + long(n));
        if (start.header.size() == n + 1) text.label_name = start.header.back();
    }
    std::string label;
    for (net.p = 0; net.p < net.nPatterns; ++net.p) {
        VECTOR row = net.out0[net.p];
        if (start.layout == PatternLayout::commas) {
            if (!read_comma_pattern(in, row, net.nInputNodes, label)) return;
        } else {
            for (int16_t i = 0; i < net.nInputNodes; ++i) {
                float r;
                // Returning from inside the loop leaves p at this row's index, so a half-filled
                // row is not counted.
                if (!read_value(in, r)) return;
                row[i] = r;
            }
            // A word is taken only when it ends its line and is not a number; otherwise the label
            // is cleared, so none carries over from the previous pattern.
            label = read_label(in, label) ? kept_label(label) : std::string();
        }
        text.labels.push_back(label);
        normalizepattern(net, net.p);
    }
}

}  // namespace

void drawpatterns(Network& net, RandomSource& rng, char c) {
    for (net.p = 0; net.p < net.nPatterns; ++net.p) {
        float n0, n1;
        do {
            // Rounded to float before the test, so the pair tested is the pair stored. Both 0 and
            // 1 can occur.
            n0 = float(rng.rand() / 32767.0);
            n1 = float(rng.rand() / 32767.0);
        } while (!accepts(c, n0, n1));
        net.out0[net.p][0] = n0;
        net.out0[net.p][1] = n1;
    }
}

void normalizepattern(Network& net, int16_t p) { scale_to_unit_length(net.out0[p], net.nInputNodes); }

bool synthetic_patterns(const char* szPattern) { return std::strncmp(szPattern, "RAMDOM/", 7) == 0; }

bool PatternText::has_labels() const {
    for (const std::string& l : labels)
        if (!l.empty()) return true;
    return false;
}

void readpatterns(Network& net, RandomSource& rng, const char* szPattern) {
    PatternText text;
    readpatterns(net, rng, szPattern, text);
}

std::string read_pattern_file(Network& net, const char* szPattern, PatternText& text) {
    text = PatternText{};
    std::unique_ptr<FILE, int (*)(FILE*)> fp(open_data_file(szPattern), std::fclose);
    if (!fp) fatal(std::string("can't open file ") + szPattern + "\n");
    ValueReader in{fp.get(), szPattern};
    readpatternfile(net, in, text);
    return stop_notice(in);
}

void readpatterns(Network& net, RandomSource& rng, const char* szPattern, PatternText& text) {
    text = PatternText{};
    if (synthetic_patterns(szPattern)) {
        generatepatterns(net, rng, szPattern);
        return;
    }

    const std::string stop = read_pattern_file(net, szPattern, text);
    if (net.p < net.nPatterns) {
        sayf("%d  de  %d patrones leidos \n", net.p, net.nPatterns);
        if (!stop.empty()) say(stop);
        // Rows from p onward, the first perhaps half filled, now fall outside the pattern count.
        net.nPatterns = net.p;
    }
    net.p = net.nPatterns;
}
