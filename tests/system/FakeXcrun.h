#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/Processes.h"

// Puts tests/fixtures/fake-xcrun first on PATH, as "xcrun", for the life of the object, in
// a fresh folder of its own under the build folder. Every environment variable it changes
// is restored afterwards. Each call notes its process id, and those of the processes it starts
// beside it, so that a test can tell whether anything is left running; whatever still runs when
// the object goes is killed, so that no test leaves a stand-in behind.
class FakeXcrun {
public:
    FakeXcrun() {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = std::filesystem::path(TEST_BINARY_DIR) / "fake-xcrun" / name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "bin");
        std::filesystem::create_symlink(std::filesystem::path(TEST_SOURCE_DIR) / "fixtures" / "fake-xcrun",
                                        dir / "bin" / "xcrun");
        for (const char* variable : {"FAKE_XCRUN_RUNTIMES", "FAKE_XCRUN_DEVICES", "FAKE_XCRUN_FAIL", "FAKE_XCRUN_STDERR",
                                     "FAKE_XCRUN_STATUS", "FAKE_XCRUN_NOISE", "FAKE_XCRUN_MOVIE",
                                     "FAKE_XCRUN_RECORD_SECONDS", "FAKE_XCRUN_IGNORE_INT", "FAKE_XCRUN_IGNORE_TERM",
                                     "FAKE_XCRUN_HANG", "FAKE_XCRUN_FLOOD"})
            unset(variable);
        const char* path = std::getenv("PATH");
        set("PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
        set("FAKE_XCRUN_LOG", log().string());
        set("FAKE_XCRUN_PIDS", (dir / "pids").string());
        set("FAKE_XCRUN_CHILD_PIDS", (dir / "child-pids").string());
    }
    ~FakeXcrun() {
        for (pid_t pid : leftRunning()) ::kill(pid, SIGKILL);
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    FakeXcrun(const FakeXcrun&) = delete;
    FakeXcrun& operator=(const FakeXcrun&) = delete;

    void set(const std::string& variable, const std::string& value) {
        save(variable);
        ::setenv(variable.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& variable) {
        save(variable);
        ::unsetenv(variable.c_str());
    }
    // Writes `text` to a file in the folder and returns its path.
    std::filesystem::path file(const std::string& name, const std::string& text) const {
        auto path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path log() const { return dir / "calls.log"; }

    // The calls, and the processes they started beside them, that still run. A process id that
    // has since gone to another program is told apart by the environment: only this stand-in's
    // processes carry its log's path.
    std::vector<pid_t> leftRunning() const {
        std::vector<pid_t> all = testsupport::processIdsIn(dir / "pids");
        for (pid_t pid : testsupport::processIdsIn(dir / "child-pids")) all.push_back(pid);
        std::vector<pid_t> ours;
        for (pid_t pid : testsupport::stillRunning(all))
            if (testsupport::environmentHolds(pid, "FAKE_XCRUN_LOG=" + log().string())) ours.push_back(pid);
        return ours;
    }

    // The argument vectors of every call so far.
    std::vector<std::vector<std::string>> calls() const {
        std::ifstream in(log(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> words;
        size_t start = 0;
        for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            words.push_back(bytes.substr(start, end - start));
        std::vector<std::vector<std::string>> result;
        for (size_t i = 0; i < words.size();) {
            size_t count = std::stoul(words[i++]);
            if (i + count > words.size()) break;
            result.emplace_back(words.begin() + long(i), words.begin() + long(i + count));
            i += count;
        }
        return result;
    }

    std::filesystem::path dir;

private:
    void save(const std::string& variable) {
        for (const auto& entry : saved_)
            if (entry.first == variable) return;
        const char* value = std::getenv(variable.c_str());
        saved_.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
