#include "report/plane_choice.h"

#include <algorithm>

#include "net/network.h"

namespace {

// No map has more inputs than a block holds.
constexpr int LAST_COMPONENT = MAX_BLOCK_ELEMENTS - 1;

const char* const FORM = "; give component numbers from 0 and ranges such as 10-20, separated by commas";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string place(std::size_t at) { return "at character " + std::to_string(at + 1); }

// The part of the item from at, up to its comma, to quote in a message.
std::string rest_of_item(const std::string& text, std::size_t at) {
    const std::size_t end = text.find(',', at);
    return text.substr(at, (end == std::string::npos ? text.size() : end) - at);
}

// Reads the digits at `at` into value and moves past them; a number past the
// last component is kept as one past it, so that no digit string overflows.
bool read_number(const std::string& text, std::size_t& at, int& value) {
    if (at >= text.size() || !is_digit(text[at])) return false;
    long v = 0;
    while (at < text.size() && is_digit(text[at])) {
        v = std::min<long>(v * 10 + (text[at] - '0'), LAST_COMPONENT + 1L);
        ++at;
    }
    value = int(v);
    return true;
}

}  // namespace

std::string read_plane_choice(const std::string& text, PlaneChoice& choice) {
    choice = PlaneChoice{};
    std::vector<char> chosen(std::size_t(LAST_COMPONENT) + 1, 0);
    std::size_t at = 0;
    for (;;) {
        const std::size_t start = at;
        if (at >= text.size()) return place(start) + ", nothing after the comma" + FORM;
        if (text[at] == ',') return place(start) + ", nothing before the comma" + FORM;
        int lo = 0, hi = 0;
        if (!read_number(text, at, lo))
            return place(at) + ", \"" + rest_of_item(text, at) + "\" is not a component number" + FORM;
        hi = lo;
        if (at < text.size() && text[at] == '-') {
            ++at;
            if (!read_number(text, at, hi))
                return place(at) + ", the range " + text.substr(start, at - start) + " has no end" + FORM;
        }
        if (at < text.size() && text[at] != ',')
            return place(at) + ", \"" + rest_of_item(text, at) + "\" does not belong in a number or range" + FORM;
        const std::string item = text.substr(start, at - start);
        if (hi > LAST_COMPONENT)
            return place(start) + ", " + item + " goes past the last component a map can have (" +
                   std::to_string(LAST_COMPONENT) + ")";
        if (hi < lo) return place(start) + ", the range " + item + " runs backwards";
        std::fill(chosen.begin() + lo, chosen.begin() + hi + 1, char(1));
        if (at == text.size()) break;
        ++at;  // the comma
    }
    const long count = std::count(chosen.begin(), chosen.end(), char(1));
    if (count > MAX_CHOSEN_PLANES)
        return "names " + std::to_string(count) + " planes; at most " + std::to_string(MAX_CHOSEN_PLANES) +
               " are drawn, so that the page stays quick to open";
    for (int j = 0; j <= LAST_COMPONENT; ++j)
        if (chosen[std::size_t(j)]) choice.components.push_back(j);
    choice.text = text;
    return "";
}
