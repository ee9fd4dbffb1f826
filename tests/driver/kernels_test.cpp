#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/program_environment.h"
#include "driver/run_setup.h"
#include "driver/training.h"
#include "driver_support.h"
#include "engine/fast_engine.h"
#include "engine/thread_pool.h"
#include "platform/fatal.h"

namespace {

using driver_test::StderrCapture;
using driver_test::StepKeys;
using driver_test::TestNet;

using Bits = std::vector<uint32_t>;

void append_bits(Bits& out, const float* v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(std::bit_cast<uint32_t>(v[i]));
}

Bits weight_bits(const Network& net) {
    Bits b;
    for (int n = 0; n < net.nOutputNodes; ++n) append_bits(b, net.Weights[n], net.nInputNodes);
    return b;
}

// The network state a step leaves, bit for bit.
struct StateBits {
    Bits weights, out2, euclidea, ganadoras, dead;
};

StateBits state_bits(const Network& net) {
    StateBits b;
    b.weights = weight_bits(net);
    for (int p = 0; p < net.nPatterns; ++p) {
        append_bits(b.out2, net.out2[p], net.nOutputNodes);
        append_bits(b.euclidea, net.Euclidea[p], net.nOutputNodes);
    }
    append_bits(b.ganadoras, net.Ganadoras, net.nPatterns);
    append_bits(b.dead, net.Dead, net.nOutputNodes);
    return b;
}

// Everything the control panel is shown, each time it opens.
class PanelMonitor : public Monitor {
public:
    struct Seen : StateBits {
        int threads;
    };
    std::vector<Seen> panels;
    std::vector<std::string> reports;
    const FastEngine* engine = nullptr;

