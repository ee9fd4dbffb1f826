/*
 * Chooses the display backend by name. A build without SDL still knows the name "window", but
 * refuses it with a reason of its own instead of calling it unknown.
 */
#include "platform/display_backend.h"

#include "platform/keyboard_stdin.h"

#if MORVANE_HAVE_SDL
#include "platform/window_sdl.h"
#endif

bool window_available() {
#if MORVANE_HAVE_SDL
    return sdl_window_available();
#else
    return false;
#endif
}

bool open_display(const std::string& which, Graphics& g, OpenedDisplay& out, std::string& reason) {
    if (which == "headless") {
        out.keys = open_stdin_keys();
        // The framebuffer needs nothing kept alive, so a backend already in out is let go.
        out.backend.reset();
        return true;
    }
    if (which == "window") {
#if MORVANE_HAVE_SDL
        return open_sdl_window(g, out, reason);
#else
        (void)g;
        reason = "this program was built without window support";
        return false;
#endif
    }
    reason = "unknown display \"" + which + "\" (headless or window)";
    return false;
}
