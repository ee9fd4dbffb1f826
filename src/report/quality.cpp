#include "report/quality.h"

#include <cmath>
#include <cstdlib>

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

double weight_distance(const Network& net, int a, int b) {
    const float* u = net.Weights[a];
    const float* v = net.Weights[b];
    float sum = 0.0f;
    for (int j = 0; j < net.nInputNodes; ++j) {
        const float d = u[j] - v[j];
        sum = std::fmaf(d, d, sum);
    }
    return std::sqrt(double(sum));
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

    m.umatrix.assign(m.nodes, 0.0);
    m.dead.assign(m.nodes, 0);
    for (int n = 0; n < m.nodes; ++n) {
        if (m.hits[n] == 0) ++m.unhit_nodes;
        m.dead[n] = net.Dead[n] != 0.0f;
        m.dead_nodes += m.dead[n];
        const int r = n / m.side, c = n % m.side;
        double total = 0.0;
        int count = 0;
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                const int rr = r + dr, cc = c + dc;
                if ((dr == 0 && dc == 0) || rr < 0 || cc < 0 || rr >= m.side || cc >= m.side) continue;
                total += weight_distance(net, n, rr * m.side + cc);
                ++count;
            }
        }
        m.umatrix[n] = count > 0 ? total / count : 0.0;
    }
    return m;
}
