#pragma once
// How good a trained map is, from its final weights and its patterns: the
// quantization error, the topographic error, the hits of every node and the
// U-matrix. The distances are the program's own: the squared distances a
// presentation leaves in a row of Euclidea, and between weights the same sum
// (net/vector_arith.h); their square roots and means are taken in double.

#include <cstdint>
#include <vector>

#include "net/network.h"

struct MapQuality {
    int side = 0;
    int nodes = 0;
    int patterns = 0;
    double quantization_error = 0.0;  // mean distance of a pattern to its winner
    double mean_squared_distance = 0.0;
    bool topographic_defined = false;  // false on a 1 x 1 map: there is no second node
    double topographic_error = 0.0;    // share of patterns whose two nearest nodes are not neighbours
    int topographic_faults = 0;        // how many patterns that share counts
    std::vector<int> hits;             // per node: the patterns it wins
    int unhit_nodes = 0;               // nodes that win no pattern
    std::vector<double> umatrix;       // per node: mean distance to its grid neighbours
    std::vector<uint8_t> dead;         // per node: the run's dead flag
    int dead_nodes = 0;
    // Per pattern: its winner, the squared distance to it, and the
    // second-nearest node (-1 on a 1 x 1 map).
    std::vector<int16_t> winner;
    std::vector<float> winner_d2;
    std::vector<int16_t> second;
};

// The second-nearest node of a row of squared distances, by the winner's own
// rule (the lowest distance, an equal one further on taking over) over every
// node but winner. -1 when there is no other node.
int16_t second_nearest(const float* dist, int nNodes, int16_t winner);

// Neighbours on the grid: the 8 nodes around a node (Chebyshev distance 1).
bool grid_neighbours(int a, int b, int side);

// The figures of the map, once every pattern p has been presented with the
// final weights: Euclidea[p] holds its distances and winners[p] its winner.
// A large map shares the work out to up to `threads` threads; the figures
// are the same on any number.
MapQuality measure_map(const Network& net, const int16_t* winners, int threads = 1);
