#pragma once
// Keys given in advance, for tests and benchmarks: kbhit is true while
// codes remain; once they run out getch returns Esc, as at the end of a key
// file.

#include <cstddef>
#include <deque>
#include <initializer_list>

#include "platform/keyboard.h"

class ScriptedKeys : public KeySource {
public:
    ScriptedKeys() = default;
    ScriptedKeys(std::initializer_list<int> codes) : codes_(codes) {}
    void push(int code) { codes_.push_back(code); }
    bool kbhit() override { return !codes_.empty(); }
    int getch() override {
        ++reads_;
        if (codes_.empty()) return key::esc;
        int c = codes_.front();
        codes_.pop_front();
        return c;
    }
    bool buffered() const override { return false; }
    std::size_t remaining() const { return codes_.size(); }
    std::size_t reads() const { return reads_; }

private:
    std::deque<int> codes_;
    std::size_t reads_ = 0;
};
