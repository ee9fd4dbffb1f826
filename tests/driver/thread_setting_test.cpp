// MORVANE_THREADS is the most threads of the whole process, not only of the
// engine: a run asked to use one core starts no thread at all, even to
// format a results file of many chunks.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "spawn_program.h"

using namespace driver_test;

namespace {

long threads_started(const std::string& threads) {
    ScratchDir dir;
    const std::string log = dir.path().string() + ".threads";
    std::filesystem::remove(log);
    // 400 patterns x 400 nodes: 160000 results, many formatter chunks; the
    // report's figures run on the same setting.
    write_file("a.run", "1\nr.out RAMDOM/S RAMDOM w.out 400 2 2 400 0.5 d.out\n");
    const Finished f = run_morvane({"a.run"}, "/dev/null",
                                   {{"LD_PRELOAD", MORVANE_SYNC_LOG_LIBRARY},
                                    {"MORVANE_SYNC_LOG", log},
                                    {"MORVANE_THREADS", threads},
                                    {"MORVANE_REPORT", "rep"},
                                    {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
    EXPECT_EQ(f.status, 0) << f.err;
    const std::string order = std::filesystem::exists(log) ? read_file(log) : "";
    std::filesystem::remove(log);
    return long(std::count(order.begin(), order.end(), 't'));
}

TEST(ThreadSetting, OneThreadStartsNoThread) {
    EXPECT_EQ(threads_started("1"), 0);
    // The same run may use threads when it is allowed them: the count above
    // is the setting's doing.
    EXPECT_GT(threads_started("4"), 0);
}

}  // namespace
