#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Path text as people write it in files and on the command line.
namespace reelcore::paths {

// The user's home folder: $HOME when set and not empty, else the password database's entry for
// the current user; nullopt when neither knows one.
std::optional<std::filesystem::path> homeFolder();

// "~" alone and a leading "~/" stand for the home folder; every other text (also "~name") is
// returned unchanged, as it is when no home folder is known.
std::string expandTilde(std::string_view path);

// The path made absolute against the working folder, with "." and ".." components and repeated
// and trailing slashes removed by the text alone (links are not followed). ".." above the root
// stays at the root.
std::filesystem::path standardized(const std::filesystem::path& path);

}  // namespace reelcore::paths
