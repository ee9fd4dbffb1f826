#pragma once
// The learning curve of a run: at the end of every iteration, how far the
// patterns were from their winners when they were presented.

#include <cstdint>
#include <vector>

#include "net/network.h"

struct CurvePoint {
    int16_t iteration = 0;       // from 0
    int16_t presented = 0;       // patterns of the iteration presented (fewer after Esc)
    double mean_distance = 0.0;  // mean over them of the distance to the winner of the moment
    float eta0 = 0.0f;           // learning rate at the start of the interval in force
    float eta = 0.0f;            // learning rate of the iteration's last step
    int radius = 0;              // neighbourhood radius of the next step
    int32_t t = 0;               // steps since the interval in force began
};

struct LearningCurve {
    std::vector<CurvePoint> points;
};

// Appends iteration net.q over its first `presented` patterns. A pattern's row
// of Euclidea and its winner stay as its presentation left them until it is
// presented again, so at the end of an iteration they are the distances of
// the moment.
void record_iteration(LearningCurve& curve, const Network& net, int16_t presented, float eta0, int radius);