    void dibiteraciones(int16_t n, int16_t q, float eta) override {
        reports.push_back(std::to_string(n) + " " + std::to_string(q) + " " +
                          std::to_string(std::bit_cast<uint32_t>(eta)));
    }
    void DisplayNet(const Network& net) override {
        panels.push_back(Seen{state_bits(net), engine ? engine->threads_in_use() : -1});
    }
    void ResetScreen() override {}
};

enum class Data {
    Random,           // weights and patterns spread over [-1, 1]
    Equal,            // every weight vector and every pattern the same
    NodesOnPatterns,  // several nodes exactly on each pattern: ties at distance 0
    NaNPattern,       // one pattern component is NaN
    WideExponents,    // magnitudes from 2^-60 to 2^60: differences and products that round in double
    FusionProbe,      // an update whose float result differs when its multiply and add are fused
};

struct Fixture {
    const char* name;
    int16_t Side, nInputNodes, nPatterns, nIterations;
    float eta0;
    float NeighborSize;  // 2.0: the first interval's square covers the whole map
    int32_t T1;          // short: later intervals with radius 1 come within the fixture
    Data data;
    long escAt = 0;  // poll at which Esc arrives; 0: none
};
void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

void fill(TestNet& t, const Fixture& f) {
    Network& net = t.net;
    std::mt19937 gen(uint32_t(1000 + 31 * f.Side + f.nInputNodes));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> e(-60, 60);
    for (int n = 0; n < net.nOutputNodes; ++n)
        for (int j = 0; j < net.nInputNodes; ++j) net.Weights[n][j] = f.data == Data::Equal ? 0.25f : u(gen);
    for (int p = 0; p < net.nPatterns; ++p)
        for (int j = 0; j < net.nInputNodes; ++j) net.out0[p][j] = f.data == Data::Equal ? 0.5f : u(gen);
    if (f.data == Data::NodesOnPatterns) {
        // Nodes p, p + 3, p + 6, ... hold pattern p exactly.
        for (int n = 0; n < net.nOutputNodes; ++n)
            for (int j = 0; j < net.nInputNodes; ++j) net.Weights[n][j] = net.out0[(n % 3) % net.nPatterns][j];
    }
    if (f.data == Data::NaNPattern) net.out0[net.nPatterns / 2][1] = std::nanf("");
    if (f.data == Data::FusionProbe) {
        // With eta 0.75: the product rounds to an even double, the sum lands
        // just above a float midpoint; fused, the sum lands on it and rounds down.
        for (int n = 0; n < net.nOutputNodes; ++n) net.Weights[n][0] = -5 * 0x1p-55f;
        for (int p = 0; p < net.nPatterns; ++p) net.out0[p][0] = 1.0f + 3 * 0x1p-23f;
    }
    if (f.data == Data::WideExponents) {
        for (int n = 0; n < net.nOutputNodes; ++n)
            for (int j = 0; j < net.nInputNodes; ++j) net.Weights[n][j] = std::ldexp(u(gen), e(gen));
        for (int p = 0; p < net.nPatterns; ++p)
            for (int j = 0; j < net.nInputNodes; ++j) net.out0[p][j] = std::ldexp(u(gen), e(gen));
    }
}

struct Result : StateBits {
    Outcome outcome;
    std::vector<PanelMonitor::Seen> panels;
    std::vector<std::string> reports;
    int16_t p, q;
    int32_t t, T1;
    uint32_t eta, eta0;
};

// steps_before: that many steps taken first with the engine, begun but not
// finished, as a caller running its own steps leaves it, before train().
Result train_fixture(const Fixture& f, StepEngine& engine, const FastEngine* fast, int steps_before = 0) {
    TestNet t(f.nPatterns, f.nInputNodes, f.Side);
    Network& net = t.net;
    net.nIterations = f.nIterations;
    net.M = 2;  // a panel after iteration 2, besides those asked for with E
    fill(t, f);
    Settings s;
    s.eta0 = f.eta0;
    s.T1 = f.T1;
    s.T2 = 1;
    s.NeighborSize = f.NeighborSize;
    s.Neighborhood0 = initial_neighborhood(f.Side, f.NeighborSize);
    // E in the first and in the second iteration: panels in the middle of the
    // first interval and after it.
    StepKeys keys =
        f.escAt ? StepKeys{{2, 'e'}, {f.escAt, key::esc}} : StepKeys{{2, 'e'}, {long(f.nPatterns) + 3, 'E'}};
    PanelMonitor monitor;
    monitor.engine = fast;

    if (steps_before > 0) {
        StepKeys none({});
        engine.begin(net);
        for (net.p = 0; net.p < steps_before; ++net.p) training_step(net, s, none, engine);
        net.p = 0;
    }
    Result r;
    r.outcome = train(net, s, monitor, keys, engine);
    static_cast<StateBits&>(r) = state_bits(net);
    r.panels = std::move(monitor.panels);
    r.reports = std::move(monitor.reports);
    r.p = net.p;
    r.q = net.q;
    r.t = net.t;
    r.T1 = s.T1;
    r.eta = std::bit_cast<uint32_t>(net.eta);
    r.eta0 = std::bit_cast<uint32_t>(s.eta0);
    return r;
}

// The first element where two bit vectors differ, for the message.
std::string first_difference(const Bits& a, const Bits& b) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "element " + std::to_string(i) + ": " + driver_test::fmt_float(std::bit_cast<float>(a[i])) +
                   " and " + driver_test::fmt_float(std::bit_cast<float>(b[i]));
    return "none";
}

#define EXPECT_SAME_BITS(a, b, what) EXPECT_TRUE((a) == (b)) << what << " differ at " << first_difference(a, b)

void expect_same(const Result& ref, const Result& fast) {
    EXPECT_EQ(ref.outcome, fast.outcome);
    EXPECT_SAME_BITS(ref.weights, fast.weights, "weights");
    EXPECT_SAME_BITS(ref.out2, fast.out2, "activations");
    EXPECT_SAME_BITS(ref.euclidea, fast.euclidea, "distances");
    EXPECT_SAME_BITS(ref.ganadoras, fast.ganadoras, "winners");
    EXPECT_SAME_BITS(ref.dead, fast.dead, "dead flags");
    EXPECT_EQ(ref.reports, fast.reports);
    EXPECT_EQ(ref.p, fast.p);
    EXPECT_EQ(ref.q, fast.q);
    EXPECT_EQ(ref.t, fast.t);
    EXPECT_EQ(ref.T1, fast.T1);
    EXPECT_EQ(ref.eta, fast.eta);
    EXPECT_EQ(ref.eta0, fast.eta0);
    ASSERT_EQ(ref.panels.size(), fast.panels.size());
    for (std::size_t i = 0; i < ref.panels.size(); ++i) {
        EXPECT_SAME_BITS(ref.panels[i].weights, fast.panels[i].weights, "weights at panel " << i);
        EXPECT_SAME_BITS(ref.panels[i].out2, fast.panels[i].out2, "activations at panel " << i);
        EXPECT_SAME_BITS(ref.panels[i].euclidea, fast.panels[i].euclidea, "distances at panel " << i);
        EXPECT_SAME_BITS(ref.panels[i].ganadoras, fast.panels[i].ganadoras, "winners at panel " << i);
        EXPECT_SAME_BITS(ref.panels[i].dead, fast.panels[i].dead, "dead flags at panel " << i);
    }
}

