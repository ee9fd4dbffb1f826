#include "engine/reference_passes.h"

#include <cstdint>

#include "net/vector_arith.h"
#include "net/winner_rule.h"

// The per-step passes below run millions of times: they allocate nothing,
// make no system call and work on the network state in place.

void activations(Network& net, int16_t p) {
    const float* x = net.out0[p];
    float* out = net.out2[p];
    for (int i = 0; i < net.nOutputNodes; ++i) out[i] = dot(net.Weights[i], x, net.nInputNodes);
}

int16_t findwinner(Network& net, int16_t p) {
    const float* x = net.out0[p];
    float* dist = net.Euclidea[p];
    float MinimunDistance = 0.0f;
    int16_t Winner = 0;
    for (int i = 0; i < net.nOutputNodes; ++i) {
        const float EuclideanDistance = squared_distance(x, net.Weights[i], net.nInputNodes);
        dist[i] = EuclideanDistance;
        if (is_new_nearest(i == 0, EuclideanDistance, MinimunDistance)) {
            MinimunDistance = EuclideanDistance;
            Winner = int16_t(i);
        }
    }
    return Winner;
}

void update(Network& net, int16_t p, const Square& sq) {
    const float* x = net.out0[p];
    const double eta = net.eta;
    const int n_inputs = net.nInputNodes;
    for (int h = sq.left; h <= sq.right; ++h) {
        for (int v = sq.top; v <= sq.bottom; ++v) {
            const int n = net.Side * v + h;
            net.Dead[n] = 0.0f;
            float* w = net.Weights[n];
            for (int j = 0; j < n_inputs; ++j) w[j] = float((double(x[j]) - double(w[j])) * eta + double(w[j]));
        }
    }
}

int16_t ReferenceEngine::present(Network& net, int16_t p) {
    activations(net, p);
    return findwinner(net, p);
}

// The free pass of the same name, which this member hides.
void ReferenceEngine::update(Network& net, int16_t p, const Square& sq) { ::update(net, p, sq); }
