#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net_fixture.h"

// Under ThreadSanitizer too: its shadow memory is address space the limit
// below would take away.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MORVANE_ASAN 1
#endif
#endif

namespace {

const std::string kNoMemory = " Sorry Not enough memory for nodes !\n";

TEST(Storage, NetworkIsZeroFilledAndRowsAreSeparateBlocks) {
    AllocatedNetwork a(3, 5, 4);
    const Network& n = a.net;
    auto all_zero = [](const VECTOR* m, int rows, int cols) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (m[r][c] != 0.0f) return false;
        return true;
    };
    EXPECT_TRUE(all_zero(n.out0, 3, 5));
    EXPECT_TRUE(all_zero(n.out2, 3, 4));
    EXPECT_TRUE(all_zero(n.Weights, 4, 5));
    EXPECT_TRUE(all_zero(n.Euclidea, 3, 4));
    EXPECT_TRUE(all_zero(&n.Ganadoras, 1, 3));
    EXPECT_TRUE(all_zero(&n.Dead, 1, 4));
    // Writing a whole row must not reach into its neighbour.
    for (int c = 0; c < 5; ++c) n.out0[1][c] = 7.0f;
    EXPECT_TRUE(all_zero(&n.out0[0], 1, 5));
    EXPECT_TRUE(all_zero(&n.out0[2], 1, 5));
    EXPECT_NE(n.out0[0], n.out0[1]);
}

// A count refused part-way through the network: the blocks before it are
// in place for release_network, which gives every one back (the leak check
// of the sanitizer build sees the rest) and leaves the pointers null.
TEST(Storage, NetworkRefusedPartWayIsReleasedWhole) {
    struct Case {
        int16_t nPatterns, nInputNodes, nOutputNodes;
        bool out0, out2;  // row table in place when the refusal comes
    };
    const Case cases[] = {
        {0, 5, 4, false, false},  // out0's row table
        {3, 0, 4, true, false},   // out0's first row
        {3, 5, 0, true, true},    // out2's first row, out0 whole
        {3, 5, 16384, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nPatterns) + " " + std::to_string(c.nInputNodes) + " " +
                     std::to_string(c.nOutputNodes));
        Network net;
        net.nPatterns = c.nPatterns;
        net.nInputNodes = c.nInputNodes;
        net.nOutputNodes = c.nOutputNodes;
        EXPECT_EQ(fatal_message([&] { allocate_network(net); }), kNoMemory);
        EXPECT_EQ(net.out0 != nullptr, c.out0);
        EXPECT_EQ(net.out2 != nullptr, c.out2);
        EXPECT_EQ(net.Weights, nullptr);
        release_network(net, c.nPatterns);
        EXPECT_TRUE(!net.out0 && !net.out2 && !net.Weights && !net.Euclidea && !net.Ganadoras && !net.Dead);
    }
}

struct CountCase {
    int16_t count;
    bool accepted;
};

class StorageLimits : public testing::TestWithParam<CountCase> {};

TEST_P(StorageLimits, VectorRowsAndRowTable) {
    const CountCase k = GetParam();
    auto expected = k.accepted ? std::string() : kNoMemory;

    VECTOR v = nullptr;
    int status = 0;
    EXPECT_EQ(fatal_message([&] { AllocateVector(&v, k.count); }, &status), expected);
    if (k.accepted) {
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v[k.count - 1], 0.0f);
    } else {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(v, nullptr);
    }
    std::free(v);

    // As the length of each row: the row table exists when the first row fails.
    MATRIX rowsOf = nullptr;
    EXPECT_EQ(fatal_message([&] { AllocateMatrix(&rowsOf, 2, k.count); }), expected);
    ASSERT_NE(rowsOf, nullptr);
    if (k.accepted)
        EXPECT_EQ(rowsOf[1][k.count - 1], 0.0f);
    else
        EXPECT_EQ(rowsOf[0], nullptr);
    FreeMatrix(rowsOf, 2);

    // As the number of rows: nothing is allocated when the table is refused.
    MATRIX table = nullptr;
    EXPECT_EQ(fatal_message([&] { AllocateMatrix(&table, k.count, 1); }), expected);
    if (k.accepted) {
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table[k.count - 1][0], 0.0f);
    } else {
        EXPECT_EQ(table, nullptr);
    }
    if (table) FreeMatrix(table, k.count);
}

INSTANTIATE_TEST_SUITE_P(Counts, StorageLimits,
                         testing::Values(CountCase{1, true}, CountCase{16383, true}, CountCase{0, false},
                                         CountCase{16384, false}, CountCase{INT16_MAX, false}, CountCase{-1, false},
                                         CountCase{INT16_MIN, false}),
                         [](const testing::TestParamInfo<CountCase>& i) {
                             int c = i.param.count;
                             return c < 0 ? "minus" + std::to_string(-c) : std::to_string(c);
                         });

TEST(Storage, AllocateColumnsFillsAGivenRowTableInOrder) {
    VECTOR rows[3] = {nullptr, nullptr, nullptr};
    AllocateColumns(rows, 3, 4);
    for (VECTOR r : rows) {
        ASSERT_NE(r, nullptr);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(r[c], 0.0f);
        std::free(r);
    }
}

#ifndef MORVANE_ASAN
// Child of the death test: limits the address space to some hundreds of rows
// beyond what is in use, asks for 16383 rows of 64 KiB and reports where it stopped.
[[noreturn]] void allocate_until_the_heap_runs_dry() {
    long kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmSize:", 7) == 0) kib = std::atol(line + 7);
        std::fclose(f);
    }
    rlim_t limit = rlim_t(kib + 64 * 1024) * 1024;
    rlimit rl{limit, limit};
    if (kib == 0 || setrlimit(RLIMIT_AS, &rl) != 0) std::_Exit(2);
    MATRIX m = nullptr;
    std::string message = fatal_message([&] { AllocateMatrix(&m, 16383, 16383); });
    int failed = -1;
    for (int r = 0; m && r < 16383; ++r)
        if (!m[r]) {
            failed = r;
            break;
        }
    std::fprintf(stderr, "%sfailed at row %d\n", message.c_str(), failed);
    std::_Exit(failed > 100 && message == kNoMemory ? 3 : 4);
}
#endif

// A heap that runs dry part-way through a matrix: the rows already given stay
// in place and the row that cannot be had stops the program with the same
// message as a refused row table.
TEST(StorageDeathTest, FailureOnALaterRowGivesTheSameMessage) {
#ifdef MORVANE_ASAN
    GTEST_SKIP() << "the sanitizer's allocator ignores the address-space limit this test relies on";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(allocate_until_the_heap_runs_dry(), testing::ExitedWithCode(3),
                "^ Sorry Not enough memory for nodes !\nfailed at row [0-9]+\n$");
#endif
}

}  // namespace
