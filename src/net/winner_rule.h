#pragma once
// The winner rule: how the node nearest to a pattern is chosen from the
// squared distances, node after node. The training step's winner, the fast
// engine's scan of a finished row and the map report's second-nearest node
// all choose by it, so they can never disagree on a tie or a NaN.
//
// The smallest distance wins, and a distance not greater than the nearest so
// far takes over: an equal distance further on wins, so ties go to the
// highest index. A NaN is not greater than anything, so it takes over, and
// nothing is greater than it, so the next node takes over from it whatever
// its distance; the rule goes on from there.

#include <cstdint>

// Whether the node at EuclideanDistance becomes the nearest so far in place
// of the one at MinimunDistance; the first node looked at (is_first) always
// does.
inline bool is_new_nearest(bool is_first, float EuclideanDistance, float MinimunDistance) {
    return is_first || !(EuclideanDistance > MinimunDistance);
}

// The nearest node of a row of n_nodes distances, node skip left out (-1:
// none); -1 when no node is left.
inline int16_t nearest_node(const float* dist, int n_nodes, int skip = -1) {
    float MinimunDistance = 0.0f;
    int16_t Winner = -1;
    for (int i = 0; i < n_nodes; ++i) {
        if (i == skip) continue;
        if (is_new_nearest(Winner < 0, dist[i], MinimunDistance)) {
            MinimunDistance = dist[i];
            Winner = int16_t(i);
        }
    }
    return Winner;
}
