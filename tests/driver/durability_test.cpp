// An output replaces its file only once it is on the disk: each file is
// synced before the rename that puts it in place, and its folder after, so
// a power cut leaves the old file or the whole new one.
#include <gtest/gtest.h>
#include <string>

#include "spawn_program.h"

using namespace driver_test;

namespace {

TEST(Durability, EveryOutputIsSyncedBeforeItsRenameAndItsFolderAfter) {
    ScratchDir dir;
    const std::string log = dir.path().string() + ".sync";
    std::filesystem::remove(log);
    write_file("a.run", "1\nr.out RAMDOM/S RAMDOM w.out 20 2 2 4 0.5 d.out\n");
    const Finished f = run_morvane({"a.run"}, "/dev/null",
                                   {{"LD_PRELOAD", MORVANE_SYNC_LOG_LIBRARY},
                                    {"MORVANE_SYNC_LOG", log},
                                    {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
    ASSERT_EQ(f.status, 0) << f.err;
    const std::string order = read_file(log);
    std::filesystem::remove(log);
    // Three renames; the k-th has at least k file syncs before it, and the
    // k-th from the end at least k folder syncs after it.
    std::vector<std::size_t> renames;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == 'r') renames.push_back(i);
    ASSERT_EQ(renames.size(), 3u) << order;
    for (std::size_t k = 0; k < renames.size(); ++k) {
        const std::string before = order.substr(0, renames[k]);
        const std::string after = order.substr(renames[renames.size() - 1 - k]);
        EXPECT_GE(std::count(before.begin(), before.end(), 'f'), long(k + 1)) << order;
        EXPECT_GE(std::count(after.begin(), after.end(), 'd'), long(k + 1)) << order;
    }
}

}  // namespace
