#pragma once
// The map window: one cell per node for one pattern, the winner in red, live
// nodes cyan, dead nodes black, and each node's value under its cell.

#include <cstdint>

#include "net/network.h"
#include "platform/graphics.h"

// Centres the window in the area maxx wide and maxy high at the screen's
// bottom-right corner. DistSal holds ladomapa * ladomapa values, or is null
// when there is no pattern to show: the cells are then drawn without labels.
void dibmapa(Graphics& g, int16_t ladomapa, const float* DistSal, int16_t ganadora, const float* Dead, int16_t maxx,
             int16_t maxy);
