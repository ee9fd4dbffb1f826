#include "display/screen_monitor.h"

#include <string>

#include "display/control_panel.h"
#include "display/panels.h"
#include "display/realstr.h"
#include "display/report.h"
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
        progress(progress_line(run_, nRuns_, Niteraciones, iteracion, eta));
    }

    void DisplayNet(const Network& net) override {
        clear_progress();
        if (!screen_.keys) return;  // no keyboard: the panel could never be closed
        ::DisplayNet(screen_.g, *screen_.keys, net);
    }

    void ResetScreen() override {
        ::ResetScreen(screen_.g);
        clear_progress();
    }

private:
    Screen& screen_;
    int16_t run_ = 0;
    int16_t nRuns_ = 0;
};

}  // namespace

std::string progress_line(int16_t run, int16_t nRuns, int16_t Niteraciones, int16_t iteracion, float eta) {
    char rate[10];
    realstr(eta, rate, 6, 4);
    std::string line;
    if (nRuns > 0) line = "run " + std::to_string(run + 1) + "/" + std::to_string(nRuns) + "  ";
    return line + "iteration " + std::to_string(iteracion) + "/" + std::to_string(Niteraciones) + "  eta " + rate;
}

std::unique_ptr<Monitor> make_screen_monitor(Screen& screen) { return std::make_unique<ScreenMonitor>(screen); }
