#pragma once
#include <string>
#include <vector>

#include "net/network.h"
#include "net/random.h"

// What a pattern file says besides its numbers.
struct PatternText {
    std::vector<std::string> names;   // of the components, from a header that names each; else empty
    std::string label_name;           // the header's name of the label column, when it has one
    std::vector<std::string> labels;  // per pattern read: its label, "" when its line has none
    bool has_labels() const;
};

// Fills out0 from the file szPattern (each pattern scaled to unit length), or
// from a built-in density for "RAMDOM/" followed by T, C or S. A short file
// lowers nPatterns with a notice, and so does text that is not a number
// (with a second line that names the text and its place); a value that is
// infinite or NaN ends the program. Leaves p at nPatterns.
void readpatterns(Network& net, RandomSource& rng, const char* szPattern);
// The same, keeping the file's header names and labels in text. A file may
// be comma-separated (net/pattern_layout.h), begin with a header, hold
// comment lines, and end a pattern's line with its label.
void readpatterns(Network& net, RandomSource& rng, const char* szPattern, PatternText& text);
// The file's part of readpatterns, without a word to the operator: reads up
// to nPatterns patterns, leaves p at the number completed (nPatterns as it
// was) and returns the stop line of a reading that stopped on text ("" when
// the file ended or all were read). A file that cannot be opened ends the
// program with "can't open file NAME".
std::string read_pattern_file(Network& net, const char* szPattern, PatternText& text);
// Whether szPattern names a built-in density ("RAMDOM/" and what follows)
// rather than a file.
bool synthetic_patterns(const char* szPattern);
// Draws nPatterns points of density c ('T', 'C' or 'S') into components 0
// and 1 of out0 (nInputNodes at least 2), each pair drawn again until the
// density accepts it; the other components are left as they are. Leaves p at
// nPatterns.
void drawpatterns(Network& net, RandomSource& rng, char c);
// Scales pattern p of out0 to unit length in place; a pattern of length 0 is
// left as it is.
void normalizepattern(Network& net, int16_t p);
