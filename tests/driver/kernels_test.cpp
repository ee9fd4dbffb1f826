#include <bit>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "driver/program_environment.h"
#include "driver/run_setup.h"
#include "driver/training.h"
#include "driver_support.h"
#include "engine/engine_support.h"
#include "engine/fast_engine.h"
#include "platform/fatal.h"

// The fast engine under the training loop (the engine's own tests, driven
// step by step, are in tests/engine), and the engine a program start
// chooses from its environment.

namespace {

using driver_test::StderrCapture;
using driver_test::StepKeys;
using driver_test::TestNet;
using engine_test::Fixture;
using engine_test::StateBits;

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
        panels.push_back(Seen{engine_test::state_bits(net), engine ? engine->threads_in_use() : -1});
    }
    void ResetScreen() override {}
};

struct Result : StateBits {
    Outcome outcome;
    std::vector<PanelMonitor::Seen> panels;
    std::vector<std::string> reports;
    int16_t p, q;
    int32_t t, T1;
    uint32_t eta, eta0;
};

Result train_fixture(const Fixture& f, StepEngine& engine, const FastEngine* fast) {
    TestNet t(f.nPatterns, f.nInputNodes, f.Side);
    Network& net = t.net;
    net.nIterations = f.nIterations;
    net.M = 2;  // a panel after iteration 2, besides those asked for with E
    engine_test::fill(net, f.data);
    Settings s;
    s.eta0 = f.eta0;
    s.T1 = f.T1;
    s.T2 = 1;
    s.NeighborSize = f.NeighborSize;
    s.Neighborhood0 = initial_neighborhood(f.Side, f.NeighborSize);
    // E in the first and in the second iteration: panels in the middle of the
    // first interval and after it.
    StepKeys keys =
        f.esc_at ? StepKeys{{2, 'e'}, {f.esc_at, key::esc}} : StepKeys{{2, 'e'}, {long(f.nPatterns) + 3, 'E'}};
    PanelMonitor monitor;
    monitor.engine = fast;

    Result r;
    r.outcome = train(net, s, monitor, keys, engine);
    static_cast<StateBits&>(r) = engine_test::state_bits(net);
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

void expect_same(const Result& ref, const Result& fast) {
    EXPECT_EQ(ref.outcome, fast.outcome);
    engine_test::expect_same_state(ref, fast, "");
    EXPECT_EQ(ref.reports, fast.reports);
    EXPECT_EQ(ref.p, fast.p);
    EXPECT_EQ(ref.q, fast.q);
    EXPECT_EQ(ref.t, fast.t);
    EXPECT_EQ(ref.T1, fast.T1);
    EXPECT_EQ(ref.eta, fast.eta);
    EXPECT_EQ(ref.eta0, fast.eta0);
    ASSERT_EQ(ref.panels.size(), fast.panels.size());
    for (std::size_t i = 0; i < ref.panels.size(); ++i)
        engine_test::expect_same_state(ref.panels[i], fast.panels[i], " at panel " + std::to_string(i));
}

// One engine of each way of working a map: on one thread (small maps take
// each update at once, larger ones in the next sweep), on several, and
// sweeping patterns ahead.
struct LoopConfig {
    const char* name;
    int threads;
    std::size_t ahead_min_bytes = core_cache_bytes() + 1;
};
void PrintTo(const LoopConfig& c, std::ostream* os) { *os << c.name; }
const LoopConfig loop_configs[] = {{"one_thread", 1}, {"threads_4", 4}, {"ahead", 1, 0}};

class FastTrainingTest : public ::testing::TestWithParam<std::tuple<Fixture, LoopConfig>> {};

// Panels, Esc and the reports between iterations see what they see with
// the reference passes.
TEST_P(FastTrainingTest, TrainsBitForBitLikeTheReference) {
    const auto& [f, c] = GetParam();
    FastEngine fast(best_kernel_path(), c.threads,
                    {.is_thread_count_timed = false, .ahead_min_bytes = c.ahead_min_bytes});
    ReferenceEngine reference;
    const Result ref = train_fixture(f, reference, nullptr);
    const Result got = train_fixture(f, fast, &fast);
    expect_same(ref, got);
    ASSERT_FALSE(got.panels.empty());
    for (const auto& seen : got.panels) EXPECT_GE(seen.threads, 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FastTrainingTest,
                         ::testing::Combine(::testing::ValuesIn(engine_test::fixtures),
                                            ::testing::ValuesIn(loop_configs)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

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

}  // namespace
