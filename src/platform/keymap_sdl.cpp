/*
 * Turns an SDL key symbol and its modifier bits into zero, one or two console codes. console_key
 * tries the navigation keys first, then the function keys, then the keys with fixed codes, and
 * last Ctrl with a letter or one of three signs; the first match decides. Whatever falls through
 * gives a count of 0, as a letter without Ctrl does.
 */
#include "platform/keymap_sdl.h"

#include "platform/keyboard.h"

namespace {

ConsoleKey plain(int c) { return ConsoleKey{1, {c, 0}}; }
ConsoleKey extended(int scan) { return ConsoleKey{2, {key::extended, scan}}; }

// The navigation keys, also on the keypad when Num Lock is off.
int navigation_scan(SDL_Keycode sym, bool numlock) {
    switch (sym) {
    case SDLK_HOME:
        return key::home;
    case SDLK_UP:
        return key::up;
    case SDLK_PAGEUP:
        return key::page_up;
    case SDLK_LEFT:
        return key::left;
    case SDLK_RIGHT:
        return key::right;
    case SDLK_END:
        return key::end;
    case SDLK_DOWN:
        return key::down;
    case SDLK_PAGEDOWN:
        return key::page_down;
    case SDLK_INSERT:
        return key::insert;
    case SDLK_DELETE:
        return key::del;
    default:
        break;
    }
    // With Num Lock on, the keypad keys stand for their digits, so none is a navigation key. 0 can
    // mean no match because no scan code returned here is 0.
    if (numlock) return 0;
    switch (sym) {
    case SDLK_KP_7:
        return key::home;
    case SDLK_KP_8:
        return key::up;
    case SDLK_KP_9:
        return key::page_up;
    case SDLK_KP_4:
        return key::left;
    case SDLK_KP_6:
        return key::right;
    case SDLK_KP_1:
        return key::end;
    case SDLK_KP_2:
        return key::down;
    case SDLK_KP_3:
        return key::page_down;
    case SDLK_KP_0:
        return key::insert;
    case SDLK_KP_PERIOD:
        return key::del;
    default:
        return 0;
    }
}

}  // namespace

ConsoleKey console_key(SDL_Keycode sym, Uint16 mod) {
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    if (int scan = navigation_scan(sym, (mod & KMOD_NUM) != 0)) return extended(scan);
    // Symbols and scan codes both run without a gap from F1 to F10, so the offset carries over: F5
    // gives 59 + 4 = 63. F11 and F12 lie outside that run.
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return extended(key::f1 + int(sym - SDLK_F1));
    if (sym == SDLK_F11) return extended(key::f11);
    if (sym == SDLK_F12) return extended(key::f12);
    switch (sym) {
    case SDLK_ESCAPE:
        return plain(key::esc);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return plain(key::enter);
    case SDLK_BACKSPACE:
        return plain(key::backspace);
    case SDLK_TAB:
        return shift ? extended(key::shift_tab) : plain(key::tab);
    default:
        break;
    }
    // Ctrl with a letter gives its control code (Ctrl-Q is key::ctrl_q). With Alt too
    // it is AltGr on some systems, which types text instead.
    if (ctrl && !alt) {
        // Ctrl-A is 1 and Ctrl-Z 26; Ctrl-Q is 16 + 1 = 17.
        if (sym >= SDLK_a && sym <= SDLK_z) return plain(int(sym - SDLK_a) + 1);
        // The control codes go on after Z: 27, which is also Esc, then 28 and 29.
        if (sym == SDLK_LEFTBRACKET) return plain(key::esc);
        if (sym == SDLK_BACKSLASH) return plain(28);
        if (sym == SDLK_RIGHTBRACKET) return plain(29);
    }
    return ConsoleKey{};
}
