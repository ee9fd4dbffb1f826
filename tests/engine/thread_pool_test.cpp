#include "engine/thread_pool.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

struct Tally {
    std::atomic<int> calls[64];
    std::atomic<int> caller_chunks{0};
    std::thread::id caller;
};

TEST(ThreadPool, EveryChunkRunsOnceWhateverTheThreads) {
    ThreadPool pool(4);
    ASSERT_EQ(pool.size(), 4);
    Tally t;
    t.caller = std::this_thread::get_id();
    for (int round = 0; round < 600; ++round) {
        const int n = 1 + round % 5;          // 5 asks for more threads than there are
        const int n_chunks = 1 + round % 37;  // fewer chunks than threads, too
        for (auto& c : t.calls) c = 0;
        t.caller_chunks = 0;
        pool.run(
            n, n_chunks,
            [](void* arg, int c, void*) {
                auto* tally = static_cast<Tally*>(arg);
                tally->calls[c].fetch_add(1);
                if (std::this_thread::get_id() == tally->caller) tally->caller_chunks.fetch_add(1);
            },
            &t, round / 5 % 2 == 1);
        for (int c = 0; c < 64; ++c)
            ASSERT_EQ(t.calls[c].load(), c < n_chunks ? 1 : 0) << "chunk " << c << " round " << round;
        // On one thread the caller does it all.
        if (n == 1) {
            ASSERT_EQ(t.caller_chunks.load(), n_chunks) << "round " << round;
        }
    }
}

TEST(ThreadPool, ASlowThreadsChunksGoToTheOthers) {
    ThreadPool pool(3);
    struct Slow {
        std::atomic<int> calls[12];
        std::thread::id ran_by[12];
        std::atomic<int> done{0};
    } slow;
    for (auto& c : slow.calls) c = 0;
    // Chunk 1 (the second thread's first: it owns 1, 4, 7, 10) holds its
    // thread for a while, longer than the caller spins before it sleeps; the
    // other threads take the rest of that thread's share.
    pool.run(
        3, 12,
        [](void* arg, int c, void*) {
            auto* s = static_cast<Slow*>(arg);
            if (c == 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            s->ran_by[c] = std::this_thread::get_id();
            s->calls[c].fetch_add(1);
            s->done.fetch_add(1);
        },
        &slow);
    EXPECT_EQ(slow.done.load(), 12);
    for (int c = 0; c < 12; ++c) EXPECT_EQ(slow.calls[c].load(), 1) << c;
    for (int c : {4, 7, 10}) EXPECT_NE(slow.ran_by[c], slow.ran_by[1]) << c;
}

// Each thread's slot holds what its own chunks left there, and nothing
// of a thread that ran none.
TEST(ThreadPool, SlotsCarryEachThreadsResults) {
    ThreadPool pool(4);
    struct Mark {
        uint64_t job;
        int chunks;
        long sum;
    };
    struct Jobs {
        uint64_t job = 0;
    } jobs;
    for (int round = 1; round <= 300; ++round) {
        jobs.job = uint64_t(round);
        const int n = 1 + round % 4, n_chunks = 1 + round % 23;
        pool.run(
            n, n_chunks,
            [](void* arg, int c, void* slot) {
                const uint64_t job = static_cast<Jobs*>(arg)->job;
                auto& m = *static_cast<Mark*>(slot);
                if (m.job != job) m = Mark{job, 0, 0};
                ++m.chunks;
                m.sum += c;
            },
            &jobs);
        int chunks = 0;
        long sum = 0;
        for (int k = 0; k < pool.size(); ++k) {
            const auto& m = *static_cast<const Mark*>(pool.slot(k));
            if (m.job != jobs.job) continue;
            ASSERT_LT(k, n) << "round " << round;
            chunks += m.chunks;
            sum += m.sum;
        }
        ASSERT_EQ(chunks, n_chunks) << "round " << round;
        ASSERT_EQ(sum, long(n_chunks) * (n_chunks - 1) / 2) << "round " << round;
    }
}

// Far more threads than processors: every job still ends, with every chunk
// run once, however the threads are scheduled.
TEST(ThreadPool, MoreThreadsThanProcessors) {
    const int n_threads = 3 * int(std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency() : 4);
    ThreadPool pool(n_threads);
    std::vector<std::atomic<int>> calls(std::size_t(2 * n_threads));
    for (int round = 0; round < 200; ++round) {
        for (auto& c : calls) c = 0;
        pool.run(
            n_threads, int(calls.size()),
            [](void* arg, int c, void*) { (*static_cast<std::vector<std::atomic<int>>*>(arg))[std::size_t(c)]++; },
            &calls);
        for (std::size_t c = 0; c < calls.size(); ++c)
            ASSERT_EQ(calls[c].load(), 1) << "chunk " << c << " round " << round;
    }
}

TEST(ThreadPool, ParkedOrSleepingWorkersTakeTheNextJob) {
    ThreadPool pool(3);
    std::atomic<int> sum{0};
    auto add = [](void* arg, int c, void*) { static_cast<std::atomic<int>*>(arg)->fetch_add(c + 1); };
    pool.run(3, 3, add, &sum);
    EXPECT_EQ(sum.load(), 6);
    pool.park();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pool.run(3, 3, add, &sum);
    EXPECT_EQ(sum.load(), 12);
    // Long enough without a job, the workers go to sleep on their own.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pool.run(3, 3, add, &sum);
    EXPECT_EQ(sum.load(), 18);
    pool.park();
}

TEST(ThreadPool, OneThreadRunsEveryChunkOnTheCaller) {
    ThreadPool pool(1);
    std::vector<int> seen;
    auto record = [](void* arg, int c, void*) { static_cast<std::vector<int>*>(arg)->push_back(c); };
    pool.run(4, 5, record, &seen);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
    seen.clear();
    pool.run(4, 5, record, &seen, true);
    EXPECT_EQ(seen, (std::vector<int>{4, 3, 2, 1, 0}));
}

// Share k is chunks k, k + n, ...; whoever runs them (the owner, or a
// thread that takes over) runs them in the share's order, which a backward
// job reverses.
TEST(ThreadPool, SharesRunInTheirOrderEitherWay) {
    ThreadPool pool(4);
    struct Order {
        std::atomic<int> clock{0};
        int stamp[40];
        std::thread::id ran_by[40];
    } order;
    for (int round = 0; round < 200; ++round) {
        const int n = 2 + round % 3, n_chunks = 5 + round % 36;
        const bool backward = round % 2 == 1;
        order.clock = 0;
        pool.run(
            n, n_chunks,
            [](void* arg, int c, void*) {
                auto* o = static_cast<Order*>(arg);
                o->ran_by[c] = std::this_thread::get_id();
                o->stamp[c] = o->clock.fetch_add(1);
            },
            &order, backward);
        for (int c = 0; c + n < n_chunks; ++c)
            for (int d = c + n; d < n_chunks; d += n)
                if (order.ran_by[c] == order.ran_by[d]) {
                    ASSERT_EQ(order.stamp[c] > order.stamp[d], backward)
                        << "chunks " << c << ", " << d << " round " << round;
                }
    }
}

}  // namespace
