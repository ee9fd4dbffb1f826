/*
 * Checks the lines of text made for progress, runs and the control panel, then drives the monitor
 * itself on an in-memory framebuffer with scripted keys. The drawing test keeps to the order of a
 * run: begin_run, a progress window, the panel for a tiny net, then a reset, with the pixels
 * checked after each drawing step.
 */
#include "display/screen_monitor.h"

#include <gtest/gtest.h>

#include "display/control_panel.h"
#include "net/network.h"
#include "platform/image_block_count.h"
#include "platform/scripted_keys.h"
#include "screen_check.h"

namespace {

TEST(ScreenMonitor, ProgressLine) {
    // The rate in three significant digits, however small it gets.
    EXPECT_EQ(progress_line(1, 3, 200, 40, 0.06f), "run 2/3  iteration 40/200  eta 0.0600");
    EXPECT_EQ(progress_line(0, 1, 1, 0, 0.3f), "run 1/1  iteration 0/1  eta 0.300");
    // A run count of 0 leaves out the run part, and 150.5 has used its three digits before the
    // point, so no decimals follow.
    EXPECT_EQ(progress_line(0, 0, 10, 5, 150.5f), "iteration 5/10  eta 150");
    EXPECT_EQ(progress_line(0, 1, 10, 5, 0.0000123456f), "run 1/1  iteration 5/10  eta 1.23e-05");
    EXPECT_EQ(progress_line(0, 1, 10, 5, 0.0f), "run 1/1  iteration 5/10  eta 0.00");
}

TEST(ScreenMonitor, RunAndPanelLines) {
    const char* const names[3] = {"a.results", "a.weights", "a.dead"};
    EXPECT_EQ(run_line(0, 2, 10, "completed", names),
              "run 1/2: 10 iterations, completed; wrote a.results, a.weights, a.dead");
    EXPECT_EQ(run_line(1, 2, 1, "ended with Esc", names),
              "run 2/2: 1 iteration, ended with Esc; wrote a.results, a.weights, a.dead");
    EXPECT_EQ(panel_progress_line(2, 200), "control panel, pattern 3 of 200: arrows, Home, End, A, D; Esc goes on");
}

TEST(ScreenMonitor, DrawsOnTheScreenAndReadsItsKeys) {
    auto screen = std::make_unique<Screen>();
    initscreen(screen->g);
    auto* keys = new ScriptedKeys{key::extended, key::right, 'x'};
    // The screen owns the keys from here on; the plain pointer is kept to ask the script for its
    // counts.
    screen->keys.reset(keys);
    auto monitor = make_screen_monitor(*screen);
    monitor->begin_run(1, 3);

    monitor->dibiteraciones(200, 40, 0.06f);
    EXPECT_TRUE(has_text(screen->g, 20, 35, "Entrenando...", 0, 7));
    EXPECT_TRUE(has_text(screen->g, 20, 50, "Interacion 40 con un valor de Eta= 0.0599", 0, 7));

    std::vector<float> row{0.5f}, dead{0.0f};
    float* rows[] = {row.data()};
    float ganadoras[] = {0.0f};
    Network net;
    net.nPatterns = 1;
    net.Side = 1;
    net.out2 = rows;
    net.Euclidea = rows;
    net.Ganadoras = ganadoras;
    net.Dead = dead.data();
    const long blocks = live_image_blocks();
    monitor->DisplayNet(net);
    // Three keys are scripted but four are read: the script is used up by then, and the Esc of the
    // fourth read ends the panel.
    EXPECT_EQ(keys->remaining(), 0u);
    EXPECT_EQ(keys->reads(), 4u);  // 0 77, 'x', then Esc
    EXPECT_EQ(live_image_blocks(), blocks);
    EXPECT_TRUE(all_colour(screen->g, 400, 10, 580, 90, 0));
    EXPECT_TRUE(has_text(screen->g, 20, 35, "Entrenando...", 0, 7)) << "the progress window stays";

    monitor->ResetScreen();
    EXPECT_TRUE(all_colour(screen->g, 1, 1, 639, 479, 0));
}

}  // namespace
