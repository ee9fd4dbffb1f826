/*
 * Turns UTF-8 text into console key codes by decoding one character at a time and looking it up in
 * the code page table; what cannot be decoded or mapped adds nothing.
 */
#include "platform/text_cp437.h"

#include "platform/cp437.h"

int cp437_from_unicode(uint32_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return int(ch);
    for (int i = 0; i < 128; ++i)
        if (CP437_UNICODE[0x80 + i] == ch) return 0x80 + i;
    return -1;
}

void text_codes(const char* utf8, std::deque<int>& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s) {
        uint32_t ch;
        int more;
        if (*s < 0x80)
            ch = *s, more = 0;
        else if ((*s & 0xE0) == 0xC0)
            ch = *s & 0x1F, more = 1;
        else if ((*s & 0xF0) == 0xE0)
            ch = *s & 0x0F, more = 2;
        else if ((*s & 0xF8) == 0xF0)
            ch = *s & 0x07, more = 3;
        else {
            ++s;
            continue;
        }
        ++s;
        bool ok = true;
        for (int k = 0; k < more; ++k) {
            // The terminating zero fails this test too, so a cut-off sequence does not read past
            // the end; the offending byte is left to start the next character.
            if ((*s & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // The bytes C3 A9 give 3 << 6 | 0x29 = 0xE9.
            ch = ch << 6 | (*s++ & 0x3F);
        }
        if (!ok) continue;
        int code = cp437_from_unicode(ch);
        if (code >= 0) out.push_back(code);
    }
}
