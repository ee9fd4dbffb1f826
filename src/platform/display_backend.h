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
// Keys from standard input: a terminal in raw mode, or a file/pipe read byte by byte.
std::unique_ptr<KeySource> open_stdin_keys();
// Wraps a key source so that every blocking wait for a key first writes the
// whole screen as dir/00001.png, dir/00002.png, ...
// Why dir cannot take the snapshots, "" when it can: it names something
// that is no folder, or a folder to be made in a folder that does not exist.
std::string snapshot_folder_problem(const std::string& dir);
std::unique_ptr<KeySource> with_snapshots(std::unique_ptr<KeySource> inner, const Graphics& g, const std::string& dir);
