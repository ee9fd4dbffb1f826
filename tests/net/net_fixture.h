#pragma once
// Helpers for the network tests: a Network allocated in the run's order and
// released with the row counts it was allocated with.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "net/network.h"
#include "platform/fatal.h"
#include "support/temp_dir.h"

struct AllocatedNetwork {
    Network net;
    int16_t rows;  // pattern rows as allocated; readpatterns may lower nPatterns

    AllocatedNetwork(int16_t nPatterns, int16_t nInputNodes, int16_t nOutputNodes) : rows(nPatterns) {
        net.nPatterns = nPatterns;
        net.nInputNodes = nInputNodes;
        net.nOutputNodes = nOutputNodes;
        allocate_network(net);
    }
    ~AllocatedNetwork() { release_network(net, rows); }
    AllocatedNetwork(const AllocatedNetwork&) = delete;
    AllocatedNetwork& operator=(const AllocatedNetwork&) = delete;
};

// The message of the Fatal that f throws, or "" when it throws none.
template <class F>
std::string fatal_message(F&& f, int* status = nullptr) {
    try {
        f();
    } catch (const Fatal& e) {
        if (status) *status = e.status;
        return e.message;
    }
    return "";
}
