// A fifo, a folder or a device is never "the same file" as any name, itself
// included: writing to it replaces nothing, so two outputs, or an input and
// an output, may well name one.

#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "platform/file_identity.h"
#include "support/temp_dir.h"

namespace {

class NonRegularFileIdentity : public TempDirTest {};

TEST_F(NonRegularFileIdentity, AFifoAFolderOrADeviceIsNeverOneFileWithAName) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(path("folder"));
    for (const std::string& name : {path("pipe"), path("folder"), std::string("/dev/null")}) {
        const FileIdentity id = identify_file(name.c_str());
        EXPECT_TRUE(id.exists) << name;
        EXPECT_FALSE(is_same_file(id, identify_file(name.c_str()))) << name;
    }
    // A plain file is still one file under its name.
    const std::string plain = write("plain.txt", "1\n");
    EXPECT_TRUE(is_same_file(identify_file(plain.c_str()), identify_file(plain.c_str())));
}

}  // namespace
