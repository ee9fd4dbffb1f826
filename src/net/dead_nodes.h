#pragma once
#include "net/network.h"
#include "platform/output_file.h"

// The dead-node file: "%d " per node, no line end. Replaced only once
// complete; a failed write ends the program.
void writedead(const Network& net, const char* fich_dead);
// writedead up to the moment the file would replace its name: out holds the
// completed file for place_output. A file that cannot be created ends the
// program with dead_file_refused's message.
void write_dead_file(const Network& net, const char* fich_dead, OutputFile& out);
// Ends the program: "can't create file NAME".
[[noreturn]] void dead_file_refused(const char* fich_dead);
