#pragma once
// Training settings and schedule values: set once at program start by the
// defaults and the options, then changed only by the learning schedule.

#include <cstdint>

struct Settings {
    int16_t T2 = 100;           // report period (-e)
    int32_t T1 = 1000;          // learning time interval length (-t); grows, saturating
    int16_t T1f = 5;            // interval increase factor (-T)
    float NeighborSize = 0.5f;  // initial neighbourhood, fraction of Side (-n)
    float etaShrink0 = 0.2f;    // learning rate decreasing factor (-a)
    float eta0 = 0.3f;          // learning rate at the start of the current interval
    int16_t Neighborhood0 = 0;  // radius term of the first interval
    uint8_t MonitorNet = 0;     // E presses not yet served by a control panel
};
