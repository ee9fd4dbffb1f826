// The reason a failed output gives is the one the system gave for the write
// that failed, also when the stream holds nothing more to write by the time
// the file is finished (which alone would say only "Input/output error").

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "platform/output_file.h"

namespace {

TEST(OutputWriteFailure, AFormattedWriteThatFailsEarlyKeepsItsReason) {
    OutputFile f;
    ASSERT_TRUE(open_output(f, "/dev/full"));
    // Far more than a stream buffer, in one piece: the refusal happens while
    // formatting, and the stream has nothing left to flush at the end.
    const std::string line(1 << 16, 'x');
    output_printf(f, "%s", line.c_str());
    std::string failure;
    EXPECT_FALSE(finish_output(f, failure));
    EXPECT_EQ(failure, std::string("error writing /dev/full: ") + std::strerror(ENOSPC));
}

}  // namespace
