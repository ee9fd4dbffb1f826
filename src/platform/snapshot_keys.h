#pragma once
// Screen snapshots at every moment the program waits for a key in a
// blocking read (a control panel, the start-up failure prompt).

#include <memory>
#include <string>

#include "platform/file_identity.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"

// Why dir cannot take the snapshots, "" when it can: it names something
// that is no folder, or a folder to be made in a folder that does not exist.
std::string snapshot_folder_problem(const std::string& dir);
// Wraps a key source so that every blocking wait for a key first writes the
// whole screen as dir/00001.png, dir/00002.png, ... Each picture is complete
// on the disk before it takes its number, and takes only a number no file
// holds yet, so that two programs sharing dir never replace each other's
// pictures (nor any other file there). A number that is one of the guarded
// files is passed over with a notice, its picture skipped.
std::unique_ptr<KeySource> with_snapshots(std::unique_ptr<KeySource> inner, const Graphics& g, const std::string& dir,
                                          const GuardedFiles* guarded = nullptr);
