#pragma once
// Shared pieces of the driver tests: a monitor that records its calls, keys
// that arrive at chosen steps, a scratch directory, the standard error
// stream captured, the program's environment variables set for a test, and
// a network allocated for a test.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/monitor.h"
#include "driver/runs.h"
#include "net/network.h"
#include "platform/scripted_keys.h"

namespace driver_test {

inline std::string fmt_float(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    return buf;
}

// Records every call as text: "begin r/n", "dib N q eta0", "panel q",
// "reset". When watch is set, "dib" also notes the step rate eta.
class RecordingMonitor : public Monitor {
public:
    std::vector<std::string> calls;
    const Network* watch = nullptr;

    void begin_run(int16_t r, int16_t nRuns) override {
        calls.push_back("begin " + std::to_string(r) + "/" + std::to_string(nRuns));
    }
    void dibiteraciones(int16_t Niteraciones, int16_t iteracion, float eta) override {
        std::string c = "dib " + std::to_string(Niteraciones) + " " + std::to_string(iteracion) + " " + fmt_float(eta);
        if (watch) c += " eta " + fmt_float(watch->eta);
        calls.push_back(c);
    }
    void DisplayNet(const Network& net) override { calls.push_back("panel " + std::to_string(net.q)); }
    void ResetScreen() override { calls.push_back("reset"); }
};

// Delivers code c at the poll with the given number (counted from 1 over the
// whole life of the source, across runs). Several codes for one poll wait
// and come out one per poll.
class StepKeys : public KeySource {
public:
    StepKeys(std::initializer_list<std::pair<long, int>> at) {
        for (const auto& a : at) at_.insert(a);
    }
    bool kbhit() override {
        ++polls_;
        auto it = at_.begin();
        while (it != at_.end() && it->first <= polls_) {
            waiting_.push_back(it->second);
            it = at_.erase(it);
        }
        return !waiting_.empty();
    }
    int getch() override {
        if (waiting_.empty()) return key::esc;
        int c = waiting_.front();
        waiting_.erase(waiting_.begin());
        return c;
    }
    bool buffered() const override { return false; }
    long polls() const { return polls_; }

private:
    std::multimap<long, int> at_;
    std::vector<int> waiting_;
    long polls_ = 0;
};

// A fresh directory, made the working directory while the object lives.
class ScratchDir {
public:
    ScratchDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "morvane-driver-XXXXXX").string();
        const char* made = mkdtemp(templ.data());
        if (!made) std::abort();
        path_ = made;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path old_;
};

inline void write_file(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
}

inline bool exists(const std::string& name) { return std::filesystem::exists(name); }

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) lines.push_back(line);
    return lines;
}

// The names in the working directory, sorted.
inline std::vector<std::string> files_here() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What the program writes to standard error while the object lives.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    ~StderrCapture() {
        restore();
        std::fclose(file_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text() {
        restore();
        std::string s;
        std::rewind(file_);
        int c;
        while ((c = std::getc(file_)) != EOF) s.push_back(char(c));
        return s;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

// The program's environment variables as the test gives them and every
// other one unset, while the object lives; then the values of before.
class ProgramVariables {
public:
    explicit ProgramVariables(const std::map<std::string, std::string>& values) {
        for (const char* name : NAMES) {
            const char* old = std::getenv(name);
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
            const auto given = values.find(name);
            if (given != values.end())
                setenv(name, given->second.c_str(), 1);
            else
                unsetenv(name);
        }
    }
    ~ProgramVariables() {
        for (size_t k = 0; k < NAMES.size(); ++k) {
            if (saved_[k])
                setenv(NAMES[k], saved_[k]->c_str(), 1);
            else
                unsetenv(NAMES[k]);
        }
    }
    ProgramVariables(const ProgramVariables&) = delete;
    ProgramVariables& operator=(const ProgramVariables&) = delete;

private:
    static constexpr std::array<const char*, 7> NAMES = {"MORVANE_SEED",   "MORVANE_KERNEL",        "MORVANE_THREADS",
                                                         "MORVANE_REPORT", "MORVANE_REPORT_PLANES", "MORVANE_SNAPSHOTS",
                                                         "MORVANE_DISPLAY"};
    std::vector<std::optional<std::string>> saved_;
};

// A network of Side x Side nodes, allocated as a run allocates it.
struct TestNet {
    Network net;
    int16_t rows;
    TestNet(int16_t nPatterns, int16_t nInputNodes, int16_t Side) : rows(nPatterns) {
        net.nPatterns = nPatterns;
        net.nInputNodes = nInputNodes;
        net.Side = Side;
        net.nOutputNodes = int16_t(Side * Side);
        net.nIterations = 1;
        net.M = 1;
        allocate_network(net);
        for (int n = 0; n < net.nOutputNodes; ++n) net.Dead[n] = 1.0f;
    }
    ~TestNet() { release_network(net, rows); }
    TestNet(const TestNet&) = delete;
    TestNet& operator=(const TestNet&) = delete;

    int live() const {
        int k = 0;
        for (int n = 0; n < net.nOutputNodes; ++n) k += net.Dead[n] == 0.0f;
        return k;
    }
    void all_dead() {
        for (int n = 0; n < net.nOutputNodes; ++n) net.Dead[n] = 1.0f;
    }
};

// The usage text, as the operator must see it.
inline constexpr const char* USAGE =
    "Usage: morvane {-etTnaM} runfilename\n"
    " -en => report error every n iterations (100)\n"
    " -tn => initial learning time interval steps (1000)\n"
    " -Tn => learning time interval increase factor (5)\n"
    " -nf => intial neighborhood size fraction of net (0.5)\n"
    " -af => learning rate decreasing factor (.2)\n"
    " -Mn => report morvane map (iterations)\n";

}  // namespace driver_test
