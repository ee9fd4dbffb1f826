#include "platform/keymap_sdl.h"

namespace {

ConsoleKey plain(int c) { return ConsoleKey{1, {c, 0}}; }
ConsoleKey extended(int scan) { return ConsoleKey{2, {0, scan}}; }

// The navigation keys, also on the keypad when Num Lock is off.
int navigation_scan(SDL_Keycode sym, bool numlock) {
    switch (sym) {
    case SDLK_HOME: return 71;
    case SDLK_UP: return 72;
    case SDLK_PAGEUP: return 73;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_END: return 79;
    case SDLK_DOWN: return 80;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    default: break;
    }
    if (numlock) return 0;
    switch (sym) {
    case SDLK_KP_7: return 71;
    case SDLK_KP_8: return 72;
    case SDLK_KP_9: return 73;
    case SDLK_KP_4: return 75;
    case SDLK_KP_6: return 77;
    case SDLK_KP_1: return 79;
    case SDLK_KP_2: return 80;
    case SDLK_KP_3: return 81;
    case SDLK_KP_0: return 82;
    case SDLK_KP_PERIOD: return 83;
    default: return 0;
    }
}

}  // namespace

ConsoleKey console_key(SDL_Keycode sym, Uint16 mod) {
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    if (int scan = navigation_scan(sym, (mod & KMOD_NUM) != 0)) return extended(scan);
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return extended(59 + int(sym - SDLK_F1));
    if (sym == SDLK_F11) return extended(133);
    if (sym == SDLK_F12) return extended(134);
    switch (sym) {
    case SDLK_ESCAPE: return plain(27);
    case SDLK_RETURN: case SDLK_KP_ENTER: return plain(13);
    case SDLK_BACKSPACE: return plain(8);
    case SDLK_TAB: return shift ? extended(15) : plain(9);
    default: break;
    }
    // Ctrl with a letter gives its control code (Ctrl-Q is 17). With Alt too
    // it is AltGr on some systems, which types text instead.
    if (ctrl && !alt) {
        if (sym >= SDLK_a && sym <= SDLK_z) return plain(int(sym - SDLK_a) + 1);
        if (sym == SDLK_LEFTBRACKET) return plain(27);
        if (sym == SDLK_BACKSLASH) return plain(28);
        if (sym == SDLK_RIGHTBRACKET) return plain(29);
    }
    return ConsoleKey{};
}
