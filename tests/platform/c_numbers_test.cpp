// Numbers are read and written as in C on a thread that asks for it, also
// when the environment names a locale with a decimal comma (a user's
// LANG=de_DE.UTF-8, which an interpreter may have set for the process).
#include "platform/c_numbers.h"

#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "support/temp_dir.h"

namespace {

class CNumbers : public TempDirTest {};

std::string formatted(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", x);
    return text;
}

TEST_F(CNumbers, StayCWhateverLocaleTheEnvironmentNames) {
    const std::string made = path("de_DE.UTF-8");
    const std::string command = "localedef -i de_DE -f UTF-8 '" + made + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1 || !std::filesystem::exists(made))
        GTEST_SKIP() << "no localedef or no de_DE locale sources";
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // In a child: the environment and the process locale stay as they were here.
        close(pipefd[0]);
        setenv("LOCPATH", dir.c_str(), 1);
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        std::string said = setlocale(LC_ALL, "") ? formatted(0.5) : "no locale";
        {
            const CNumbersOnThisThread c;
            said += " " + formatted(0.5) + " " + formatted(std::strtod("0.25", nullptr));
        }
        said += " " + formatted(0.5);
        (void)!::write(pipefd[1], said.data(), said.size());
        _exit(0);
    }
    close(pipefd[1]);
    std::string said;
    char c;
    while (read(pipefd[0], &c, 1) == 1) said += c;
    close(pipefd[0]);
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    // The process's own numbers have the comma before and after.
    EXPECT_EQ(said, "0,50 0.50 0.25 0,50");
}

}  // namespace
