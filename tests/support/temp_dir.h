/*
 * A gtest fixture that gives each test its own directory under the system's temporary one, with
 * helpers that resolve plain names against it.
 */
#pragma once
// A scratch folder for tests that read and write files.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

// A fresh folder per test, removed afterwards.
class TempDirTest : public testing::Test {
protected:
    // Empty until SetUp runs, so a subclass overriding SetUp must call this one before using the
    // helpers.
    std::filesystem::path dir;

    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Parameterised tests have names like "Suite/Case.Works/0"; a slash left in would nest
        // folders.
        for (char& ch : name)
            if (ch == '/') ch = '_';
        // The process id keeps test processes running at once apart.
        dir = std::filesystem::temp_directory_path() / ("morvane_test_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::string write(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the semicolon, so the text is flushed before the path is
        // returned.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    // A file that cannot be opened yields "", just like an empty one.
    static std::string slurp(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The folder's entries, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
};
