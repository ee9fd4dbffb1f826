// The command line on any bytes: the input split at zero bytes gives the
// arguments after the program name (at most 32). The run file is opened
// only in an empty folder, so no name can reach a real file.

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/program.h"
#include "fuzz_support.h"
#include "platform/fatal.h"

namespace {
char folder[] = "/tmp/morvane-fuzz-XXXXXX";
void remove_folder() { rmdir(folder); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = {"morvane"};
    std::string word;
    for (size_t k = 0; k < size && words.size() < 33; ++k) {
        if (data[k] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(char(data[k]));
        }
    }
    if (words.size() < 33) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = int(words.size());

    bool local = true;  // every name stays inside the empty folder
    for (int k = 1; k < argc; ++k) local = local && std::strchr(argv[size_t(k)], '/') == nullptr;

    Program prog{read_training_environment()};
    prog.programe = "morvane";
    try {
        if (local) {
            command_line(prog, argc, argv.data());
            fuzz::check(prog.fpRun != nullptr);
        } else {
            walk_arguments(prog.s, prog.net.M, argc, argv.data());
        }
        // The schedule can work with whatever was accepted.
        fuzz::check(prog.s.T1 >= 1 && prog.s.T1f >= 1 && prog.s.T2 != 0);
    } catch (const Fatal& f) {
        fuzz::check(f.status == 1 && !f.message.empty() && f.message.back() == '\n');
    }
    return 0;
}
