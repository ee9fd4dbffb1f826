#pragma once
#include "net/network.h"

// The dead-node file: "%d " per node, no line end. Replaced only once
// complete; a failed write ends the program.
void writedead(const Network& net, const char* fich_dead);
