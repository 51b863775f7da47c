#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Looking at processes a test started, through /proc.
namespace testsupport {

// Whether the process runs: it exists and has not ended. One that has ended but waits for its
// parent to collect it (a zombie, as a killed grandchild is until init takes it) counts as ended.
inline bool processRuns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    // "pid (name) S …": the state follows the name, which may hold blanks and parentheses.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

// The process ids in a file, one a line; none when there is no file.
inline std::vector<pid_t> processIdsIn(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<pid_t> ids;
    for (pid_t pid; in >> pid;) ids.push_back(pid);
    return ids;
}

// Of the processes, those that still run.
inline std::vector<pid_t> stillRunning(const std::vector<pid_t>& ids) {
    std::vector<pid_t> running;
    for (pid_t pid : ids)
        if (processRuns(pid)) running.push_back(pid);
    return running;
}

// Whether the environment of a process of this user holds the entry ("NAME=value") as it is.
inline bool environmentHolds(pid_t pid, const std::string& entry) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string variable; std::getline(in, variable, '\0');)
        if (variable == entry) return true;
    return false;
}

}  // namespace testsupport