const Fixture fixtures[] = {
    {"ties_equal_vectors", 5, 3, 6, 3, 0.3f, 2.0f, 7, Data::Equal},
    {"ties_equal_vectors_inputs_2", 6, 2, 5, 3, 0.3f, 0.5f, 4, Data::Equal},
    {"nodes_10x10_inputs_2", 10, 2, 12, 3, 0.3f, 0.5f, 8, Data::Random},
    {"side_1", 1, 4, 5, 3, 0.3f, 0.5f, 4, Data::Random},
    {"nodes_3x3_inputs_5", 3, 5, 8, 4, 0.5f, 2.0f, 5, Data::Random},
    {"nodes_7x7_inputs_3", 7, 3, 12, 4, 0.4f, 1.0f, 9, Data::Random},
    {"nodes_8x8_inputs_8", 8, 8, 7, 3, 0.3f, 2.0f, 8, Data::Random},
    {"nodes_13x13_inputs_5", 13, 5, 10, 3, 0.3f, 2.0f, 8, Data::Random},
    {"nodes_12x12_inputs_17", 12, 17, 9, 3, 0.3f, 0.6f, 10, Data::Random},
    {"nodes_on_patterns", 11, 4, 3, 3, 0.3f, 2.0f, 4, Data::NodesOnPatterns},
    {"huge_rate_to_inf_and_nan", 9, 5, 10, 4, 3e37f, 2.0f, 6, Data::Random},
    {"huge_rate_wide_map", 12, 6, 6, 5, 1e38f, 2.0f, 5, Data::Random},
    {"nan_in_a_pattern", 10, 3, 5, 3, 0.3f, 0.5f, 6, Data::NaNPattern},
    {"empty_squares_then_radius_1", 9, 3, 6, 3, 0.3f, -1.0f, 5, Data::Random},
    {"wide_exponents", 10, 7, 8, 4, 0.3f, 2.0f, 6, Data::WideExponents},
    {"update_not_fused", 3, 1, 3, 1, 0.75f, 2.0f, 1000, Data::FusionProbe},
    {"esc_in_mid_iteration", 12, 5, 8, 3, 0.3f, 2.0f, 6, Data::Random, 13},
    // 64 nodes fill every block of 8 and of 16: the last of the tied nodes
    // lies in a full block, in a lane shared with earlier tied nodes.
    {"ties_in_full_blocks", 8, 4, 3, 3, 0.3f, 2.0f, 4, Data::NodesOnPatterns},
    // Enough chunks for every thread of a large machine, with a tail.
    {"nodes_41x41_inputs_20", 41, 20, 6, 2, 0.3f, 0.3f, 4, Data::Random},
    // Chunks of 16-lane blocks spread over the map, with a cache line
    // between blocks; 8-lane blocks, 4 KiB apart, go in runs instead.
    {"nodes_32x32_inputs_16", 32, 16, 5, 2, 0.3f, 0.3f, 4, Data::Random},
    // Maps whose radius-1 squares are small enough to sweep patterns ahead:
    // ties at distance 0 after a first interval of empty squares; a NaN
    // pattern; Esc between the steps of patterns swept together.
    {"ties_on_a_large_map", 40, 20, 6, 3, 0.3f, -1.0f, 3, Data::NodesOnPatterns},
    {"nan_on_a_large_map", 40, 20, 9, 2, 0.3f, 0.3f, 4, Data::NaNPattern},
    {"esc_on_a_large_map", 40, 20, 9, 3, 0.3f, 0.3f, 4, Data::Random, 21},
};

