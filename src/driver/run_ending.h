#pragma once
// How a run's training ended, decided once and worded for the two places
// that tell it: the line a run's end leaves on the terminal, and the map
// quality report.

#include "driver/training.h"
#include "net/network.h"

struct RunEnding {
    const char* line;    // "ended with Esc", "learning rate at zero", "completed"
    const char* report;  // "Esc", "learning rate no longer positive", "completed"
};

inline RunEnding run_ending(Outcome outcome, const Network& net) {
    if (outcome == Outcome::Esc) return {"ended with Esc", "Esc"};
    if (stopped_by_learning_rate(net)) return {"learning rate at zero", "learning rate no longer positive"};
    return {"completed", "completed"};
}
