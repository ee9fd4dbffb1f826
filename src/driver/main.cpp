// Program entry: the program start on the screen the environment names. A
// fatal error anywhere ends up here with its message and status.

#include <memory>

#include "display/graphics_startup.h"
#include "driver/program_start.h"
#include "platform/console.h"
#include "platform/fatal.h"

int main(int argc, char** argv) {
    keep_standard_streams_open();
    const auto screen = std::make_unique<Screen>();
    try {
        return run_program(argc, argv, *screen, inicgraf);
    } catch (const Fatal& f) {
        if (!f.message.empty()) say(f.message);
        return f.status;
    }
}
