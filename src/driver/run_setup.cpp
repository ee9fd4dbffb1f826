#include "driver/run_setup.h"

#include <cmath>

bool set_up_run(Network& net, Settings& s, const RunRecord& rec) {
    net.nPatterns = rec.nPatterns;
    net.nIterations = rec.nIterations;
    net.nInputNodes = rec.nInputNodes;
    net.nOutputNodes = rec.nOutputNodes;
    s.eta0 = rec.eta0;
    // The first run that starts without a period fixes it for every later run.
    if (net.M == 0) net.M = net.nIterations;
    return square_layer(net);
}

bool square_layer(Network& net) {
    if (net.nOutputNodes < 0) {
        // No square root of a negative count: the allocation refuses it with
        // the out-of-memory message.
        net.Side = 0;
        return false;
    }
    net.Side = int16_t(std::sqrt(double(net.nOutputNodes)));
    const int16_t n = int16_t(net.Side * net.Side);
    if (n == net.nOutputNodes) return false;
    net.nOutputNodes = n;
    return true;
}

std::string square_notice(int16_t Side) {
    return "Se usara una capa de salida de " + std::to_string(Side) + " por " + std::to_string(Side) + "\n";
}

int16_t initial_neighborhood(int16_t Side, float NeighborSize) {
    // Formed in double from the float value, then truncated toward zero; a
    // product beyond the 16-bit range saturates, and NaN gives 0.
    const double v = Side * double(NeighborSize);
    if (std::isnan(v)) return 0;
    if (v <= double(INT16_MIN)) return INT16_MIN;
    if (v >= double(INT16_MAX)) return INT16_MAX;
    return int16_t(v);
}

void prepare_training(Network& net, Settings& s) {
    for (int16_t n = 0; n < net.nOutputNodes; ++n) net.Dead[n] = 1.0f;
    s.Neighborhood0 = initial_neighborhood(net.Side, s.NeighborSize);
    net.t = 0;
    net.q = 0;
}
