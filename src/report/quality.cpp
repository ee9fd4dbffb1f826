#include "report/quality.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "net/vector_arith.h"
#include "net/winner_rule.h"
#include "platform/parallel_slices.h"

int16_t second_nearest(const float* dist, int nNodes, int16_t winner) { return nearest_node(dist, nNodes, winner); }

bool grid_neighbours(int a, int b, int side) {
    const int dr = std::abs(a / side - b / side);
    const int dc = std::abs(a % side - b % side);
    return a != b && dr <= 1 && dc <= 1;
}

namespace {

// job(begin, end) over slices of [0, n), one per thread of up to `threads`;
// each slice's results go to its own places, so the outcome does not depend
// on the threads.
template <class Job>
void in_slices(int n, int threads, const Job& job) {
    if (threads > n) threads = n;
    if (threads <= 1) {
        job(0, n);
        return;
    }
    auto lo = [n, threads](int t) { return int(int64_t(n) * t / threads); };
    parallel_slices(threads, threads, [&](int t) { job(lo(t), lo(t + 1)); });
}

// Threads worth starting for this many fused multiply-adds: each must have
// far more to do than a thread start costs.
int threads_for(int64_t work, int threads) {
    const int64_t worth = work / (int64_t(1) << 20);
    return int(worth < 1 ? 1 : worth < threads ? worth : threads);
}

constexpr int PAIRS = 4;
// Each pair of neighbours once: right, and the three below.
constexpr int PAIR_STEP[PAIRS][2] = {{0, 1}, {1, -1}, {1, 0}, {1, 1}};

}  // namespace

MapQuality measure_map(const Network& net, const int16_t* winners, int threads) {
    MapQuality m;
    m.side = net.Side;
    m.nodes = net.nOutputNodes;
    m.patterns = net.nPatterns;
    m.hits.assign(m.nodes, 0);
    m.topographic_defined = m.nodes > 1;

    // The second-nearest node of every pattern, and the distance of every
    // pair of grid neighbours (negative where there is no neighbour).
    std::vector<int16_t> second(std::size_t(m.patterns), -1);
    if (m.topographic_defined)
        in_slices(m.patterns, threads_for(int64_t(m.patterns) * m.nodes / 4, threads), [&](int begin, int end) {
            for (int p = begin; p < end; ++p) second[p] = second_nearest(net.Euclidea[p], m.nodes, winners[p]);
        });
    std::vector<double> pair(std::size_t(m.nodes) * PAIRS, -1.0);
    in_slices(m.nodes, threads_for(int64_t(m.nodes) * PAIRS * net.nInputNodes, threads), [&](int begin, int end) {
        for (int n = begin; n < end; ++n) {
            const int r = n / m.side, c = n % m.side;
            for (int k = 0; k < PAIRS; ++k) {
                const int rr = r + PAIR_STEP[k][0], cc = c + PAIR_STEP[k][1];
                if (cc < 0 || rr >= m.side || cc >= m.side) continue;
                const float d2 = squared_distance(net.Weights[n], net.Weights[rr * m.side + cc], net.nInputNodes);
                pair[std::size_t(n) * PAIRS + k] = std::sqrt(double(d2));
            }
        }
    });

    double sum = 0.0, sum_sq = 0.0;
    m.winner.assign(winners, winners + m.patterns);
    m.winner_d2.resize(std::size_t(m.patterns));
    for (int p = 0; p < net.nPatterns; ++p) {
        const int16_t w = winners[p];
        m.winner_d2[p] = net.Euclidea[p][w];
        const double d2 = double(net.Euclidea[p][w]);
        sum_sq += d2;
        sum += std::sqrt(d2);
        ++m.hits[w];
        if (m.topographic_defined && !grid_neighbours(w, second[p], m.side)) ++m.topographic_faults;
    }
    if (m.patterns > 0) {
        m.quantization_error = sum / m.patterns;
        m.mean_squared_distance = sum_sq / m.patterns;
        m.topographic_error = double(m.topographic_faults) / m.patterns;
    }

    // Each pair's distance added to both of its nodes, in node order.
    m.umatrix.assign(m.nodes, 0.0);
    std::vector<int> count(m.nodes, 0);
    for (int n = 0; n < m.nodes; ++n) {
        for (int k = 0; k < PAIRS; ++k) {
            const double dist = pair[std::size_t(n) * PAIRS + k];
            if (dist < 0.0) continue;
            const int o = (n / m.side + PAIR_STEP[k][0]) * m.side + n % m.side + PAIR_STEP[k][1];
            m.umatrix[n] += dist;
            m.umatrix[o] += dist;
            ++count[n];
            ++count[o];
        }
    }
    m.second = std::move(second);
    m.dead.assign(m.nodes, 0);
    for (int n = 0; n < m.nodes; ++n) {
        if (count[n] > 0) m.umatrix[n] /= count[n];
        if (m.hits[n] == 0) ++m.unhit_nodes;
        m.dead[n] = net.Dead[n] != 0.0f;
        m.dead_nodes += m.dead[n];
    }
    return m;
}
