// The clean-up table in a process that goes on after an ending signal (an
// interpreter's handler notes the signal and returns) and with many threads
// arming and disarming at once.
#include <signal.h>

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/exit_cleanup.h"
#include "support/temp_dir.h"

namespace {

class ExitCleanupGoingOn : public TempDirTest {};

std::atomic<int> noted{0};
void note_signal(int) { noted.fetch_add(1); }

sighandler_t current_handler(int sig) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

TEST_F(ExitCleanupGoingOn, AHandlerThatReturnsLeavesTheCleanUpWorking) {
    struct sigaction noting {
    }, before{};
    noting.sa_handler = note_signal;
    sigemptyset(&noting.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &noting, &before), 0);
    // More rounds than the table has slots: a fired slot is let go when its
    // owner disarms it, so each round arms a fresh temporary as the first did.
    for (int round = 1; round <= 40; ++round) {
        const std::string t = write("t.part", "x");
        const int caught = ending_signals_caught();
        ASSERT_TRUE(arm_temporary(t));
        EXPECT_NE(current_handler(SIGTERM), note_signal) << "round " << round << ": armed";
        raise(SIGTERM);
        EXPECT_EQ(noted.load(), round) << "the earlier handler gets the signal";
        EXPECT_EQ(ending_signals_caught(), caught + 1);
        EXPECT_EQ(names(), std::vector<std::string>{}) << "round " << round << ": the temporary is removed";
        disarm_temporary(t);
        EXPECT_EQ(current_handler(SIGTERM), note_signal) << "round " << round << ": nothing is armed any more";
    }
    sigaction(SIGTERM, &before, nullptr);
}

TEST_F(ExitCleanupGoingOn, ThreadsArmAndDisarmTheirOwnTemporariesAtOnce) {
    // Each thread holds one temporary at a time, so the table (8 slots)
    // never runs out; a signal at the end removes exactly those still armed.
    constexpr int threads = 6, rounds = 2000;
    std::vector<std::thread> pool;
    std::atomic<int> refused{0};
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            const std::string name = path("t" + std::to_string(k));
            for (int i = 0; i < rounds; ++i) {
                if (!arm_temporary(name)) refused.fetch_add(1);
                disarm_temporary(name);
            }
            arm_temporary(name + ".kept");
        });
    for (std::thread& t : pool) t.join();
    EXPECT_EQ(refused.load(), 0);
    struct sigaction noting {
    }, before{};
    noting.sa_handler = note_signal;
    sigemptyset(&noting.sa_mask);
    // The handlers were installed over the noting one, which then takes the signal.
    for (int k = 0; k < threads; ++k) disarm_temporary(path("t" + std::to_string(k)) + ".kept");
    ASSERT_EQ(sigaction(SIGTERM, &noting, &before), 0);
    const std::string a = write("a.part", "x"), b = write("b.part", "x");
    std::thread other([&] { arm_temporary(a); });
    other.join();
    arm_temporary(b);
    raise(SIGTERM);
    EXPECT_EQ(names(), std::vector<std::string>{});
    disarm_temporary(a);
    disarm_temporary(b);
    EXPECT_EQ(current_handler(SIGTERM), note_signal);
    sigaction(SIGTERM, &before, nullptr);
}

}  // namespace
