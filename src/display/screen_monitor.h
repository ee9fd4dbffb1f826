#pragma once
// The screen as the run sequence and the training loop see it.

#include <memory>

#include "display/graphics_startup.h"
#include "driver/monitor.h"

std::unique_ptr<Monitor> make_screen_monitor(Screen& screen);