struct Config {
    KernelPath path;
    int threads;
    // Small maps on one thread take each update at once; 0 makes every map
    // carry it into the next sweep instead.
    std::size_t directMaxBytes = DIRECT_MAX_BYTES;
    // The thread count from timed sweeps rather than the fixed rule.
    bool measured = false;
    // Maps on one thread with a copy of at least this sweep patterns ahead
    // while the squares are small; 0: every map.
    std::size_t aheadMinBytes = core_cache_bytes() + 1;
};
std::string config_name(const Config& c) {
    return std::string(kernel_path_name(c.path)) + "_x" + std::to_string(c.threads) +
           (c.directMaxBytes == 0 ? "_fused" : "") + (c.measured ? "_measured" : "") +
           (c.aheadMinBytes == 0 ? "_ahead" : "");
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
    // More threads than most fixtures have chunks, and more than this
    // machine may have processors.
    {KernelPath::Avx2, 15},
    {KernelPath::Portable, 24},
    {KernelPath::Avx512, 15},
    // Thread counts that leave remainders when the chunks are shared out.
    {KernelPath::Avx512, 16},
    {KernelPath::Avx2, 13},
    {KernelPath::Portable, 16},
    {KernelPath::Avx2, 15, DIRECT_MAX_BYTES, true},
    {KernelPath::Portable, 1, DIRECT_MAX_BYTES, false, 0},
    {KernelPath::Avx2, 1, DIRECT_MAX_BYTES, false, 0},
    {KernelPath::Avx512, 1, DIRECT_MAX_BYTES, false, 0},
    {KernelPath::Avx512, 1, 0, false, 0},
};

// Why a path cannot run here, for the message of a skipped test.
std::string not_here(KernelPath path) {
    const char* needs = path == KernelPath::Avx512 ? "AVX-512 F and DQ"
                        : path == KernelPath::Avx2 ? "AVX2 and FMA"
                                                   : "?";
    return std::string(kernel_path_name(path)) + " skipped: this processor lacks " + needs;
}

class FastPathTest : public ::testing::TestWithParam<std::tuple<Fixture, Config>> {};

