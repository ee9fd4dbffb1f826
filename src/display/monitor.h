#pragma once
// What the run sequence and the training loop show the operator. The screen
// implements it; tests record the calls.

#include <cstdint>

struct Network;

class Monitor {
public:
    virtual ~Monitor() = default;
    // A run starts: r counts from 0 of nRuns (for progress shown beside the screen).
    virtual void begin_run(int16_t r, int16_t nRuns) { (void)r, (void)nRuns; }
    // The progress window.
    virtual void dibiteraciones(int16_t Niteraciones, int16_t iteracion, float eta) = 0;
    // The control panel on the current network state; returns when the operator closes it.
    virtual void DisplayNet(const Network& net) = 0;
    // Clears the screen at the end of a run and of the program.
    virtual void ResetScreen() = 0;
    // The run's files are written: how far it trained, how it ended
    // ("completed", ...) and the three names, in the order results, weights
    // out, dead file (for a line beside the screen).
    virtual void run_written(int16_t iterations, const char* ending, const char* const names[3]) {
        (void)iterations, (void)ending, (void)names;
    }
};
