#pragma once
// The program's one pseudo-random source: 0..32767, the same fixed starting
// state at every program start, reseeded with a 16-bit value. Portable, so
// synthetic patterns are the same on every machine.

#include <cstdint>

struct RandomSource {
    uint32_t state = 1;
    int rand() {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) & 0x7FFF);
    }
    void srand(uint16_t seed) { state = seed; }
};
