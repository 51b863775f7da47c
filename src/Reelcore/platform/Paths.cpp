/*
 * Turns path text into file system paths and checks names meant for a single folder. Tilde
 * expansion asks for the home folder and falls back to the unchanged text, while standardizing
 * treats "~" as an ordinary name, so expansion has to come first.
 */
#include "Reelcore/platform/Paths.h"

#include "Reelcore/platform/TextUtil.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace reelcore::platform::paths {

std::optional<std::filesystem::path> homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // Holds the strings that `entry` points into, so it must live until `pw_dir` has been copied
    // into the path.
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an entry also gives 0, with `found` left null.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::string expandTilde(std::string_view path) {
    if (path != "~" && !path.starts_with("~/")) return std::string(path);
    auto home = homeFolder();
    if (!home) return std::string(path);
    std::string result = home->string();
    // "~/x" with a home of "/" gives "/x", not "//x".
    std::string_view rest = path.substr(1);
    // For "~" alone `rest` is empty, and removing a prefix from it would be undefined.
    if (!rest.empty() && result.ends_with('/')) rest.remove_prefix(1);
    return result + std::string(rest);
}

// "/a/b/../c/" becomes "/a/c/" and then "/a/c"; "/" has no relative part and keeps its slash.
std::filesystem::path standardized(const std::filesystem::path& path) {
    std::error_code error;
    // An empty path is the working folder itself.
    auto absolute = std::filesystem::absolute(path.empty() ? "." : path, error);
    // Without a working folder a relative path stays relative.
    auto result = (error ? path : absolute).lexically_normal();
    // "/a/b/" names the same place as "/a/b".
    if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
    return result;
}

// The base is built first, so the message reads `name` and `reason` before they are moved from.
FolderNameError::FolderNameError(std::string what, std::string name, std::string reason)
    : std::runtime_error(fmt::format("{} \"{}\" can't be used as a folder name: {}.", what, text::escapedControls(name), reason)),
      name_(std::move(name)),
      reason_(std::move(reason)) {}

void requireFolderName(std::string_view name, std::string_view what) {
    const auto fail = [&](std::string reason) { throw FolderNameError(std::string(what), std::string(name), reason); };
    if (name.empty()) fail("it is empty");
    if (name == ".") fail("it stands for the folder itself");
    if (name == "..") fail("it stands for the folder above");
    if (name.find('/') != name.npos) fail("it contains \"/\"");
    if (name.find('\\') != name.npos) fail("it contains \"\\\"");
    // Passes the whole remainder, since a C1 character takes two bytes in UTF-8.
    for (size_t i = 0; i < name.size(); ++i)
        if (text::controlCharacterLength(name.substr(i)) > 0) fail("it contains a control character");
}

}  // namespace reelcore::platform::paths
