// A file not made yet is known by where its name leads: through a linked
// folder, or with "." and ".." on the way, it is the same file as under its
// plain name, so two outputs of a run cannot both take it.

#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "platform/file_identity.h"
#include "support/temp_dir.h"

namespace {

class LinkedFolderIdentity : public TempDirTest {};

TEST_F(LinkedFolderIdentity, ANewFileThroughALinkedFolderIsTheFileItNames) {
    std::filesystem::create_directory(path("real"));
    std::filesystem::create_directory(path("other"));
    std::filesystem::create_directory_symlink("real", path("link"));
    const FileIdentity plain = identify_file(path("real/new.txt").c_str());
    ASSERT_FALSE(plain.exists);
    for (const char* same : {"link/new.txt", "real/./new.txt", "other/../link/new.txt"})
        EXPECT_TRUE(is_same_file(plain, identify_file(path(same).c_str()))) << same;
    for (const char* apart : {"other/new.txt", "link/new.txt2"})
        EXPECT_FALSE(is_same_file(plain, identify_file(path(apart).c_str()))) << apart;
}

}  // namespace
