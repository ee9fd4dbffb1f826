#pragma once
// Screen snapshots at every moment the program waits for a key in a
// blocking read (a control panel, the start-up failure prompt).

#include <memory>
#include <string>

#include "platform/graphics.h"
#include "platform/keyboard.h"

// Why dir cannot take the snapshots, "" when it can: it names something
// that is no folder, or a folder to be made in a folder that does not exist.
std::string snapshot_folder_problem(const std::string& dir);
// Wraps a key source so that every blocking wait for a key first writes the
// whole screen as dir/00001.png, dir/00002.png, ...
std::unique_ptr<KeySource> with_snapshots(std::unique_ptr<KeySource> inner, const Graphics& g, const std::string& dir);
