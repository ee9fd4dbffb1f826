#pragma once
#include <string>

#include "net/network.h"
#include "platform/output_file.h"

// Writes out2 with "%f\n", pattern by pattern; when the file cannot be
// created the values go to standard error after the message; a failed write
// ends the program (the file named stays as it was). Leaves p at nPatterns.
void writeactivations(Network& net, const char* szResults);
// writeactivations up to the moment the file would replace its name, on up
// to `threads` threads (writeactivations: the processors available): out
// holds the completed file for place_output (or nothing, when the values
// went to standard error).
void write_activations_file(Network& net, const char* szResults, OutputFile& out, int threads);
// The line that says szResults cannot be created: "can't open file NAME".
std::string results_refused(const char* szResults);