TEST_P(FastPathTest, TrainsBitForBitLikeTheReference) {
    const auto& [f, c] = GetParam();
    if (!kernel_path_available(c.path)) GTEST_SKIP() << not_here(c.path);
    // Threads for every map, however small, so that small fixtures split.
    FastEngine fast(c.path, c.threads, c.measured ? MEASURED_THREADS : 0, 1, c.directMaxBytes, c.aheadMinBytes);
    ASSERT_EQ(fast.path(), c.path);
    ReferenceEngine reference;
    const Result ref = train_fixture(f, reference, nullptr);
    const Result got = train_fixture(f, fast, &fast);
    expect_same(ref, got);

    // The fixture ran on the fewest threads whose largest share of blocks
    // is as small as with all of them.
    const int nBlocks = (f.Side * f.Side + fast.lanes() - 1) / fast.lanes();
    const int most = c.threads < nBlocks ? c.threads : nBlocks;
    const int share = (nBlocks + most - 1) / most;
    const int expected = (nBlocks + share - 1) / share;
    ASSERT_FALSE(got.panels.empty());
    for (const auto& seen : got.panels) {
        // Timed sweeps may settle on fewer threads, never on more.
        if (c.measured) {
            EXPECT_GE(seen.threads, 1);
            EXPECT_LE(seen.threads, expected);
        } else {
            EXPECT_EQ(seen.threads, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FastPathTest,
                         ::testing::Combine(::testing::ValuesIn(fixtures), ::testing::ValuesIn(configs)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    config_name(std::get<1>(info.param));
                         });

TEST(FastPathThreads, CountsToTimeKeepEveryThreadEquallyBusy) {
    struct Case {
        int most, nBlocks;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {13, 64, {13, 8, 6, 4, 3, 2, 1}},  // 32 x 32 map: 13 threads take 5 blocks at most
        {15, 256, {15, 11, 8, 6, 4, 3, 2, 1}},
        {2, 2, {2, 1}},
        {1, 40, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.most) + " of " + std::to_string(c.nBlocks));
        const std::vector<int> got = thread_counts_to_time(c.most, c.nBlocks);
        EXPECT_EQ(got, c.counts);
        for (int k : got) {
            // One thread fewer would leave some thread a larger share.
            const int share = (c.nBlocks + k - 1) / k;
            if (k > 1) {
                EXPECT_GT((c.nBlocks + k - 2) / (k - 1), share) << k;
            }
        }
    }
}

TEST(FastPathThreads, TheFewestThreadsAsFastAsTheFastest) {
    struct Case {
        std::vector<std::pair<int, double>> times;
        int chosen;
    };
    const Case cases[] = {
        {{{11, 10.0e-6}, {8, 12.0e-6}, {4, 20e-6}, {1, 66e-6}}, 11},
        {{{11, 10.0e-6}, {8, 10.1e-6}, {4, 20e-6}, {1, 66e-6}}, 8},  // within the tie: fewer threads
        {{{4, 3.0e-6}, {2, 2.0e-6}, {1, 1.5e-6}}, 1},                // handing out costs more than it saves
        {{{6, 1.0e-6}, {3, 1.03e-6}}, 6},                            // just outside the tie
        {{}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(fastest_thread_count(c.times), c.chosen);
}

// Patterns presented with no update between them, as the report presents
// them after training, are swept ahead on one thread: every row and winner
// as the reference passes give them, with ties and a NaN pattern, and a
// last group of fewer patterns than are swept together.
TEST(FastPathAhead, PresentingWithoutUpdatesMatchesTheReference) {
    for (Data data : {Data::NodesOnPatterns, Data::NaNPattern}) {
        const Fixture f{"present", 40, 20, 7, 1, 0.3f, 0.3f, 4, data};
        auto present_each = [&](StepEngine& engine) {
            TestNet t(f.nPatterns, f.nInputNodes, f.Side);
            fill(t, f);
            std::vector<int16_t> winners;
            engine.begin(t.net);
            for (int16_t p = 0; p < t.net.nPatterns; ++p) winners.push_back(engine.present(t.net, p));
            engine.finish(t.net);
            return std::make_pair(state_bits(t.net), winners);
        };
        ReferenceEngine reference;
        const auto [ref, refWinners] = present_each(reference);
        for (KernelPath path : {KernelPath::Portable, KernelPath::Avx2, KernelPath::Avx512}) {
            SCOPED_TRACE(kernel_path_name(path));
            if (!kernel_path_available(path)) continue;
            FastEngine fast(path, 1, 0, 1, DIRECT_MAX_BYTES, 0);
            const auto [got, gotWinners] = present_each(fast);
            EXPECT_SAME_BITS(ref.out2, got.out2, "activations");
            EXPECT_SAME_BITS(ref.euclidea, got.euclidea, "distances");
            EXPECT_EQ(refWinners, gotWinners);
        }
    }
}

// A map whose copy of the weights is several times the rest of its state
// (22 MB against 1 MB) still trains in the copy, on every path the
// processor has, with the same results.
TEST(FastPathMemory, LargeMapTrainsInTheCopy) {
    const Fixture f{"large", 64, 1400, 2, 1, 0.3f, 0.5f, 1000, Data::Random};
    ReferenceEngine reference;
    const Result ref = train_fixture(f, reference, nullptr);
    for (KernelPath path : {KernelPath::Portable, KernelPath::Avx2, KernelPath::Avx512}) {
        SCOPED_TRACE(kernel_path_name(path));
        if (!kernel_path_available(path)) {
            std::printf("%s\n", not_here(path).c_str());
            continue;
        }
        FastEngine fast(path, 2);
        const Result got = train_fixture(f, fast, &fast);
        expect_same(ref, got);
        ASSERT_FALSE(got.panels.empty());
        for (const auto& seen : got.panels) EXPECT_GE(seen.threads, 1);
    }
}

// A map whose copy cannot be allocated trains in the row table itself, with
// the same results; the next training that can have its copy takes it.
TEST(FastPathMemory, CopyThatCannotBeAllocatedTrainsInTheRows) {
    const Fixture& f = fixtures[8];
    FastEngine fast(best_kernel_path(), 3, 0, 1);
    ReferenceEngine reference;
    const Result ref = train_fixture(f, reference, nullptr);
    fast.limit_copy(0);
    const Result rows = train_fixture(f, fast, &fast);
    expect_same(ref, rows);
    ASSERT_FALSE(rows.panels.empty());
    for (const auto& seen : rows.panels) EXPECT_EQ(seen.threads, 0);
    fast.limit_copy(SIZE_MAX);
    const Result copied = train_fixture(f, fast, &fast);
    expect_same(ref, copied);
    ASSERT_FALSE(copied.panels.empty());
    for (const auto& seen : copied.panels) EXPECT_GE(seen.threads, 1);
}

// One engine trains one network after another, as a program's runs do.
TEST(FastPathRuns, EngineServesRunAfterRun) {
    FastEngine fast(best_kernel_path(), 3, 0, 1);
    ReferenceEngine reference;
    for (const Fixture& f : {fixtures[5], fixtures[2], fixtures[6]}) {
        SCOPED_TRACE(f.name);
        expect_same(train_fixture(f, reference, nullptr), train_fixture(f, fast, &fast));
    }
}

TEST(FastPathRuns, StepsTakenBeforeTrainingAreKept) {
    // The steps left the weights in the engine's copy: training starts from
    // them, not from the rows as they were before.
    FastEngine fast(best_kernel_path(), 3, 0, 1);
    ReferenceEngine reference;
    for (const Fixture& f : {fixtures[5], fixtures[2], fixtures[6]}) {
        SCOPED_TRACE(f.name);
        const int steps = std::min<int>(f.nPatterns, 3);
        expect_same(train_fixture(f, reference, nullptr, steps), train_fixture(f, fast, &fast, steps));
    }
}

// The reference path trains in the row table with the reference passes: no
// copy, no threads, the same results.
TEST(FastPathRuns, ReferencePathTrainsInTheRows) {
    FastEngine fast(KernelPath::Reference, 4, 0, 1);
    ASSERT_EQ(fast.path(), KernelPath::Reference);
    ReferenceEngine reference;
    for (const Fixture& f : {fixtures[6], fixtures[16]}) {
        SCOPED_TRACE(f.name);
        const Result got = train_fixture(f, fast, &fast);
        expect_same(train_fixture(f, reference, nullptr), got);
        ASSERT_FALSE(got.panels.empty());
        for (const auto& seen : got.panels) EXPECT_EQ(seen.threads, 0);
    }
}

// --- environment -----------------------------------------------------------

class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct PathCase {
    const char* value;
    std::optional<KernelPath> path;  // empty: the best one, with a notice
};

// The message of the Fatal that f throws; "" when it returns.
template <class F>
std::string refusal(F f) {
    try {
        f();
    } catch (const Fatal& e) {
        EXPECT_EQ(e.status, 1);
        return e.message;
    }
    return "";
}

TEST(KernelEnvironment, ChoosesTheForcedPathOrTheBest) {
    const PathCase cases[] = {
        {nullptr, best_kernel_path()},
        {"", best_kernel_path()},
        {"reference", KernelPath::Reference},
        {"portable", KernelPath::Portable},
        {"avx2", kernel_path_available(KernelPath::Avx2) ? std::optional(KernelPath::Avx2) : std::nullopt},
        {"avx512", kernel_path_available(KernelPath::Avx512) ? std::optional(KernelPath::Avx512) : std::nullopt},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EnvVar env("MORVANE_KERNEL", c.value);
        StderrCapture err;
        const KernelPath got = kernel_path_from_environment();
        const std::string said = err.text();
        EXPECT_EQ(got, c.path.value_or(best_kernel_path()));
        if (c.path)
            EXPECT_EQ(said, "");
        else
            EXPECT_EQ(said, std::string("MORVANE_KERNEL=") + c.value + ": this processor cannot run it; using " +
                                kernel_path_name(best_kernel_path()) + "\n");
    }
    for (const char* bad : {"AVX2", "sse9", " portable", "portable2"}) {
        EnvVar env("MORVANE_KERNEL", bad);
        EXPECT_EQ(refusal([] { kernel_path_from_environment(); }),
                  std::string("MORVANE_KERNEL=") + bad + ": not one of reference, portable, avx2, avx512\n");
    }
}

TEST(KernelEnvironment, ThreadCount) {
    {
        EnvVar env("MORVANE_THREADS", "3");
        EXPECT_EQ(default_thread_count(), 3);
    }
    {
        EnvVar env("MORVANE_THREADS", "1024");
        EXPECT_EQ(default_thread_count(), 1024);
    }
    EnvVar none("MORVANE_THREADS", nullptr);
    const int machine = default_thread_count();
    EXPECT_GE(machine, 1);
    {
        EnvVar empty("MORVANE_THREADS", "");
        EXPECT_EQ(default_thread_count(), machine);
    }
    for (const char* bad : {"0", "-2", "many", "4x", " 4", "1025", "99999999999999999999"}) {
        EnvVar env("MORVANE_THREADS", bad);
        EXPECT_EQ(refusal([] { default_thread_count(); }),
                  std::string("MORVANE_THREADS=") + bad + ": not a whole number from 1 to 1024\n");
    }
}

// --- thread pool -----------------------------------------------------------

struct Tally {
    std::atomic<int> calls[64];
    std::atomic<int> callerParts{0};
    std::thread::id caller;
};

TEST(ThreadPool, EveryChunkRunsOnceWhateverTheThreads) {
    ThreadPool pool(4);
    ASSERT_EQ(pool.size(), 4);
    Tally t;
    t.caller = std::this_thread::get_id();
    for (int round = 0; round < 600; ++round) {
        const int n = 1 + round % 5;         // 5 asks for more threads than there are
        const int nChunks = 1 + round % 37;  // fewer chunks than threads, too
        for (auto& c : t.calls) c = 0;
        t.callerParts = 0;
        pool.run(
            n, nChunks,
            [](void* arg, int c, void*) {
                auto* tally = static_cast<Tally*>(arg);
                tally->calls[c].fetch_add(1);
                if (std::this_thread::get_id() == tally->caller) tally->callerParts.fetch_add(1);
            },
            &t, round / 5 % 2 == 1);
        for (int c = 0; c < 64; ++c)
            ASSERT_EQ(t.calls[c].load(), c < nChunks ? 1 : 0) << "chunk " << c << " round " << round;
        // On one thread the caller does it all.
        if (n == 1) {
            ASSERT_EQ(t.callerParts.load(), nChunks) << "round " << round;
        }
    }
}

TEST(ThreadPool, ASlowThreadsChunksGoToTheOthers) {
    ThreadPool pool(3);
    struct Slow {
        std::atomic<int> calls[12];
        std::thread::id ranBy[12];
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
            s->ranBy[c] = std::this_thread::get_id();
            s->calls[c].fetch_add(1);
            s->done.fetch_add(1);
        },
        &slow);
    EXPECT_EQ(slow.done.load(), 12);
    for (int c = 0; c < 12; ++c) EXPECT_EQ(slow.calls[c].load(), 1) << c;
    for (int c : {4, 7, 10}) EXPECT_NE(slow.ranBy[c], slow.ranBy[1]) << c;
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
        const int n = 1 + round % 4, nChunks = 1 + round % 23;
        pool.run(
            n, nChunks,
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
        ASSERT_EQ(chunks, nChunks) << "round " << round;
        ASSERT_EQ(sum, long(nChunks) * (nChunks - 1) / 2) << "round " << round;
    }
}

// Far more threads than processors: every job still ends, with every chunk
// run once, however the threads are scheduled.
TEST(ThreadPool, MoreThreadsThanProcessors) {
    const int nThreads = 3 * int(std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency() : 4);
    ThreadPool pool(nThreads);
    std::vector<std::atomic<int>> calls(std::size_t(2 * nThreads));
    for (int round = 0; round < 200; ++round) {
        for (auto& c : calls) c = 0;
        pool.run(
            nThreads, int(calls.size()),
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
        std::thread::id ranBy[40];
    } order;
    for (int round = 0; round < 200; ++round) {
        const int n = 2 + round % 3, nChunks = 5 + round % 36;
        const bool backward = round % 2 == 1;
        order.clock = 0;
        pool.run(
            n, nChunks,
            [](void* arg, int c, void*) {
                auto* o = static_cast<Order*>(arg);
                o->ranBy[c] = std::this_thread::get_id();
                o->stamp[c] = o->clock.fetch_add(1);
            },
            &order, backward);
        for (int c = 0; c + n < nChunks; ++c)
            for (int d = c + n; d < nChunks; d += n)
                if (order.ranBy[c] == order.ranBy[d]) {
                    ASSERT_EQ(order.stamp[c] > order.stamp[d], backward)
                        << "chunks " << c << ", " << d << " round " << round;
                }
    }
}

}  // namespace
