#pragma once
#include "net/network.h"

// Writes out2 with "%f\n", pattern by pattern; when the file cannot be
// created the values go to standard error after the message; a failed write
// ends the program (the file named stays as it was). Leaves p at nPatterns.
void writeactivations(Network& net, const char* szResults);
