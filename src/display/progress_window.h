#pragma once
// The progress window ("Report" on its tab) at the top left of the screen.

#include <cstdint>

#include "platform/graphics.h"

// Draws "Testeando..." (a run of one iteration) or "Entrenando..." and the
// iteration with its learning rate.
void dibiteraciones(Graphics& g, int16_t Niteraciones, int16_t iteracion, float eta);
