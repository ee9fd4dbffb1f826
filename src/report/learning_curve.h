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
    int radius = 0;              // neighbourhood radius of the iteration's last step
    int32_t t = 0;               // steps taken in the interval in force
    int32_t interval = 0;        // length of the interval in force, in steps
};

struct LearningCurve {
    // The schedule at the run's start: eta0, the first step's radius and the
    // first interval's length, so the first interval shows even when it ends
    // inside iteration 0.
    float start_eta0 = 0.0f;
    int start_radius = 0;
    int32_t start_interval = 0;
    int64_t steps = 0;  // steps recorded so far
    std::vector<CurvePoint> points;
};

// A run starts with eta0, the first step's radius and the first interval's
// length.
void start_curve(LearningCurve& curve, float eta0, int radius, int32_t interval);

// Appends iteration net.q over its first `presented` patterns, with the
// schedule as the iteration's end left it: next_radius is the radius of a
// step taken now, interval the length of the interval in force. A pattern's
// row of Euclidea and its winner stay as its presentation left them until it
// is presented again, so at the end of an iteration they are the distances
// of the moment.
void record_iteration(LearningCurve& curve, const Network& net, int16_t presented, float eta0, int next_radius,
                      int32_t interval = 0);

// Esc leaves the schedule where the cut step found it: that step counts in
// its interval all the same.
void cut_by_esc(LearningCurve& curve);
