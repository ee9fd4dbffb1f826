#include "driver/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fatal.h"

// Option values are read like strtol/strtod from the text right after the
// letter: leading white space skipped, a sign accepted, the longest leading
// number taken and the rest of the argument ignored. No number there: the
// setting keeps its value, silently.
//
// Values the schedule cannot work with are refused here, naming the option,
// with status 1:
//   - an integer value outside -32768..32767 (every integer option);
//   - -t or -T below 1: the schedule needs a positive interval length, and
//     T1 / T1f at 0 or below would divide by zero or end an interval at
//     every step;
//   - -e0: a report period of 0 would divide by zero.
// Negative -e and -M are accepted: the reports act on their absolute value.

namespace {

[[noreturn]] void refuse(const char* arg, const char* why) { fatal(std::string("Option ") + arg + ": " + why + "\n"); }

// Reads an integer option value into value; false when no number is there.
bool integer_value(const char* arg, int16_t& value) {
    const char* text = arg + 2;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    if (errno == ERANGE || v < INT16_MIN || v > INT16_MAX) refuse(arg, "integer outside -32768..32767");
    value = int16_t(v);
    return true;
}

void real_value(const char* arg, float& value) {
    const char* text = arg + 2;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end != text) value = float(v);
}

// An integer option value the schedule can use; false when no number is there.
bool usable_value(const char* arg, int16_t& value) {
    if (!integer_value(arg, value)) return false;
    if (const char* why = refused_option_value(arg[1], value)) refuse(arg, why);
    return true;
}

void set_option(Settings& s, int16_t& M, const char* arg) {
    int16_t v = 0;
    switch (arg[1]) {
    case 'M':
        if (usable_value(arg, v)) M = v;
        break;
    case 'T':
        if (usable_value(arg, v)) s.T1f = v;
        break;
    case 'a':
        real_value(arg, s.etaShrink0);
        break;
    case 'e':
        if (usable_value(arg, v)) s.T2 = v;
        break;
    case 'n':
        real_value(arg, s.NeighborSize);
        break;
    case 't':
        if (usable_value(arg, v)) s.T1 = v;
        break;
    default:
        break;  // not an option letter (a lone "-" too): passed over
    }
}

}  // namespace

const char* refused_option_value(char letter, int16_t value) {
    switch (letter) {
    case 't':
        return value < 1 ? "the learning time interval must be at least 1 step" : nullptr;
    case 'T':
        return value < 1 ? "the learning time interval increase factor must be at least 1" : nullptr;
    case 'e':
        return value == 0 ? "the report period cannot be 0" : nullptr;
    default:
        return nullptr;
    }
}

const char* walk_arguments(Settings& s, int16_t& M, int argc, char* const* argv) {
    int count = argc;
    char* const* cursor = argv;
    while (count > 1) {
        ++cursor;
        const char* arg = *cursor;
        // The first argument without a minus sign is the run file name;
        // whatever follows it is never looked at.
        if (arg[0] != '-') return arg;
        set_option(s, M, arg);
        --count;
    }
    return nullptr;
}

void help() {
    fatal(
        "Usage: morvane {-etTnaM} runfilename\n"
        " -en => report error every n iterations (100)\n"
        " -tn => initial learning time interval steps (1000)\n"
        " -Tn => learning time interval increase factor (5)\n"
        " -nf => intial neighborhood size fraction of net (0.5)\n"
        " -af => learning rate decreasing factor (.2)\n"
        " -Mn => report morvane map (iterations)\n");
}

void command_line(Program& prog, int argc, char* const* argv) {
    const char* name = walk_arguments(prog.s, prog.net.M, argc, argv);
    if (!name) help();
    prog.runFileName = name;
    prog.fpRun = std::fopen(name, "r");
    if (!prog.fpRun) fatal(prog.programe + ": Can't open file " + name + " \n");
}
