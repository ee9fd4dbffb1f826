#pragma once
// Fixed-point text of a real for the screen: sign, integer part, point and
// decimals cut off (never rounded); a width limit lowers the decimals.

#include <cstdint>

// The text has at most maxstring + 1 characters when it has decimals and at
// most 6 otherwise, never more than 11: with the width limits 3 and 6 of the
// map labels and the progress window it fits a 10-character buffer. A magnitude of
// 32768 or more (or infinite) gives the sign and "*****" and NaN gives "NaN",
// so that no integer part is wrapped. At most 4 decimals are shown; a
// negative count or width limit gives the integer part alone.
void realstr(float valor, char* string, int16_t maxstring, int16_t decimales);
