/*
 * Carries one start through in a fixed order: settings, program state, report, screen, monitor,
 * command line, runs. Program gets bare pointers to the report, monitor and keys, which stay owned
 * by this function or by the caller's screen.
 */
#include "driver/program_start.h"

#include <memory>

#include "display/screen_monitor.h"
#include "driver/options.h"
#include "driver/program.h"
#include "driver/program_environment.h"
#include "driver/report_session.h"
#include "driver/runs.h"
#include "platform/fatal.h"

int run_program(int argc, char* const* argv, Screen& screen, const ScreenStart& start_screen) {
    const ProgramEnvironment env = read_program_environment();
    Program prog(env.training);
    // With argc at 0 there is no argv[0] name to take.
    prog.programe = argc > 0 ? argv[0] : "morvane";
    std::unique_ptr<ReportSession> report;
    if (!env.report.empty()) report = std::make_unique<ReportSession>(env.report, env.report_planes);
    prog.report = report.get();
    ScreenSettings screen_settings = env.screen;
    // The address goes over, not a copy, so names added to the set later are seen through it.
    screen_settings.guarded = &prog.guarded;
    start_screen(screen, screen_settings);
    const std::unique_ptr<Monitor> monitor = make_screen_monitor(screen);
    prog.monitor = monitor.get();
    prog.keys = screen.keys.get();
    command_line(prog, argc, argv);
    try {
        return run_sequence(prog);
    } catch (const Fatal& f) {
        // The page would otherwise end at the last run reported, silent on why.
        if (report) report->program_stopped(f.message, f.status);
        throw;
    }
}
