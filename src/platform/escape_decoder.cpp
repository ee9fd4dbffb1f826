/*
 * Decodes terminal bytes one at a time, holding a started escape sequence in the decoder until a
 * byte completes or breaks it. decode_byte tells where it stands from npending and the bytes held.
 * A completed sequence yields its key code or, when unknown, nothing; a broken or timed-out one is
 * handed on as plain codes. The caller has to call decode_timeout, or a lone Esc would stay held.
 */
#include "platform/escape_decoder.h"

#include "platform/keyboard.h"

namespace {

void extended(std::deque<int>& out, int scan) {
    out.push_back(key::extended);
    out.push_back(scan);
}

// Cursor and Home/End letters shared by "Esc [" and "Esc O" sequences.
int letter_scan(unsigned char final) {
    switch (final) {
    case 'A':
        return key::up;
    case 'B':
        return key::down;
    case 'C':
        return key::right;
    case 'D':
        return key::left;
    case 'H':
        return key::home;
    case 'F':
        return key::end;
    default:
        return 0;
    }
}

int ss3_scan(unsigned char final) {
    if (final >= 'P' && final <= 'S') return key::f1 + (final - 'P');  // F1..F4
    return letter_scan(final);
}

// "Esc [ params final". Sequences with modifiers or unknown numbers give 0:
// they are swallowed whole rather than let through as stray letters.
int csi_scan(const unsigned char* params, std::size_t n, unsigned char final) {
    if (n == 0) return letter_scan(final);
    if (final != '~') return 0;
    int number = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The bound is tested before the next digit is added, so number stays below 1000 and
        // cannot overflow. A ';' ends here too, so "1;5" gives 0.
        if (params[i] < '0' || params[i] > '9' || number > 99) return 0;
        number = number * 10 + (params[i] - '0');
    }
    switch (number) {
    case 1:
    case 7:
        return key::home;
    case 2:
        return key::insert;
    case 3:
        return key::del;
    case 4:
    case 8:
        return key::end;
    case 5:
        return key::page_up;
    case 6:
        return key::page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return key::f1 + (number - 11);  // F1..F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        // The numbering skips 16, hence the separate base: 17 gives f1 + 5 and 21 gives f1 + 9.
        return key::f1 + 5 + (number - 17);  // F6..F10
    case 23:
        return key::f11;
    case 24:
        return key::f12;
    default:
        return 0;
    }
}

void reset(EscapeDecoder& d) {
    d.npending = 0;
    d.overlong = false;
}

// A byte that cannot continue the sequence: what was held goes out as plain
// codes and the byte starts afresh.
void broken(EscapeDecoder& d, unsigned char byte, std::deque<int>& out) {
    // The timeout must come first: it empties the decoder, so decode_byte takes the byte as a
    // first one and cannot come back here. After Esc Esc, the first goes out as 27 and the second
    // is held.
    decode_timeout(d, out);
    decode_byte(d, byte, out);
}

}  // namespace

bool decode_waiting(const EscapeDecoder& d) { return d.npending > 0; }

void decode_timeout(EscapeDecoder& d, std::deque<int>& out) {
    // An overlong sequence has already lost bytes, so none of it is delivered.
    if (!d.overlong)
        for (std::size_t i = 0; i < d.npending; ++i) out.push_back(d.pending[i]);
    reset(d);
}

void decode_byte(EscapeDecoder& d, unsigned char byte, std::deque<int>& out) {
    if (d.npending == 0) {
        if (byte == key::esc)
            d.pending[d.npending++] = byte;
        else
            out.push_back(byte);
        return;
    }
    if (d.npending == 1) {
        if (byte == '[' || byte == 'O')
            d.pending[d.npending++] = byte;
        else
            broken(d, byte, out);
        return;
    }
    if (d.pending[1] == 'O') {
        // "Esc O 5" breaks here and gives 27, 79 and 53, while "Esc O P" completes as F1.
        if (byte < 0x40 || byte > 0x7E) return broken(d, byte, out);
        int scan = ss3_scan(byte);
        reset(d);
        if (scan) extended(out, scan);
        return;
    }
    // "Esc [ [ A".."E": F1..F5 on the Linux console.
    if (d.npending == 2 && byte == '[') {
        d.pending[d.npending++] = byte;
        return;
    }
    if (d.npending == 3 && d.pending[2] == '[') {
        if (byte < 0x40 || byte > 0x7E) return broken(d, byte, out);
        reset(d);
        // A gives 59 and E gives 63; any other final byte is swallowed with its sequence.
        if (byte >= 'A' && byte <= 'E') extended(out, 59 + (byte - 'A'));
        return;
    }
    if (byte >= 0x20 && byte <= 0x3F) {  // parameter and intermediate bytes
        if (d.npending < sizeof d.pending)
            d.pending[d.npending++] = byte;
        else
            d.overlong = true;
        return;
    }
    if (byte >= 0x40 && byte <= 0x7E) {
        // The parameters start after Esc and '[': for "Esc [ 3 ~", csi_scan gets "3" with length 1
        // and returns key::del.
        int scan = d.overlong ? 0 : csi_scan(d.pending + 2, d.npending - 2, byte);
        reset(d);
        if (scan) extended(out, scan);
        return;
    }
    // What is left are control bytes and those above 0x7E, which cannot belong to a sequence.
    broken(d, byte, out);
}
