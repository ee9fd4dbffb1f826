// Terminal byte sequences as console key codes.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/escape_decoder.h"

namespace {

// Feeds the bytes, then lets a pending sequence time out when asked.
std::vector<int> decode(const std::string& bytes, bool then_timeout) {
    EscapeDecoder d;
    std::deque<int> out;
    for (unsigned char b : bytes) decode_byte(d, b, out);
    if (then_timeout) decode_timeout(d, out);
    return {out.begin(), out.end()};
}

TEST(EscapeDecoder, SequencesAndPlainBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> codes;
    } cases[] = {
        {"Up", "\x1b[A", {0, 72}},
        {"Down", "\x1b[B", {0, 80}},
        {"Right", "\x1b[C", {0, 77}},
        {"Left", "\x1b[D", {0, 75}},
        {"Home", "\x1b[H", {0, 71}},
        {"End", "\x1b[F", {0, 79}},
        {"Home SS3", "\x1bOH", {0, 71}},
        {"End SS3", "\x1bOF", {0, 79}},
        {"Up SS3", "\x1bOA", {0, 72}},
        {"Home 1~", "\x1b[1~", {0, 71}},
        {"Insert", "\x1b[2~", {0, 82}},
        {"Delete", "\x1b[3~", {0, 83}},
        {"End 4~", "\x1b[4~", {0, 79}},
        {"PgUp", "\x1b[5~", {0, 73}},
        {"PgDn", "\x1b[6~", {0, 81}},
        {"Home 7~", "\x1b[7~", {0, 71}},
        {"End 8~", "\x1b[8~", {0, 79}},
        {"F1 SS3", "\x1bOP", {0, 59}},
        {"F1 console", "\x1b[[A", {0, 59}},
        {"F5", "\x1b[15~", {0, 63}},
        {"F10", "\x1b[21~", {0, 68}},
        {"plain letters and controls", "Ee\x11\r\x03", {'E', 'e', 17, 13, 3}},
        {"code page 437 byte", "\xa4", {0xA4}},
        {"keys around a sequence", "a\x1b[Cb", {'a', 0, 77, 'b'}},
        {"two sequences back to back", "\x1b[D\x1b[D", {0, 75, 0, 75}},
        {"Esc then a letter", "\x1bq", {27, 'q'}},
        {"Esc Esc then a sequence", "\x1b\x1b\x1b[A", {27, 27, 0, 72}},
        // Keys with modifiers and unknown sequences are swallowed whole, never
        // let through as stray letters the panel would act on.
        {"Ctrl-Right", "\x1b[1;5C", {}},
        {"unknown number", "\x1b[99~", {}},
        {"unknown final", "\x1b[Z", {}},
        {"unknown SS3", "\x1bOx", {}},
        {"overlong", "\x1b[" + std::string(40, '1') + "~" + "x", {'x'}},
        {"control byte breaks a sequence", "\x1b[1\x11", {27, '[', '1', 17}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes, false), c.codes) << c.name;
}

TEST(EscapeDecoder, StartedSequenceWaitsThenTimesOutAsPlainCodes) {
    struct Case {
        std::string bytes;
        std::size_t before;  // codes out before the time-out
        std::vector<int> codes;
    } cases[] = {
        {"\x1b", 0, {27}},
        {"x\x1b", 1, {'x', 27}},
        {"\x1b[", 0, {27, '['}},
        {"\x1bO", 0, {27, 'O'}},
        {"\x1b[5", 0, {27, '[', '5'}},
    };
    for (const Case& c : cases) {
        EscapeDecoder d;
        std::deque<int> out;
        for (unsigned char b : c.bytes) decode_byte(d, b, out);
        EXPECT_TRUE(decode_waiting(d)) << c.bytes;
        EXPECT_EQ(out.size(), c.before) << c.bytes;
        decode_timeout(d, out);
        EXPECT_FALSE(decode_waiting(d));
        EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.codes);
    }
    // Once a sequence completes nothing waits.
    EscapeDecoder d;
    std::deque<int> out;
    for (unsigned char b : std::string("\x1b[A")) decode_byte(d, b, out);
    EXPECT_FALSE(decode_waiting(d));
}

}  // namespace
