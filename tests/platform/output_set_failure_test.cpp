// A set of outputs whose first file cannot be put in place fails as a whole:
// the caller hears of it (the program must not end as if all were written),
// and no temporary is left behind.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "platform/output_file.h"
#include "support/temp_dir.h"

namespace {

class OutputSetFailure : public TempDirTest {};

TEST_F(OutputSetFailure, AFileThatCannotBePlacedFailsTheSet) {
    const std::string one = write("one.txt", "old\n"), two = write("two.txt", "old\n");
    OutputFile a, b;
    ASSERT_TRUE(open_output(a, one.c_str()));
    ASSERT_TRUE(open_output(b, two.c_str()));
    output_printf(a, "new\n");
    output_printf(b, "new\n");
    std::string failure;
    ASSERT_TRUE(complete_output(a, failure) && complete_output(b, failure)) << failure;
    // While the files were written, a folder that is not empty took the
    // first name: no rename replaces it.
    std::filesystem::remove(one);
    std::filesystem::create_directory(one);
    write("one.txt/inside", "x\n");

    EXPECT_FALSE(place_outputs({&a, &b}, failure));
    EXPECT_EQ(failure.rfind("error writing " + one + ": ", 0), 0u) << failure;
    discard_output(b);
    EXPECT_EQ(names(), (std::vector<std::string>{"one.txt", "two.txt"}));
}

}  // namespace
