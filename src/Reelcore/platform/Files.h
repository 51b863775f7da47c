#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace reelcore::files {

// A file or folder that exists but could not be read or listed, or whose contents are not in the
// expected form. The message is "Couldn't read <name>: <reason>." with the last path component.
class ReadError : public std::runtime_error {
public:
    ReadError(std::string name, std::string reason);
    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};

// The last path component, also for a path that ends in "/".
std::string lastComponent(const std::filesystem::path& path);

// The system's text for an error, in lower case and independent of the user's locale
// (for example "permission denied").
std::string reason(const std::error_code& error);

// Reads a whole regular file. Folders, pipes and devices are refused rather than read.
std::string readAll(const std::filesystem::path& path);

// The direct entries of a folder (hidden ones included), sorted by name.
std::vector<std::filesystem::path> listFolder(const std::filesystem::path& path);

}  // namespace reelcore::files
