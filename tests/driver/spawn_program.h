#pragma once
// Starts the built program as an operator would, headless, in the working
// folder, and collects its status and output.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver_support.h"

extern char** environ;

namespace driver_test {

struct Finished {
    int status = -1;
    std::string out, err;
};

// Runs the program with args, standard input from keysFile ("/dev/null":
// batch mode with no keys), and env on top of ours (MORVANE_DISPLAY is
// headless; MORVANE_SEED and MORVANE_SNAPSHOTS are dropped unless given). Its
// output goes beside the working folder, so the folder holds only what the
// run writes.
inline Finished run_morvane(const std::vector<std::string>& args, const std::string& keysFile = "/dev/null",
                            const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        if (key == "MORVANE_DISPLAY" || key == "MORVANE_SEED" || key == "MORVANE_SNAPSHOTS" || env.count(key))
            continue;
        envText.push_back(kv);
    }
    envText.push_back("MORVANE_DISPLAY=headless");
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argText = {MORVANE_BINARY};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argText) argv.push_back(s.data());
    argv.push_back(nullptr);

    const std::string base = std::filesystem::current_path().string();
    const std::string outFile = base + ".stdout", errFile = base + ".stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, keysFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Finished f;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
        return f;
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    f.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    f.out = read_file(outFile);
    f.err = read_file(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return f;
}

}  // namespace driver_test
