#include "platform/environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fatal.h"

const char* environment_text(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

bool environment_whole_number(const char* name, long min, long max, long& value) {
    const char* text = environment_text(name);
    if (!text) return false;
    const char* digits = text + ((*text == '+' || *text == '-') ? 1 : 0);
    bool ok = *digits != '\0' && std::strspn(digits, "0123456789") == std::strlen(digits);
    long v = 0;
    if (ok) {
        errno = 0;
        v = std::strtol(text, nullptr, 10);
        ok = errno == 0 && v >= min && v <= max;
    }
    if (!ok)
        fatal(std::string(name) + "=" + text + ": not a whole number from " + std::to_string(min) + " to " +
              std::to_string(max) + "\n");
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
        list += (k++ == 0 ? "" : ", ") + std::string(c);
    }
    fatal(std::string(name) + "=" + text + ": not one of " + list + "\n");
}
