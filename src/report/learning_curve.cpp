#include "report/learning_curve.h"

#include <cmath>

void record_iteration(LearningCurve& curve, const Network& net, int16_t presented, float eta0, int radius) {
    double sum = 0.0;
    for (int p = 0; p < presented; ++p) {
        const int w = int(net.Ganadoras[p]);
        sum += std::sqrt(double(net.Euclidea[p][w]));
    }
    CurvePoint point;
    point.iteration = net.q;
    point.presented = presented;
    point.mean_distance = presented > 0 ? sum / presented : 0.0;
    point.eta0 = eta0;
    point.eta = net.eta;
    point.radius = radius;
    curve.points.push_back(point);
}
