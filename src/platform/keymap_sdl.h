#pragma once
// Key presses in the window as console key codes. Printable characters come
// as text events (text_cp437.h), so they give no code here; this covers the
// control keys, Ctrl-letters and the extended keys.

#include <SDL.h>

struct ConsoleKey {
    int count = 0;     // 0: nothing to deliver for this press
    int code[2] = {};  // one plain code, or 0 and the scan code
};

ConsoleKey console_key(SDL_Keycode sym, Uint16 mod);
