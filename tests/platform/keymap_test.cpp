// Window key presses and typed text as console key codes.
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/text_cp437.h"

#if MORVANE_HAVE_SDL
#include "platform/keyboard.h"
#include "platform/keymap_sdl.h"
#endif

namespace {

// Checks how typed UTF-8 text and window key presses become console key codes. Typed text goes
// through text_codes into a queue that this helper copies to a vector, so a whole sequence can be
// compared with a literal list. Key presses go through console_key, tested only when SDL is built
// in. The two paths complement each other: a key whose character arrives as text must give no
// codes as a key press, or it would be entered twice.
std::vector<int> codes_of(const char* utf8) {
    std::deque<int> out;
    text_codes(utf8, out);
    return {out.begin(), out.end()};
}

TEST(TypedText, AsciiAsTypedOthersInCodePage437) {
    struct Case {
        const char* text;
        // Empty when the text yields nothing. For example, C3 B1 decodes to (3 << 6) | 0x31 =
        // U+00F1, which code page 437 holds at 0xA4.
        std::vector<int> codes;
    } cases[] = {
        {"E", {'E'}},
        {"e", {'e'}},
        {"aD9 ;~", {'a', 'D', '9', ' ', ';', '~'}},
        {"\xc3\xb1", {0xA4}},          // ñ
        {"\xc3\x91", {0xA5}},          // Ñ
        {"\xc3\xb3", {0xA2}},          // ó
        {"\xc2\xba", {0xA7}},          // º
        {"\xc3\xbc", {0x81}},          // ü
        {"\xe2\x96\x88", {0xDB}},      // full block
        {"\xe2\x82\xac", {}},          // € has no byte in code page 437
        {"\xf0\x9f\x98\x80x", {'x'}},  // an emoji is skipped, what follows is kept
        {"\x80y", {'y'}},              // a stray continuation byte
        {"\xc3(", {'('}},              // a cut-off sequence
        {"\x7f", {}},                  // DEL is no printable text
    };
    for (const Case& c : cases) EXPECT_EQ(codes_of(c.text), c.codes) << c.text;
}

// The first loop catches two characters that share a byte, the last one a byte that no character
// reaches.
TEST(TypedText, EveryUpperCodePageByteRoundTrips) {
    // The table must be a one-to-one map of 0x80..0xFF.
    std::vector<bool> seen(256);
    // The range takes in both ends of the upper half's characters: the no-break space U+00A0 (byte
    // 0xFF) and the black square U+25A0 (byte 0xFE).
    for (uint32_t ch = 0xA0; ch < 0x2600; ++ch) {
        int b = cp437_from_unicode(ch);
        // Results below 0x80 lie outside the upper half and would not be valid marks for this
        // check.
        if (b >= 0x80) {
            EXPECT_FALSE(seen[size_t(b)]) << std::hex << ch;
            seen[size_t(b)] = true;
        }
    }
    for (int b = 0x80; b < 0x100; ++b) EXPECT_TRUE(seen[size_t(b)]) << std::hex << b;
}

#if MORVANE_HAVE_SDL

TEST(WindowKeys, ControlAndExtendedKeys) {
    struct Case {
        const char* name;
        SDL_Keycode sym;
        // Lock states count as well as held keys: KMOD_NUM turns keypad 7 from Home into text,
        // while KMOD_CAPS leaves Ctrl-Q as it is.
        Uint16 mod;
        // Extended keys give two codes, the prefix first. Ctrl with a letter gives its place in
        // the alphabet, so Ctrl-Z is 26.
        std::vector<int> codes;
    } cases[] = {
        {"Esc", SDLK_ESCAPE, 0, {key::esc}},
        {"Enter", SDLK_RETURN, 0, {key::enter}},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, {key::enter}},
        {"Backspace", SDLK_BACKSPACE, 0, {key::backspace}},
        {"Tab", SDLK_TAB, 0, {key::tab}},
        {"Shift-Tab", SDLK_TAB, KMOD_LSHIFT, {key::extended, key::shift_tab}},
        {"Ctrl-Q", SDLK_q, KMOD_LCTRL, {key::ctrl_q}},
        {"Ctrl-Shift-Q", SDLK_q, KMOD_RCTRL | KMOD_LSHIFT, {key::ctrl_q}},
        {"Ctrl-Q with Caps Lock", SDLK_q, KMOD_LCTRL | KMOD_CAPS, {key::ctrl_q}},
        {"Ctrl-A", SDLK_a, KMOD_LCTRL, {1}},
        {"Ctrl-C", SDLK_c, KMOD_LCTRL, {3}},
        {"Ctrl-Z", SDLK_z, KMOD_RCTRL, {26}},
        {"Ctrl-[", SDLK_LEFTBRACKET, KMOD_LCTRL, {key::esc}},
        {"AltGr-Q types text", SDLK_q, KMOD_RCTRL | KMOD_RALT, {}},
        {"plain letter comes as text", SDLK_e, 0, {}},
        {"shifted letter comes as text", SDLK_e, KMOD_LSHIFT, {}},
        {"digit comes as text", SDLK_5, 0, {}},
        {"Home", SDLK_HOME, 0, {key::extended, key::home}},
        {"Up", SDLK_UP, 0, {key::extended, key::up}},
        {"PgUp", SDLK_PAGEUP, 0, {key::extended, key::page_up}},
        {"Left", SDLK_LEFT, 0, {key::extended, key::left}},
        {"Right", SDLK_RIGHT, 0, {key::extended, key::right}},
        {"End", SDLK_END, 0, {key::extended, key::end}},
        {"Down", SDLK_DOWN, 0, {key::extended, key::down}},
        {"PgDn", SDLK_PAGEDOWN, 0, {key::extended, key::page_down}},
        {"Insert", SDLK_INSERT, 0, {key::extended, key::insert}},
        {"Delete", SDLK_DELETE, 0, {key::extended, key::del}},
        {"shifted Right", SDLK_RIGHT, KMOD_LSHIFT, {key::extended, key::right}},
        {"F1", SDLK_F1, 0, {key::extended, key::f1}},
        {"F5", SDLK_F5, 0, {key::extended, key::f1 + 4}},
        {"F10", SDLK_F10, 0, {key::extended, key::f1 + 9}},
        {"F12", SDLK_F12, 0, {key::extended, key::f12}},
        {"keypad Home, Num Lock off", SDLK_KP_7, 0, {key::extended, key::home}},
        {"keypad Right, Num Lock off", SDLK_KP_6, 0, {key::extended, key::right}},
        {"keypad End, Num Lock off", SDLK_KP_1, 0, {key::extended, key::end}},
        {"keypad Delete, Num Lock off", SDLK_KP_PERIOD, 0, {key::extended, key::del}},
        {"keypad 7, Num Lock on, comes as text", SDLK_KP_7, KMOD_NUM, {}},
        {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, {}},
    };
    for (const Case& c : cases) {
        ConsoleKey k = console_key(c.sym, c.mod);
        // Only the first count entries are compared; a count of 0 makes an empty vector, which
        // matches {}.
        EXPECT_EQ(std::vector<int>(k.code, k.code + k.count), c.codes) << c.name;
    }
}

#endif

}  // namespace
