#include "engine/fast_engine.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/engine_support.h"
#include "engine/reference_passes.h"

namespace {

using engine_test::Data;
using engine_test::EngineNet;
using engine_test::Fixture;
using engine_test::fixtures;
using engine_test::StateBits;
using engine_test::vector_paths;

// What a training driven step by step leaves: the state at the end and at
// every look in between, with the threads the map used at each look.
struct Trained : StateBits {
    std::vector<StateBits> looks;
    std::vector<int> threads;  // threads_in_use at each look; -1: not a fast engine
    std::vector<EngineMode> modes;
    long steps = 0;
};

// Trains f through the engine's API alone, as the training loop does: each
// step presents its pattern, records the winner and updates the square
// around it at the step's rate. The first learning time interval (T1 steps)
// has the fixture's radius, the later ones radius 1, each five times longer
// than the one before and at a rate 0.2 times as large. The weights are
// synced and looked at after each of the first three iterations, as a
// control panel reads them, and in the middle of the second; Esc stops
// training after step esc_at. Without begin, the first present begins.
Trained train_by_steps(const Fixture& f, StepEngine& engine, const FastEngine* fast, bool calls_begin = true) {
    EngineNet t(f.nPatterns, f.nInputNodes, f.Side);
    Network& net = t.net;
    engine_test::fill(net, f.data);
    Trained r;
    auto look = [&] {
        engine.sync(net);
        r.looks.push_back(engine_test::state_bits(net));
        r.threads.push_back(fast ? fast->threads_in_use() : -1);
        r.modes.push_back(fast ? fast->mode() : EngineMode::RowTable);
    };
    float eta0 = f.eta0;
    int32_t T1 = f.T1, t_in_interval = 0;
    int radius = int(f.Side * double(f.NeighborSize)) + 1;
    bool stopped = false;
    if (calls_begin) engine.begin(net);
    for (int q = 0; q < f.nIterations && !stopped; ++q) {
        for (int16_t p = 0; p < net.nPatterns && !stopped; ++p) {
            const int16_t Winner = engine.present(net, p);
            net.Ganadoras[p] = float(Winner);
            net.eta = float((1.0 - double(t_in_interval) / double(T1)) * double(eta0));
            engine.update(net, p, engine_test::square_around(Winner, net.Side, radius));
            ++r.steps;
            if (++t_in_interval == T1) {
                t_in_interval = 0;
                eta0 = float(0.2 * double(eta0));
                T1 *= 5;
                radius = 1;
            }
            stopped = r.steps == f.esc_at;
            if (!stopped && r.steps == net.nPatterns + net.nPatterns / 2) look();
        }
        if (!stopped && q < 3) look();
    }
    engine.finish(net);
    static_cast<StateBits&>(r) = engine_test::state_bits(net);
    return r;
}

void expect_same(const Trained& ref, const Trained& got) {
    EXPECT_EQ(ref.steps, got.steps);
    engine_test::expect_same_state(ref, got, "");
    ASSERT_EQ(ref.looks.size(), got.looks.size());
    for (std::size_t i = 0; i < ref.looks.size(); ++i)
        engine_test::expect_same_state(ref.looks[i], got.looks[i], " at look " + std::to_string(i));
}

Trained reference_training(const Fixture& f) {
    ReferenceEngine reference;
    return train_by_steps(f, reference, nullptr);
}

struct Config {
    KernelPath path;
    int threads;
    // Small maps on one thread take each update at once; 0 makes every map
    // carry it into the next sweep instead.
    std::size_t direct_max_bytes = DIRECT_MAX_BYTES;
    // The thread count from timed sweeps rather than the fixed rule.
    bool is_measured = false;
    // Maps on one thread with a copy of at least this sweep patterns ahead
    // while the squares are small; 0: every map.
    std::size_t ahead_min_bytes = core_cache_bytes() + 1;
    // Maps on several threads give each thread one share it owns; false:
    // smaller chunks, two or more per thread.
    bool is_share_owned = true;
    // Maps on several threads split in chunks, with a copy of at least
    // this, sweep patterns ahead on each chunk while the squares are small;
    // 0: every such map.
    std::size_t ahead_on_threads_min_bytes = AHEAD_ON_THREADS_MIN_BYTES;
};
std::string config_name(const Config& c) {
    return std::string(kernel_path_name(c.path)) + "_x" + std::to_string(c.threads) +
           (c.direct_max_bytes == 0 ? "_fused" : "") + (c.is_measured ? "_measured" : "") +
           (c.ahead_min_bytes == 0 ? "_ahead" : "") + (c.is_share_owned ? "" : "_chunked") +
           (c.ahead_on_threads_min_bytes == 0 ? "_ahead_on_threads" : "");
}
void PrintTo(const Config& c, std::ostream* os) { *os << config_name(c); }

const Config configs[] = {
    {KernelPath::Portable, 1},
    {KernelPath::Portable, 1, 0},
    {KernelPath::Portable, 4},
    {KernelPath::Avx2, 1},
    {KernelPath::Avx2, 1, 0},
    {KernelPath::Avx2, 3},
    {KernelPath::Avx2, 4},
    {KernelPath::Avx512, 1},
    {KernelPath::Avx512, 1, 0},
    {KernelPath::Avx512, 3},
    {KernelPath::Avx512, 4},
    // Counts whose shares of blocks differ by one: the first chunks take a
    // block more than the last.
    {KernelPath::Portable, 13},
    {KernelPath::Avx2, 13},
    {KernelPath::Avx2, 16},
    {KernelPath::Avx512, 16},
    // More threads than most fixtures have chunks, and more than this
    // machine may have processors.
    {KernelPath::Avx2, 15},
    {KernelPath::Portable, 24},
    {KernelPath::Avx512, 15},
    {KernelPath::Avx2, 15, DIRECT_MAX_BYTES, true},
    {KernelPath::Portable, 1, DIRECT_MAX_BYTES, false, 0},
    {KernelPath::Avx2, 1, DIRECT_MAX_BYTES, false, 0},
    {KernelPath::Avx512, 1, DIRECT_MAX_BYTES, false, 0},
    {KernelPath::Avx512, 1, 0, false, 0},
    // Smaller chunks than one share per thread.
    {KernelPath::Portable, 4, DIRECT_MAX_BYTES, false, core_cache_bytes() + 1, false},
    {KernelPath::Avx2, 13, DIRECT_MAX_BYTES, false, core_cache_bytes() + 1, false},
    {KernelPath::Avx512, 3, DIRECT_MAX_BYTES, false, core_cache_bytes() + 1, false},
    {KernelPath::Avx512, 16, DIRECT_MAX_BYTES, false, core_cache_bytes() + 1, false},
    {KernelPath::Avx512, 15, DIRECT_MAX_BYTES, true, core_cache_bytes() + 1, false},
    // Chunks, however small the map, that sweep patterns ahead; and owned
    // shares beside them where the fixture's shares are small.
    {KernelPath::Portable, 4, DIRECT_MAX_BYTES, false, core_cache_bytes() + 1, false, 0},
    {KernelPath::Avx2, 13, DIRECT_MAX_BYTES, false, core_cache_bytes() + 1, false, 0},
    {KernelPath::Avx512, 3, DIRECT_MAX_BYTES, false, core_cache_bytes() + 1, false, 0},
    {KernelPath::Avx512, 16, DIRECT_MAX_BYTES, false, core_cache_bytes() + 1, false, 0},
    {KernelPath::Avx2, 4, DIRECT_MAX_BYTES, false, core_cache_bytes() + 1, true, 0},
    {KernelPath::Avx512, 15, DIRECT_MAX_BYTES, true, core_cache_bytes() + 1, true, 0},
};

class FastEngineTest : public ::testing::TestWithParam<std::tuple<Fixture, Config>> {};

TEST_P(FastEngineTest, TrainsBitForBitLikeTheReference) {
    const auto& [f, c] = GetParam();
    if (!kernel_path_available(c.path)) GTEST_SKIP() << engine_test::not_here(c.path);
    // The fixed rule gives threads to every map, however small, so that
    // small fixtures split.
    FastEngine fast(c.path, c.threads,
                    {.is_thread_count_timed = c.is_measured,
                     .direct_max_bytes = c.direct_max_bytes,
                     .ahead_min_bytes = c.ahead_min_bytes,
                     .is_share_owned = c.is_share_owned,
                     .ahead_on_threads_min_bytes = c.ahead_on_threads_min_bytes});
    ASSERT_EQ(fast.path(), c.path);
    const Trained got = train_by_steps(f, fast, &fast);
    expect_same(reference_training(f), got);

    // The fixture ran on the fewest threads whose largest share of blocks
    // is as small as with all of them.
    const int n_blocks = (f.Side * f.Side + fast.lanes() - 1) / fast.lanes();
    const int most = c.threads < n_blocks ? c.threads : n_blocks;
    const int share = (n_blocks + most - 1) / most;
    const int expected = (n_blocks + share - 1) / share;
    ASSERT_FALSE(got.threads.empty());
    for (int seen : got.threads) {
        // Timed sweeps may settle on fewer threads, never on more.
        if (c.is_measured) {
            EXPECT_GE(seen, 1);
            EXPECT_LE(seen, expected);
        } else {
            EXPECT_EQ(seen, expected);
        }
    }
    // And worked the map in the mode the configuration asks for. The copy
    // holds at least the weights and, padded, at most four times as much.
    const std::size_t least_bytes = std::size_t(n_blocks) * fast.lanes() * f.nInputNodes * sizeof(float);
    for (std::size_t i = 0; i < got.modes.size(); ++i) {
        const EngineMode mode = got.modes[i];
        if (got.threads[i] > 1)
            // Shares under two groups of four blocks are owned; chunks of a
            // copy large enough sweep patterns ahead.
            EXPECT_EQ(mode, c.is_share_owned && (n_blocks + got.threads[i] - 1) / got.threads[i] < 8
                                ? EngineMode::OwnedShares
                            : least_bytes >= c.ahead_on_threads_min_bytes ? EngineMode::SweepAheadOnThreads
                                                                          : EngineMode::SplitOverThreads);
        else if (c.ahead_min_bytes == 0)
            EXPECT_EQ(mode, EngineMode::SweepAhead);
        else if (c.direct_max_bytes == 0 || least_bytes > c.direct_max_bytes)
            EXPECT_EQ(mode, EngineMode::UpdateInNextSweep);
        else if (4 * least_bytes <= c.direct_max_bytes)
            EXPECT_EQ(mode, EngineMode::UpdateAtOnce);
        else
            EXPECT_TRUE(mode == EngineMode::UpdateAtOnce || mode == EngineMode::UpdateInNextSweep);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FastEngineTest,
                         ::testing::Combine(::testing::ValuesIn(fixtures), ::testing::ValuesIn(configs)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    config_name(std::get<1>(info.param));
                         });

// Patterns presented with no update between them, as the report presents
// them after training, are swept ahead on one thread and on several: every
// row and winner as the reference passes give them, with ties and a NaN
// pattern, and a last group of fewer patterns than are swept together.
TEST(FastEngineAhead, PresentingWithoutUpdatesMatchesTheReference) {
    for (Data data : {Data::NodesOnPatterns, Data::NaNPattern}) {
        auto present_each = [&](StepEngine& engine) {
            EngineNet t(7, 20, 40);
            engine_test::fill(t.net, data);
            std::vector<int16_t> winners;
            engine.begin(t.net);
            for (int16_t p = 0; p < t.net.nPatterns; ++p) winners.push_back(engine.present(t.net, p));
            engine.finish(t.net);
            return std::make_pair(engine_test::state_bits(t.net), winners);
        };
        ReferenceEngine reference;
        const auto [ref, ref_winners] = present_each(reference);
        for (KernelPath path : vector_paths) {
            if (!kernel_path_available(path)) continue;
            for (int threads : {1, 3}) {
                SCOPED_TRACE(std::string(kernel_path_name(path)) + " threads " + std::to_string(threads));
                FastEngine fast(
                    path, threads,
                    {.is_thread_count_timed = false, .ahead_min_bytes = 0, .ahead_on_threads_min_bytes = 0});
                const auto [got, got_winners] = present_each(fast);
                EXPECT_SAME_BITS(ref.out2, got.out2, "activations");
                EXPECT_SAME_BITS(ref.euclidea, got.euclidea, "distances");
                EXPECT_EQ(ref_winners, got_winners);
            }
        }
    }
}

// A map whose copy of the weights is several times the rest of its state
// (22 MB against 1 MB) still trains in the copy, on every path the
// processor has, with the same results.
TEST(FastEngineMemory, LargeMapTrainsInTheCopy) {
    const Fixture f{"large", 64, 1400, 2, 1, 0.3f, 0.5f, 1000, Data::Random};
    const Trained ref = reference_training(f);
    for (KernelPath path : vector_paths) {
        SCOPED_TRACE(kernel_path_name(path));
        if (!kernel_path_available(path)) {
            std::printf("%s\n", engine_test::not_here(path).c_str());
            continue;
        }
        FastEngine fast(path, 2);
        const Trained got = train_by_steps(f, fast, &fast);
        expect_same(ref, got);
        ASSERT_FALSE(got.threads.empty());
        for (int seen : got.threads) EXPECT_GE(seen, 1);
    }
}

// A map whose copy cannot be allocated trains in the row table itself, with
// the same results; the next training that can have its copy takes it.
TEST(FastEngineMemory, CopyThatCannotBeAllocatedTrainsInTheRows) {
    // Room for the copy of fixture 5's 7 x 7 map of 3 inputs, not for
    // fixture 8's 12 x 12 map of 17.
    FastEngine fast(best_kernel_path(), 3, {.is_thread_count_timed = false, .copy_max_bytes = 4096});
    for (int i : {8, 5, 8}) {
        const Fixture& f = fixtures[i];
        SCOPED_TRACE(f.name);
        const Trained got = train_by_steps(f, fast, &fast);
        expect_same(reference_training(f), got);
        ASSERT_FALSE(got.threads.empty());
        for (int seen : got.threads) {
            if (i == 5)
                EXPECT_GE(seen, 1);
            else
                EXPECT_EQ(seen, 0);
        }
        for (EngineMode mode : got.modes) EXPECT_EQ(mode == EngineMode::RowTable, i != 5);
    }
}

// One engine trains one network after another, as a program's runs do.
TEST(FastEngineRuns, EngineServesRunAfterRun) {
    FastEngine fast(best_kernel_path(), 3, {.is_thread_count_timed = false});
    for (const Fixture& f : {fixtures[5], fixtures[2], fixtures[6], fixtures[21]}) {
        SCOPED_TRACE(f.name);
        expect_same(reference_training(f), train_by_steps(f, fast, &fast));
    }
}

// A caller that runs the steps itself gets begin on the first present; a
// begin on the same network before finish takes the weights the steps left.
TEST(FastEngineRuns, StepsWithoutBeginAndABeginAgain) {
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        FastEngine fast(best_kernel_path(), threads, {.is_thread_count_timed = false});
        const Fixture& f = fixtures[7];
        expect_same(reference_training(f), train_by_steps(f, fast, &fast, false));

        auto steps_then_begin = [&](StepEngine& engine) {
            EngineNet t(f.nPatterns, f.nInputNodes, f.Side);
            engine_test::fill(t.net, f.data);
            t.net.eta = 0.5f;
            for (int16_t p = 0; p < t.net.nPatterns; ++p)
                engine.update(t.net, p, engine_test::square_around(engine.present(t.net, p), f.Side, 2));
            engine.begin(t.net);
            for (int16_t p = 0; p < t.net.nPatterns; ++p) t.net.Ganadoras[p] = float(engine.present(t.net, p));
            engine.finish(t.net);
            return engine_test::state_bits(t.net);
        };
        ReferenceEngine reference;
        engine_test::expect_same_state(steps_then_begin(reference), steps_then_begin(fast), "");
    }
}

// Updates with no present between them (which the training loop never
// makes, and the seam allows) apply in order in every mode: a wide square
// and a small one, an empty one, each after the other.
TEST(FastEngineRuns, UpdatesWithNoPresentBetween) {
    const Fixture& f = fixtures[19];  // 32 x 32, 16 inputs
    auto steps = [&](StepEngine& engine) {
        EngineNet t(f.nPatterns, f.nInputNodes, f.Side);
        engine_test::fill(t.net, f.data);
        engine.begin(t.net);
        for (int16_t p = 0; p < t.net.nPatterns; ++p) {
            const int16_t Winner = engine.present(t.net, p);
            t.net.Ganadoras[p] = float(Winner);
            t.net.eta = 0.25f;
            engine.update(t.net, p, engine_test::square_around(Winner, f.Side, p % 2 ? 1 : 12));
            t.net.eta = 0.5f;
            engine.update(t.net, p,
                          engine_test::square_around((Winner + 5 * p) % (f.Side * f.Side), f.Side, p % 2 ? 12 : 1));
            engine.update(t.net, p, Square{3, 2, 0, 5});
        }
        engine.finish(t.net);
        return engine_test::state_bits(t.net);
    };
    ReferenceEngine reference;
    const StateBits ref = steps(reference);
    const std::pair<EngineTuning, int> tunings[] = {
        {{.is_thread_count_timed = false}, 1},
        {{.is_thread_count_timed = false, .direct_max_bytes = 0}, 1},
        {{.is_thread_count_timed = false}, 3},
        {{.is_thread_count_timed = false, .ahead_on_threads_min_bytes = 0}, 3},
        {{.is_thread_count_timed = false, .ahead_min_bytes = 0}, 1},
    };
    for (const auto& [tuning, threads] : tunings) {
        for (KernelPath path : vector_paths) {
            if (!kernel_path_available(path)) continue;
            SCOPED_TRACE(std::string(kernel_path_name(path)) + " threads " + std::to_string(threads));
            FastEngine fast(path, threads, tuning);
            engine_test::expect_same_state(ref, steps(fast), "");
        }
    }
}

// The reference path trains in the row table with the reference passes: no
// copy, no threads, the same results.
TEST(FastEngineRuns, ReferencePathTrainsInTheRows) {
    FastEngine fast(KernelPath::Reference, 4, {.is_thread_count_timed = false});
    ASSERT_EQ(fast.path(), KernelPath::Reference);
    for (const Fixture& f : {fixtures[6], fixtures[16]}) {
        SCOPED_TRACE(f.name);
        const Trained got = train_by_steps(f, fast, &fast);
        expect_same(reference_training(f), got);
        ASSERT_FALSE(got.threads.empty());
        for (int seen : got.threads) EXPECT_EQ(seen, 0);
        for (EngineMode mode : got.modes) EXPECT_EQ(mode, EngineMode::RowTable);
    }
}

}  // namespace
