#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Path text as people write it in files and on the command line.
namespace reelcore::platform::paths {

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

// A name read from a file that cannot stand as one folder name. The message is
// `<what> "<name>" can't be used as a folder name: <reason>.`, with control characters in the
// name shown as \xHH.
class FolderNameError : public std::runtime_error {
public:
    FolderNameError(std::string what, std::string name, std::string reason);
    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};

// Makes sure that `name` names one folder inside its parent and nothing else: one path component,
// not empty, not "." or "..", without "/", "\", NUL or other control characters (C0, DEL, C1).
// Throws FolderNameError otherwise; `what` says what the name is ("Locale", …).
void requireFolderName(std::string_view name, std::string_view what);

}  // namespace reelcore::platform::paths
