// Terminal byte sequences as console key codes.
#include "platform/escape_decoder.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace {

// Feeds the bytes, then lets a pending sequence time out when asked.
std::vector<int> decode(const std::string& bytes, bool then_timeout) {
    // A fresh decoder for each call, so bytes left pending by one case can't leak into the next.
    EscapeDecoder d;
    std::deque<int> out;
    // The bytes go in as unsigned char, so 0xA4 arrives as 164. Where plain char is signed it
    // would arrive as -92 and match no key code.
    for (unsigned char b : bytes) decode_byte(d, b, out);
    // Without the time-out, bytes still held in the decoder are lost with it. A sequence that only
    // came out on a time-out would therefore show up as missing codes.
    if (then_timeout) decode_timeout(d, out);
    return {out.begin(), out.end()};
}

TEST(EscapeDecoder, SequencesAndPlainBytes) {
    // A hex escape takes in every hex digit after it, so \x1b must not be followed directly by 0-9
    // or a-f in either case. In these rows a '[', an 'O', a 'q' or another backslash ends it.
    struct Case {
        const char* name;
        std::string bytes;
        // A special key is two codes, key::extended and then its own. Function keys count up from
        // key::f1, so F10 is key::f1 + 9, but the terminal's numbers have gaps: 15~ is F5 and 17~
        // is F6.
        std::vector<int> codes;
    } cases[] = {
        {"Up", "\x1b[A", {key::extended, key::up}},
        {"Down", "\x1b[B", {key::extended, key::down}},
        {"Right", "\x1b[C", {key::extended, key::right}},
        {"Left", "\x1b[D", {key::extended, key::left}},
        {"Home", "\x1b[H", {key::extended, key::home}},
        {"End", "\x1b[F", {key::extended, key::end}},
        {"Home SS3", "\x1bOH", {key::extended, key::home}},
        {"End SS3", "\x1bOF", {key::extended, key::end}},
        {"Up SS3", "\x1bOA", {key::extended, key::up}},
        {"Home 1~", "\x1b[1~", {key::extended, key::home}},
        {"Insert", "\x1b[2~", {key::extended, key::insert}},
        {"Delete", "\x1b[3~", {key::extended, key::del}},
        {"End 4~", "\x1b[4~", {key::extended, key::end}},
        {"PgUp", "\x1b[5~", {key::extended, key::page_up}},
        {"PgDn", "\x1b[6~", {key::extended, key::page_down}},
        {"Home 7~", "\x1b[7~", {key::extended, key::home}},
        {"End 8~", "\x1b[8~", {key::extended, key::end}},
        {"F1 SS3", "\x1bOP", {key::extended, key::f1}},
        {"F1 console", "\x1b[[A", {key::extended, key::f1}},
        {"F4 SS3", "\x1bOS", {key::extended, key::f1 + 3}},
        {"F4 14~", "\x1b[14~", {key::extended, key::f1 + 3}},
        {"F4 console", "\x1b[[D", {key::extended, key::f1 + 3}},
        {"F5", "\x1b[15~", {key::extended, key::f1 + 4}},
        {"F5 console", "\x1b[[E", {key::extended, key::f1 + 4}},
        {"F6", "\x1b[17~", {key::extended, key::f1 + 5}},
        {"F10", "\x1b[21~", {key::extended, key::f1 + 9}},
        {"plain letters and controls", "Ee\x11\r\x03", {'E', 'e', key::ctrl_q, key::enter, 3}},
        {"code page 437 byte", "\xa4", {0xA4}},
        {"keys around a sequence", "a\x1b[Cb", {'a', key::extended, key::right, 'b'}},
        {"two sequences back to back", "\x1b[D\x1b[D", {key::extended, key::left, key::extended, key::left}},
        {"Esc then a letter", "\x1bq", {key::esc, 'q'}},
        {"Esc Esc then a sequence", "\x1b\x1b\x1b[A", {key::esc, key::esc, key::extended, key::up}},
        // Keys with modifiers and unknown sequences are swallowed whole, never
        // let through as stray letters the panel would act on.
        {"Ctrl-Right", "\x1b[1;5C", {}},
        {"unknown number", "\x1b[99~", {}},
        {"unknown final", "\x1b[Z", {}},
        {"unknown SS3", "\x1bOx", {}},
        {"unknown console letter", "\x1b[[F", {}},
        {"overlong", "\x1b[" + std::string(40, '1') + "~" + "x", {'x'}},
        {"control byte breaks a sequence", "\x1b[1\x11", {key::esc, '[', '1', key::ctrl_q}},
    };
    // No time-out here, so each code must come from the bytes alone. In the Esc Esc row, for
    // instance, each further Esc has to push out the one before it.
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes, false), c.codes) << c.name;
}

// Stops in the middle of each sequence and looks at the decoder before and after the time-out,
// which the decode helper can't show.
TEST(EscapeDecoder, StartedSequenceWaitsThenTimesOutAsPlainCodes) {
    struct Case {
        std::string bytes;
        std::size_t before;  // codes out before the time-out
        // Everything let out by the end, including what was out before. "x" and Esc give one code
        // at once and two in all.
        std::vector<int> codes;
    } cases[] = {
        {"\x1b", 0, {key::esc}},
        {"x\x1b", 1, {'x', key::esc}},
        {"\x1b[", 0, {key::esc, '['}},
        {"\x1bO", 0, {key::esc, 'O'}},
        {"\x1b[5", 0, {key::esc, '[', '5'}},
        // Too long to be a key: dropped whole, never let out as an Esc and digits.
        {"\x1b[" + std::string(40, '1'), 0, {}},
    };
    for (const Case& c : cases) {
        EscapeDecoder d;
        std::deque<int> out;
        for (unsigned char b : c.bytes) decode_byte(d, b, out);
        // True for the overlong row too: the decoder still waits for the end of a sequence it will
        // drop, so that its last byte is swallowed with it.
        EXPECT_TRUE(decode_waiting(d)) << c.bytes;
        EXPECT_EQ(out.size(), c.before) << c.bytes;
        decode_timeout(d, out);
        EXPECT_FALSE(decode_waiting(d));
        // The queue is never emptied, so this also checks that the time-out adds its codes behind
        // the earlier ones.
        EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.codes);
    }
    // Once a sequence completes nothing waits.
    EscapeDecoder d;
    std::deque<int> out;
    // The std::string leaves out the literal's closing zero, which a loop over the bare literal
    // would feed in as a fourth byte.
    for (unsigned char b : std::string("\x1b[A")) decode_byte(d, b, out);
    EXPECT_FALSE(decode_waiting(d));
}

}  // namespace
