#pragma once
// Graphics start-up: chooses the display (MORVANE_DISPLAY: "headless" or
// "window"; unset: a window when a display is available), opens it and hands
// back the screen and the keyboard.

#include <memory>

#include "platform/graphics.h"
#include "platform/keyboard.h"

struct Screen {
    Graphics g;                       // the framebuffer every view draws on
    std::unique_ptr<KeySource> keys;  // the keyboard: window events or standard input
    std::shared_ptr<void> backend;    // keeps the chosen backend open while the screen lives
};

// Starts the screen. On failure writes "GRAPHICS ERROR: <reason>\n" and
// "Press any key to halt:" on standard output, waits for one key from
// standard input and throws Fatal with an empty message and status 1.
void inicgraf(Screen& screen);

// MORVANE_SNAPSHOTS, or null when unset. A folder that can never hold a
// picture throws Fatal with "MORVANE_SNAPSHOTS=DIR: REASON", before any
// screen opens, rather than being found out at the first panel.
const char* snapshot_folder_from_environment();
