#pragma once
// Where key codes come from. Codes are those of a PC console: a plain key is
// its character code (0..255); an extended key is 0 followed by its scan code.

#include <string>

// The key table: every code the program reads or makes by name.
namespace key {
// Plain keys.
constexpr int ctrl_c = 3;
constexpr int ctrl_q = 17;
constexpr int enter = 13;
constexpr int backspace = 8;
constexpr int tab = 9;
constexpr int esc = 27;
constexpr int e = 'E';
// The first code of an extended key; its scan code follows.
constexpr int extended = 0;
// Scan codes.
constexpr int shift_tab = 15;
constexpr int f1 = 59;  // F1..F10 are 59..68
constexpr int home = 71;
constexpr int up = 72;
constexpr int page_up = 73;
constexpr int left = 75;
constexpr int right = 77;
constexpr int end = 79;
constexpr int down = 80;
constexpr int page_down = 81;
constexpr int insert = 82;
constexpr int del = 83;
constexpr int f11 = 133;
constexpr int f12 = 134;
}  // namespace key

class KeySource {
public:
    virtual ~KeySource() = default;
    // True when a code is waiting; the code stays waiting. Called once per
    // training step, so it must cost next to nothing.
    virtual bool kbhit() = 0;
    // The next code, waiting for one if need be.
    virtual int getch() = 0;
    // True when a code is already decoded and held here (the second half of an
    // extended key), so getch returns without waiting. Makes no system call.
    virtual bool buffered() const = 0;
    // What is lost should the source end the program itself (its window
    // closed), for the line it then writes; "" for nothing.
    virtual void set_at_stake(const std::string& what) { (void)what; }
};
