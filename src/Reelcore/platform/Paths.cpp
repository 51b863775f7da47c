#include "Reelcore/platform/Paths.h"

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
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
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
    if (!rest.empty() && result.ends_with('/')) rest.remove_prefix(1);
    return result + std::string(rest);
}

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

namespace {

// The length of the control character at the start of `s` (a C0 byte, DEL, or C1 in UTF-8), else 0.
size_t controlCharacterLength(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x20 || c == 0x7f) return 1;
    if (c == 0xc2 && s.size() > 1) {
        const auto next = static_cast<unsigned char>(s[1]);
        if (next >= 0x80 && next <= 0x9f) return 2;
    }
    return 0;
}

// The name with every control character written as \xHH, so a message never carries one.
std::string shown(std::string_view name) {
    std::string result;
    while (!name.empty()) {
        const size_t length = controlCharacterLength(name);
        for (size_t i = 0; i < length; ++i) result += fmt::format("\\x{:02X}", static_cast<unsigned char>(name[i]));
        if (length == 0) result += name[0];
        name.remove_prefix(std::max<size_t>(length, 1));
    }
    return result;
}

}  // namespace

FolderNameError::FolderNameError(std::string what, std::string name, std::string reason)
    : std::runtime_error(fmt::format("{} \"{}\" can't be used as a folder name: {}.", what, shown(name), reason)),
      name_(std::move(name)),
      reason_(std::move(reason)) {}

void requireFolderName(std::string_view name, std::string_view what) {
    const auto fail = [&](std::string reason) { throw FolderNameError(std::string(what), std::string(name), reason); };
    if (name.empty()) fail("it is empty");
    if (name == ".") fail("it stands for the folder itself");
    if (name == "..") fail("it stands for the folder above");
    if (name.find('/') != name.npos) fail("it contains \"/\"");
    if (name.find('\\') != name.npos) fail("it contains \"\\\"");
    for (size_t i = 0; i < name.size(); ++i)
        if (controlCharacterLength(name.substr(i)) > 0) fail("it contains a control character");
}

}  // namespace reelcore::platform::paths
