#include "report/quality.h"

#include <cmath>
#include <cstdlib>

#include "net/vector_arith.h"

int16_t second_nearest(const float* dist, int nNodes, int16_t winner) {
    float MinimunDistance = 0.0f;
    int16_t second = -1;
    for (int i = 0; i < nNodes; ++i) {
        if (i == winner) continue;
        if (second < 0 || !(dist[i] > MinimunDistance)) {
            MinimunDistance = dist[i];
            second = int16_t(i);
        }
    }
    return second;
}

bool grid_neighbours(int a, int b, int side) {
    const int dr = std::abs(a / side - b / side);
    const int dc = std::abs(a % side - b % side);
    return a != b && dr <= 1 && dc <= 1;
}

MapQuality measure_map(const Network& net, const int16_t* winners) {
    MapQuality m;
    m.side = net.Side;
    m.nodes = net.nOutputNodes;
    m.patterns = net.nPatterns;
    m.hits.assign(m.nodes, 0);
    m.topographic_defined = m.nodes > 1;

    double sum = 0.0, sum_sq = 0.0;
    for (int p = 0; p < net.nPatterns; ++p) {
        const int16_t w = winners[p];
        const double d2 = double(net.Euclidea[p][w]);
        sum_sq += d2;
        sum += std::sqrt(d2);
        ++m.hits[w];
        if (m.topographic_defined) {
            const int16_t s = second_nearest(net.Euclidea[p], m.nodes, w);
            if (!grid_neighbours(w, s, m.side)) ++m.topographic_faults;
        }
    }
    if (m.patterns > 0) {
        m.quantization_error = sum / m.patterns;
        m.mean_squared_distance = sum_sq / m.patterns;
        m.topographic_error = double(m.topographic_faults) / m.patterns;
    }

    // Each pair of neighbours once (right, and the three below), its
    // distance added to both nodes.
    m.umatrix.assign(m.nodes, 0.0);
    std::vector<int> count(m.nodes, 0);
    const int pairs[4][2] = {{0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (int n = 0; n < m.nodes; ++n) {
        const int r = n / m.side, c = n % m.side;
        for (const auto& d : pairs) {
            const int rr = r + d[0], cc = c + d[1];
            if (cc < 0 || rr >= m.side || cc >= m.side) continue;
            const int o = rr * m.side + cc;
            const double dist = std::sqrt(double(squared_distance(net.Weights[n], net.Weights[o], net.nInputNodes)));
            m.umatrix[n] += dist;
            m.umatrix[o] += dist;
            ++count[n];
            ++count[o];
        }
    }
    m.dead.assign(m.nodes, 0);
    for (int n = 0; n < m.nodes; ++n) {
        if (count[n] > 0) m.umatrix[n] /= count[n];
        if (m.hits[n] == 0) ++m.unhit_nodes;
        m.dead[n] = net.Dead[n] != 0.0f;
        m.dead_nodes += m.dead[n];
    }
    return m;
}
