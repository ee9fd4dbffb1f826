#include "display/screen_monitor.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "display/control_panel.h"
#include "display/panels.h"
#include "display/progress_window.h"
#include "platform/console.h"

namespace {

class ScreenMonitor : public Monitor {
public:
    explicit ScreenMonitor(Screen& screen) : screen_(screen) {}

    void begin_run(int16_t r, int16_t nRuns) override {
        run_ = r;
        nRuns_ = nRuns;
    }

    void dibiteraciones(int16_t Niteraciones, int16_t iteracion, float eta) override {
        ::dibiteraciones(screen_.g, Niteraciones, iteracion, eta);
        // The same figures on the terminal, for a screen nobody watches.
        line_ = progress_line(run_, nRuns_, Niteraciones, iteracion, eta);
        progress(line_);
    }

    void DisplayNet(const Network& net) override {
        clear_progress();
        if (!screen_.keys) return;  // no keyboard: the panel could never be closed
        // The panel shows its own line while it waits; training goes on
        // under the line of before.
        ::DisplayNet(screen_.g, *screen_.keys, net);
        progress(line_);
    }

    void run_written(int16_t iterations, const char* ending, const char* const names[3]) override {
        progress_done(run_line(run_, nRuns_, iterations, ending, names));
    }

    void ResetScreen() override {
        ::ResetScreen(screen_.g);
        clear_progress();
    }

private:
    Screen& screen_;
    std::string line_;  // the last progress line
    int16_t run_ = 0;
    int16_t nRuns_ = 0;
};

}  // namespace

namespace {

std::string run_part(int16_t run, int16_t nRuns) {
    return "run " + std::to_string(run + 1) + "/" + std::to_string(nRuns);
}

}  // namespace

std::string progress_line(int16_t run, int16_t nRuns, int16_t Niteraciones, int16_t iteracion, float eta) {
    // Three significant digits: the rate falls by orders of magnitude over a
    // run, and a fixed number of decimals would show 0.0000 for most of it.
    char rate[32];
    std::snprintf(rate, sizeof rate, "%#.3g", double(eta));
    if (const size_t n = std::strlen(rate); n > 0 && rate[n - 1] == '.') rate[n - 1] = '\0';
    std::string line;
    if (nRuns > 0) line = run_part(run, nRuns) + "  ";
    return line + "iteration " + std::to_string(iteracion) + "/" + std::to_string(Niteraciones) + "  eta " + rate;
}

std::string run_line(int16_t run, int16_t nRuns, int16_t iterations, const char* ending, const char* const names[3]) {
    return run_part(run, nRuns) + ": " + std::to_string(iterations) +
           (iterations == 1 ? " iteration, " : " iterations, ") + ending + "; wrote " + names[0] + ", " + names[1] +
           ", " + names[2];
}

std::unique_ptr<Monitor> make_screen_monitor(Screen& screen) { return std::make_unique<ScreenMonitor>(screen); }
