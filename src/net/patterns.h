#pragma once
#include "net/network.h"
#include "net/random.h"

// Fills out0 from the file szPattern (each pattern scaled to unit length), or
// from a built-in density for "RAMDOM/" followed by T, C or S. A short file
// lowers nPatterns with a notice, and so does text that is not a number
// (with a second line that names the text and its place); a value that is
// infinite or NaN ends the program. Leaves p at nPatterns.
void readpatterns(Network& net, RandomSource& rng, const char* szPattern);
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
