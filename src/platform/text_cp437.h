#pragma once
// Typed text as console key codes: ASCII as it is, other characters as their
// code page 437 byte (the screen font's code page) where it has them.

#include <cstdint>
#include <deque>

// The code page 437 byte of a Unicode character, or -1 when it has none.
int cp437_from_unicode(uint32_t ch);
// Appends the codes of the printable characters of UTF-8 text to out;
// characters without a code page 437 byte and malformed bytes are skipped.
void text_codes(const char* utf8, std::deque<int>& out);
