#pragma once
// Graphics start-up: opens the display the settings name (a window or
// headless; unset: a window when a display is available) and hands back the
// screen and the keyboard.

#include <memory>
#include <string>

#include "platform/file_identity.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"

struct Screen {
    Graphics g;                       // the framebuffer every view draws on
    std::unique_ptr<KeySource> keys;  // the keyboard: window events or standard input
    std::shared_ptr<void> backend;    // keeps the chosen backend open while the screen lives
};

// How the screen starts, from the program's environment.
struct ScreenSettings {
    std::string display;                    // MORVANE_DISPLAY as given: "headless" or "window"; empty: not given
    std::string snapshots;                  // MORVANE_SNAPSHOTS, a folder found fit for pictures; empty: no pictures
    const GuardedFiles* guarded = nullptr;  // files no picture may replace; none: any
};

// Starts the screen. On failure (an unknown display name among them) writes
// "GRAPHICS ERROR: <reason>\n" and "Press any key to halt:" on standard
// output, waits for one key from standard input and throws Fatal with an
// empty message and status 1.
void inicgraf(Screen& screen, const ScreenSettings& settings);

// A screen drawn on but never shown, whose keys come from the caller; the
// pictures are kept as on any screen.
void start_unseen_screen(Screen& screen, std::unique_ptr<KeySource> keys, const ScreenSettings& settings);
