// The built program with standard error on a terminal (a pseudo-terminal
// the test reads): the live progress line, the control panel's line while it
// waits, and the line each run leaves once its files are written.

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "driver_support.h"
#include "spawn_program.h"

namespace {

using namespace driver_test;

// Owns both ends of a pseudo-terminal of the given width and 24 rows. The destructor closes what
// is still open, so a copy would close the same descriptors twice; keep one object per terminal.
struct Terminal {
    int master = -1, slave = -1;
    explicit Terminal(unsigned short columns) {
        struct winsize ws {};
        ws.ws_col = columns;
        ws.ws_row = 24;
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "no pseudo-terminal";
    }
    ~Terminal() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    // Everything written to the terminal, once every writer has let it go.
    std::string drain() {
        // The test's own copy of the slave end counts as a writer: left open, it would keep the
        // last read waiting instead of ending the loop. The -1 keeps the destructor from closing
        // it again.
        close(slave);
        slave = -1;
        std::string text;
        char buf[4096];
        for (;;) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                text.append(buf, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return text;  // EIO: no writer is left
        }
    }
};

struct TerminalCase {
    const char* what;
    std::string keys;
    std::string eta0;
    unsigned short columns;
    // Each string is looked for after the end of the one found before it.
    std::vector<std::string> shown;  // in this order, among what the terminal received
};
void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.what; }

class TerminalTest : public testing::TestWithParam<TerminalCase> {};

// Back to the first column, then erase to the end of the line: this is how each new live line
// replaces the last.
const std::string CLEAR = "\r\033[K";
const std::string PANEL = "control panel, pattern 1 of 4: arrows, Home, End, A, D; Esc goes on";
const std::string FILES = "; wrote a.results, a.weights, a.dead\r\n";

TEST_P(TerminalTest, ShowsTheProgressThePanelAndTheRunsEnd) {
    const TerminalCase& c = GetParam();
    ScratchDir dir;
    write_file("pa.txt", "1 0\n0 1\n1 1\n2 1\n");
    write_file("wa.txt", "1 0 0 1 1 1 1 2\n");
    write_file("runs.txt", "1\na.results pa.txt wa.txt a.weights 4 3 2 4 " + c.eta0 + " a.dead\n");
    write_file("keys", c.keys);
    Terminal term(c.columns);
    Launch l{{"runs.txt"}, "keys"};
    // Standard output still goes to a file, so the terminal receives standard error alone.
    l.errFd = term.slave;
    const Finished f = launch(l);
    // launch returns after the program has ended, so its output waits in the terminal's buffer
    // until this read. Keep the runs short: a program that fills the buffer would block until the
    // time limit.
    const std::string seen = term.drain();
    EXPECT_EQ(f.status, 0);
    size_t at = 0;
    for (const std::string& s : c.shown) {
        const size_t found = seen.find(s, at);
        EXPECT_NE(found, std::string::npos) << "no \"" << s << "\" after position " << at << " in: " << seen;
        if (found != std::string::npos) at = found + s.size();
    }
    // The live line never reaches the last column (the line that stays may wrap).
    for (size_t p = seen.find(CLEAR); p != std::string::npos; p = seen.find(CLEAR, p + 1)) {
        // A live line ends at the next control character or, for the last one, at the end of the
        // text; min turns npos into that end.
        const size_t end = std::min(seen.find_first_of("\r\n", p + CLEAR.size()), seen.size());
        if (seen.compare(end, 2, "\r\n") == 0) continue;
        EXPECT_LT(end - p - CLEAR.size(), size_t(c.columns)) << seen;
    }
    EXPECT_EQ(files_here(),
              (std::vector<std::string>{"a.dead", "a.results", "a.weights", "keys", "pa.txt", "runs.txt", "wa.txt"}));
}

// The widths check the cut exactly. At 30 columns 29 characters remain: "run 1/1  iteration 0/3
// eta 0" is 29 long, and the CLEAR straight after PANEL's first 29 characters proves that nothing
// followed them. At PANEL's own width one character must still go.
INSTANTIATE_TEST_SUITE_P(
    Program, TerminalTest,
    testing::Values(
        TerminalCase{"trained to the end",
                     "",
                     "0.3",
                     120,
                     {CLEAR + "run 1/1  iteration 0/3  eta 0.300", CLEAR + "run 1/1  iteration 3/3  eta 0.300",
                      CLEAR + PANEL, "run 1/1: 3 iterations, completed" + FILES}},
        TerminalCase{"a narrow terminal cuts the lines",
                     "",
                     "0.3",
                     30,
                     {CLEAR + "run 1/1  iteration 0/3  eta 0", CLEAR + PANEL.substr(0, 29) + CLEAR,
                      "run 1/1: 3 iterations, completed" + FILES}},
        TerminalCase{"a line as wide as the terminal is cut too",
                     "",
                     "0.3",
                     static_cast<unsigned short>(PANEL.size()),
                     {CLEAR + PANEL.substr(0, PANEL.size() - 1) + CLEAR, "run 1/1: 3 iterations, completed" + FILES}},
        TerminalCase{
            "ended with Esc", "\x1b", "0.3", 120, {CLEAR + PANEL, "run 1/1: 0 iterations, ended with Esc" + FILES}},
        TerminalCase{
            "no learning rate", "", "0", 120, {CLEAR + PANEL, "run 1/1: 0 iterations, learning rate at zero" + FILES}}),
    [](const testing::TestParamInfo<TerminalCase>& info) {
        // gtest takes letters, digits and underscores in a test name, so "ended with Esc" becomes
        // ended_with_Esc. Names must stay distinct after this change.
        std::string name;
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
