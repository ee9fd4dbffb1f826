#pragma once
// Turns the bytes a terminal sends into console key codes: the escape
// sequences of the cursor and editing keys become 0 followed by the scan
// code; every other byte is its own code. Pure: the caller reads the bytes
// and decides when a started sequence has timed out.

#include <cstddef>
#include <deque>

struct EscapeDecoder {
    unsigned char pending[16] = {};  // the sequence read so far, Esc first
    std::size_t npending = 0;
    bool overlong = false;  // more parameter bytes came than pending holds
};

// Feeds one byte; the codes it completes are appended to out.
void decode_byte(EscapeDecoder& d, unsigned char byte, std::deque<int>& out);
// True while a sequence is started and more bytes may complete it.
bool decode_waiting(const EscapeDecoder& d);
// Nothing more came in time: what was held is delivered as plain codes
// (so a lone Esc is 27).
void decode_timeout(EscapeDecoder& d, std::deque<int>& out);
