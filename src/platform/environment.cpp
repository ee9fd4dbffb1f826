/*
 * Reads environment variables and checks them before the caller sees them. Each checking function
 * starts from environment_text, which makes an empty value count as unset, and hands a bad value
 * to refuse, which does not return.
 */
#include "platform/environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fatal.h"

namespace {

[[noreturn]] void refuse(const char* name, const char* text, const std::string& why) {
    fatal(std::string(name) + "=" + text + ": " + why + "\n");
}

}  // namespace

const char* environment_text(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

bool environment_whole_number(const char* name, long min, long max, long& value) {
    const char* text = environment_text(name);
    if (!text) return false;
    const char* digits = text + ((*text == '+' || *text == '-') ? 1 : 0);
    // strtol alone would accept leading blanks and trailing text, so " 5" and "12x" are refused
    // here, as is a lone sign.
    bool ok = *digits != '\0' && std::strspn(digits, "0123456789") == std::strlen(digits);
    long v = 0;
    if (ok) {
        // strtol reports overflow through errno but does not clear it, so an old error would
        // refuse a good number.
        errno = 0;
        v = std::strtol(text, nullptr, 10);
        ok = errno == 0 && v >= min && v <= max;
    }
    if (!ok) refuse(name, text, "not a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    value = v;
    return true;
}

int environment_choice(const char* name, std::initializer_list<const char*> choices) {
    const char* text = environment_text(name);
    if (!text) return -1;
    int k = 0;
    std::string list;
    for (const char* c : choices) {
        if (std::strcmp(text, c) == 0) return k;
        // The list serves only the refusal: choices a and b give "a, b".
        list += (k++ == 0 ? "" : ", ") + std::string(c);
    }
    refuse(name, text, "not one of " + list);
}

const char* environment_checked(const char* name, std::string (*problem)(const std::string& value)) {
    const char* text = environment_text(name);
    if (!text) return nullptr;
    if (const std::string why = problem(text); !why.empty()) refuse(name, text, why);
    return text;
}
