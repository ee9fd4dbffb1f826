// Program entry: settings at their defaults, the screen, the command line,
// the run file and its runs. A fatal error anywhere ends up here with its
// message and status.

#include <memory>

#include "display/graphics_startup.h"
#include "display/screen_monitor.h"
#include "driver/options.h"
#include "driver/program.h"
#include "driver/report_session.h"
#include "driver/runs.h"
#include "net/weights.h"
#include "platform/console.h"
#include "platform/fatal.h"

int main(int argc, char** argv) {
    keep_standard_streams_open();
    // The screen outlives the monitor that draws on it.
    auto screen = std::make_unique<Screen>();
    std::unique_ptr<Monitor> monitor;
    try {
        // Every environment value is looked at before anything is opened or
        // written: the seed here, the training passes as the state is made.
        uint16_t seed = 0;
        (void)seed_from_environment(seed);
        Program prog;
        prog.programe = argc > 0 ? argv[0] : "morvane";
        const std::unique_ptr<ReportSession> report = report_from_environment();
        prog.report = report.get();
        // The screen starts before any argument is looked at.
        inicgraf(*screen);
        monitor = make_screen_monitor(*screen);
        prog.monitor = monitor.get();
        prog.keys = screen->keys.get();
        command_line(prog, argc, argv);
        return run_sequence(prog);
    } catch (const Fatal& f) {
        if (!f.message.empty()) say(f.message);
        return f.status;
    }
}
