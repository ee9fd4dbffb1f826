#pragma once
// The plane of the patterns' first two principal components, in double: the
// plane that keeps the most of their spread, where a map of more than two
// inputs can be drawn over its patterns.

#include <array>
#include <string>
#include <vector>

// How the two leading components are found. `chosen` picks from the sizes;
// the others are named only to compare the ways with each other.
enum class PcaMethod {
    chosen,
    covariance,  // inputs x inputs covariance and a full eigen-decomposition: few inputs
    gram,        // patterns x patterns Gram matrix and a full eigen-decomposition: few patterns
    subspace,    // block iteration with a few passes over the data: many of both
};

struct PrincipalPlane {
    bool has_plane = false;                   // false: fewer than 2 patterns, or they do not vary
    std::string why_not;                      // when it has none
    std::vector<double> mean;                 // of the patterns, the plane's origin
    std::array<std::vector<double>, 2> axes;  // unit length, signs by sign_rule
    std::array<double, 2> variance{};         // of the patterns along each axis
    double total_variance = 0.0;              // over every component
    int patterns = 0;                         // used: those with every component finite
    PcaMethod method = PcaMethod::chosen;     // the way taken
    int passes = 0;                           // over the data, for the iteration
    bool converged = true;                    // false: the iteration ran out of passes
    double share(int axis) const { return variance[std::size_t(axis)] / total_variance; }
};

// The plane of rows[0..count) of `inputs` components each. A row with a
// component that is not finite takes no part.
PrincipalPlane principal_plane(const float* const* rows, int count, int inputs, PcaMethod method = PcaMethod::chosen);

// A point's coordinates in the plane: its offset from the mean along each
// axis; NaN for a point with a component that is not finite.
std::array<double, 2> project(const PrincipalPlane& plane, const float* point);

// An axis and its negation are the same component: of the two, the one whose
// entry of largest magnitude is positive (the lowest index among equal
// magnitudes) is kept, so that the picture is the same on every run whatever
// sign a solver returns.
void sign_rule(std::vector<double>& axis);
