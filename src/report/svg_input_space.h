#pragma once
// The map in input space: every node at its weights, joined to its right and
// lower grid neighbours, over the patterns as light dots, in a plane of input
// space: components 0 and 1, or the patterns' first two principal components.

#include <string>
#include <vector>

#include "net/network.h"
#include "report/projection.h"

// Points in a plane, with the names of its axes. A point with a coordinate
// that is not finite is not drawn.
struct PlaneMap {
    std::string title;
    std::string x_label, y_label;
    int side = 0;
    std::vector<double> pattern_x, pattern_y;
    std::vector<double> node_x, node_y;  // side x side, row by row
};
std::string svg_plane_map(const PlaneMap& m);

// The plane of components 0 and 1.
std::string svg_input_space(const Network& net, const std::string& title);

// The patterns' principal plane (which has_plane), each axis named with the
// share of the variance it holds.
std::string svg_input_projection(const Network& net, const PrincipalPlane& plane, const std::string& title);
