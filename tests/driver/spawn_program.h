#pragma once
// Starts the built program as an operator would, headless unless asked
// otherwise, in the working folder, and collects its status and output.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "driver_support.h"

extern char** environ;

namespace driver_test {

struct Finished {
    int status = -1;
    std::string out, err;
};

// How the program is started: its arguments, standard input from keysFile
// ("/dev/null": batch mode with no keys), env on top of ours (MORVANE_DISPLAY
// is headless unless env names it; MORVANE_SEED and MORVANE_SNAPSHOTS are
// dropped unless given; an empty value is passed as empty), and the standard
// descriptors to leave closed.
struct Launch {
    std::vector<std::string> args;
    std::string keysFile = "/dev/null";
    std::map<std::string, std::string> env = {};
    std::vector<int> closed = {};
    int errFd = -1;  // standard error on this descriptor (a terminal) instead of a file
    int outFd = -1;  // standard output on this descriptor (as a shell's >> or 1<> sets it) instead of a file
};

// A program that has not ended by then is killed and the test fails: a hang
// must not stall the suite.
constexpr int TIME_LIMIT_SECONDS = 30;

// Runs the program as l says. Its output goes beside the working folder, so
// the folder holds only what the run writes.
// Waits for child pid to end, TIME_LIMIT_SECONDS at most; a child still
// running then is killed (killed says so). Returns its wait status.
inline int wait_within_limit(pid_t pid, bool& killed) {
    int ws = 0;
    killed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TIME_LIMIT_SECONDS);
    while (waitpid(pid, &ws, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &ws, 0);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ws;
}

inline Finished launch(const Launch& l) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        if (key == "MORVANE_DISPLAY" || key == "MORVANE_SEED" || key == "MORVANE_SNAPSHOTS" || l.env.count(key))
            continue;
        envText.push_back(kv);
    }
    if (!l.env.count("MORVANE_DISPLAY")) envText.push_back("MORVANE_DISPLAY=headless");
    for (const auto& [k, v] : l.env) envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argText = {MORVANE_BINARY};
    argText.insert(argText.end(), l.args.begin(), l.args.end());
    std::vector<char*> argv;
    for (auto& s : argText) argv.push_back(s.data());
    argv.push_back(nullptr);

    const std::string base = std::filesystem::current_path().string();
    const std::string outFile = base + ".stdout", errFile = base + ".stderr";
    const auto is_closed = [&](int fd) { return std::find(l.closed.begin(), l.closed.end(), fd) != l.closed.end(); };
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, l.keysFile.c_str(), O_RDONLY, 0);
    if (l.outFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, l.outFd, 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (l.errFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, l.errFd, 2);
    else
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int fd = 0; fd <= 2; ++fd)
        if (is_closed(fd)) posix_spawn_file_actions_addclose(&fa, fd);
    pid_t pid = 0;
    Finished f;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
        return f;
    }
    bool killed = false;
    const int ws = wait_within_limit(pid, killed);
    if (killed) ADD_FAILURE() << "the program did not end within " << TIME_LIMIT_SECONDS << " s";
    f.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    f.out = read_file(outFile);
    f.err = read_file(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return f;
}

inline Finished run_morvane(const std::vector<std::string>& args, const std::string& keysFile = "/dev/null",
                            const std::map<std::string, std::string>& env = {}) {
    return launch(Launch{args, keysFile, env});
}

}  // namespace driver_test
