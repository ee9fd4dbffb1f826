#include "report/learning_curve.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

double winner_distance(const Network& net, int p) { return double(net.Euclidea[p][int(net.Ganadoras[p])]); }

// Sum of the square roots of the distances of patterns 0 .. n-1 to their
// winners. It runs at every iteration end, and on a small map a square root
// per pattern one after the other costs a few percent of the iteration:
// the SSE2 unit takes them two at a time (exactly rounded, as std::sqrt),
// even and odd patterns summed apart.
double sum_of_distances(const Network& net, int n) {
    int p = 0;
    double sum = 0.0;
#if defined(__SSE2__)
    __m128d pair_sum = _mm_setzero_pd();
    for (; p + 2 <= n; p += 2)
        pair_sum = _mm_add_pd(pair_sum, _mm_sqrt_pd(_mm_set_pd(winner_distance(net, p + 1), winner_distance(net, p))));
    double lanes[2];
    _mm_storeu_pd(lanes, pair_sum);
    sum = lanes[0] + lanes[1];
#endif
    for (; p < n; ++p) sum += std::sqrt(winner_distance(net, p));
    return sum;
}

}  // namespace

void start_curve(LearningCurve& curve, float eta0, int radius, int32_t interval) {
    curve.start_eta0 = eta0;
    curve.start_radius = radius;
    curve.start_interval = interval;
    curve.steps = 0;
    curve.points.clear();
}

void record_iteration(LearningCurve& curve, const Network& net, int16_t presented, float eta0, int next_radius,
                      int32_t interval) {
    curve.steps += presented;
    CurvePoint point;
    point.iteration = net.q;
    point.presented = presented;
    point.mean_distance = presented > 0 ? sum_of_distances(net, presented) / presented : 0.0;
    point.eta0 = eta0;
    point.eta = net.eta;
    // The radius changes only where the first interval ends: when the last
    // step ended it, that step still had the first interval's radius.
    point.radius = net.t == 0 && curve.steps == curve.start_interval ? curve.start_radius : next_radius;
    point.t = net.t;
    point.interval = interval;
    curve.points.push_back(point);
}

void cut_by_esc(LearningCurve& curve) {
    if (!curve.points.empty()) ++curve.points.back().t;
}
