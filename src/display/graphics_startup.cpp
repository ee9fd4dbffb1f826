#include "display/graphics_startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/display_backend.h"
#include "platform/environment.h"
#include "platform/fatal.h"
#include "platform/keyboard_stdin.h"
#include "platform/snapshot_keys.h"

namespace {

// Which backend to open: MORVANE_DISPLAY when given (empty counts as not
// given), otherwise a window if one can be shown.
std::string display_name() {
    if (const char* env = environment_text("MORVANE_DISPLAY")) return env;
    return window_available() ? "window" : "headless";
}

[[noreturn]] void halt(const std::string& reason) {
    std::printf("GRAPHICS ERROR: %s\n", reason.c_str());
    std::fputs("Press any key to halt:", stdout);
    std::fflush(stdout);
    // Any key at a terminal (raw mode: no Enter needed), any byte of a file
    // or pipe, or the end of input.
    open_stdin_keys()->getch();
    fatal("", 1);
}

}  // namespace

const char* snapshot_folder_from_environment() {
    const char* dir = environment_text("MORVANE_SNAPSHOTS");
    if (dir) {
        const std::string why = snapshot_folder_problem(dir);
        if (!why.empty()) fatal(std::string("MORVANE_SNAPSHOTS=") + dir + ": " + why + "\n");
    }
    return dir;
}

void inicgraf(Screen& screen) {
    const char* dir = snapshot_folder_from_environment();
    initscreen(screen.g);
    std::string which = display_name();
    if (which != "headless" && which != "window")
        halt("unknown display \"" + which + "\" in MORVANE_DISPLAY (use headless or window)");
    OpenedDisplay opened;
    std::string reason;
    if (!open_display(which, screen.g, opened, reason)) halt(reason);
    screen.keys = std::move(opened.keys);
    screen.backend = std::move(opened.backend);
    if (dir) screen.keys = with_snapshots(std::move(screen.keys), screen.g, dir);
    if (which == "headless") enable_progress(true);
}
