#include "net/dead_nodes.h"

#include <string>

#include "platform/fatal.h"
#include "platform/output_file.h"

void writedead(const Network& net, const char* fich_dead) {
    OutputFile out;
    if (!open_output(out, fich_dead)) fatal(std::string("can't create file ") + fich_dead + "\n");
    for (int16_t n = 0; n < net.nOutputNodes; ++n) output_printf(out, "%d ", int(net.Dead[n]));
    finish_output_or_stop(out);
}
