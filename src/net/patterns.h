#pragma once
#include "net/network.h"
#include "net/random.h"

// Fills out0 from the file szPattern (each pattern scaled to unit length), or
// from a built-in density for "RAMDOM/" followed by T, C or S. A short file
// lowers nPatterns with a notice, and so does text that is not a number
// (with a second line that names the text and its place); a value that is
// infinite or NaN ends the program. Leaves p at nPatterns.
void readpatterns(Network& net, RandomSource& rng, const char* szPattern);
