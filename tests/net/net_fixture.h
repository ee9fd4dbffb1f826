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

// The blocks of a network of these counts for the life of a test.
struct AllocatedNetwork : HeldNetwork {
    using HeldNetwork::HeldNetwork;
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
