#pragma once
// The backends that show the screen and deliver keys: "headless" (the
// framebuffer only, keys from standard input) and "window" (a desktop window;
// keys typed into it).

#include <memory>
#include <string>

#include "platform/graphics.h"
#include "platform/keyboard.h"

struct OpenedDisplay {
    std::unique_ptr<KeySource> keys;  // where key codes come from
    std::shared_ptr<void> backend;    // keeps the backend alive (the window, its thread, ...)
};

// True when a window backend is built in and a display can be reached.
bool window_available();
// Opens the backend named which ("headless" or "window") on g. On failure
// returns false and a one-line reason.
bool open_display(const std::string& which, Graphics& g, OpenedDisplay& out, std::string& reason);
