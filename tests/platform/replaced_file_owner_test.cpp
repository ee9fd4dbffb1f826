// A file the program replaces keeps its owner and its group where the process
// may give them away (as root), each on its own: a file of ours in another
// group, or of another user in our group, is still theirs afterwards.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>

#include "platform/output_file.h"
#include "support/temp_dir.h"

namespace {

class ReplacedFileOwner : public TempDirTest {};

TEST_F(ReplacedFileOwner, KeepsTheUserAndTheGroupEachOnItsOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    const uid_t us = geteuid(), other_user = 4242;
    const gid_t ours = getegid(), other_group = 4343;
    const struct {
        uid_t uid;
        gid_t gid;
    } owners[] = {{us, other_group}, {other_user, ours}, {other_user, other_group}, {us, ours}};
    for (const auto& o : owners) {
        const std::string name = write("owned.txt", "old\n");
        ASSERT_EQ(chown(name.c_str(), o.uid, o.gid), 0);
        OutputFile f;
        ASSERT_TRUE(open_output(f, name.c_str()));
        output_printf(f, "new\n");
        std::string failure;
        ASSERT_TRUE(finish_output(f, failure)) << failure;
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, o.uid) << "owner " << o.uid << ":" << o.gid;
        EXPECT_EQ(st.st_gid, o.gid) << "owner " << o.uid << ":" << o.gid;
        EXPECT_EQ(slurp(name), "new\n");
    }
}

}  // namespace
