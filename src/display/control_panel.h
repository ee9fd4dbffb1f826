#pragma once
// The modal control panel: the operator steps through the patterns and sees
// the map for each, with activations or distances under the cells.

#include <cstdint>
#include <string>

#include "net/network.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"

// Runs the panel until Esc, then erases it and the map area. Reads the
// matrices and vectors, changes nothing in them. With no patterns the map is
// shown without a winner and without labels, and the cursor keys do nothing.
void dibcontrol(Graphics& g, KeySource& keys, int16_t Npatrones, int16_t ladomapa, const MATRIX Out2,
                const MATRIX DistEuclidea, const float* Ganadoras, const float* Dead);
// While the panel waits, the progress line says so and which keys it takes:
// "control panel, pattern 3 of 200: arrows, Home, End, A, D; Esc goes on".
// patron counts from 0.
std::string panel_progress_line(int16_t patron, int16_t Npatrones);
// The panel on the network's current state.
void DisplayNet(Graphics& g, KeySource& keys, const Network& net);
