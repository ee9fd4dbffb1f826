/*
 * Writes the dead flags as integers into a pending file, which takes its name only after it is
 * complete.
 */
#include "net/dead_nodes.h"

#include <string>

#include "platform/fatal.h"
#include "platform/output_file.h"

void dead_file_refused(const char* fich_dead) { fatal(std::string("can't create file ") + fich_dead + "\n"); }

void write_dead_file(const Network& net, const char* fich_dead, OutputFile& out) {
    if (!open_output(out, fich_dead)) dead_file_refused(fich_dead);
    // Dead holds floats, while %d needs an int argument, hence the cast.
    for (int16_t n = 0; n < net.nOutputNodes; ++n) output_printf(out, "%d ", int(net.Dead[n]));
    complete_output_or_stop(out);
}

void writedead(const Network& net, const char* fich_dead) {
    OutputFile out;
    write_dead_file(net, fich_dead, out);
    place_output_or_stop(out);
}
