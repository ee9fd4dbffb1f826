#include "display/graphics_startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/display_backend.h"
#include "platform/fatal.h"
#include "platform/keyboard_stdin.h"
#include "platform/snapshot_keys.h"

namespace {

// Which backend to open: the one named, otherwise a window if one can be shown.
std::string display_name(const ScreenSettings& settings) {
    if (!settings.display.empty()) return settings.display;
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

void keep_pictures(Screen& screen, const ScreenSettings& settings) {
    if (!settings.snapshots.empty())
        screen.keys = with_snapshots(std::move(screen.keys), screen.g, settings.snapshots, settings.guarded);
}

}  // namespace

void inicgraf(Screen& screen, const ScreenSettings& settings) {
    initscreen(screen.g);
    std::string which = display_name(settings);
    if (which != "headless" && which != "window")
        halt("unknown display \"" + which + "\" in MORVANE_DISPLAY (use headless or window)");
    OpenedDisplay opened;
    std::string reason;
    if (!open_display(which, screen.g, opened, reason)) halt(reason);
    screen.keys = std::move(opened.keys);
    screen.backend = std::move(opened.backend);
    keep_pictures(screen, settings);
    if (which == "headless") enable_progress(true);
}

void start_unseen_screen(Screen& screen, std::unique_ptr<KeySource> keys, const ScreenSettings& settings) {
    initscreen(screen.g);
    screen.keys = std::move(keys);
    keep_pictures(screen, settings);
}
