#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace reelcore::platform::files {

// A file or folder that exists but could not be read or listed, or whose contents are not in the
// expected form. The message is "Couldn't read <name>: <reason>." with the last path component,
// its control characters written as \xHH (text::escapedControls), as every name in a message.
class ReadError : public std::runtime_error {
public:
    ReadError(std::string name, std::string reason);
    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};

// A file that could not be written. The message is "Couldn't write <name>: <reason>." with the
// last path component, shown as ReadError shows it; `code()` tells the cause
// (std::errc::file_exists when a file is kept).
class WriteError : public std::runtime_error {
public:
    // The reason is the system's text for `code`, or `reason` when given.
    WriteError(std::string name, std::error_code code, std::string reason = {});
    const std::string& name() const { return name_; }
    const std::error_code& code() const { return code_; }
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::error_code code_;
    std::string reason_;
};

// The last path component, also for a path that ends in "/".
std::string lastComponent(const std::filesystem::path& path);

// The system's text for an error, in lower case and independent of the user's locale
// (for example "permission denied").
std::string reason(const std::error_code& error);

// Whether `a` and `b` name one file (the same device and inode, links followed); false when
// either cannot be found.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Throws ReadError unless `path` is a regular file that this process can open for reading.
void requireReadable(const std::filesystem::path& path);

// The most a file read whole as text (a project, translations, settings) may hold: far more than
// any real one, far less than what would exhaust the memory.
inline constexpr uint64_t textFileLimit = 64'000'000;

// A size as people read it: "4.2 MB", "64 MB", "34.4 GB".
std::string sizeText(uint64_t bytes);

// Throws ReadError, naming the file and its size, when `size` is beyond textFileLimit.
void requireTextSize(const std::filesystem::path& path, uint64_t size);

// Reads a whole regular file of at most textFileLimit bytes. Folders, pipes and devices are
// refused rather than read, and so is a larger file (also one that grows past the limit while
// it is read).
std::string readAll(const std::filesystem::path& path);

// The direct entries of a folder (hidden ones included), sorted by name.
std::vector<std::filesystem::path> listFolder(const std::filesystem::path& path);

// Why a new file may not take the place of what is at `path`: "is a folder", or "is not a regular
// file" for a pipe, a socket or a device. Nothing when the path is free or holds a regular file or
// a link (a link is replaced, not followed).
std::optional<std::string> whyNotReplaceable(const std::filesystem::path& path);

// Writes a whole file atomically: the data goes to a new temporary file in the same folder, is
// flushed to the disk and then renamed over `path`, so a reader sees the old file or the new one
// and never a mix. A failure leaves the old file as it was and no temporary file behind. What is at
// `path` must be replaceable (whyNotReplaceable); otherwise that is the failure's reason.
void writeAtomically(const std::filesystem::path& path, std::string_view data);

// A new, empty file beside `path`, for writing what later replaces `path` by a rename: in the same
// folder, hidden, and named ".<name>.<random>.tmp" so that no output name the program makes matches
// it. Returns its path; throws WriteError naming `path`.
std::filesystem::path createTemporaryBeside(const std::filesystem::path& path);

// Flushes the finished file `temporary` (made by `createTemporaryBeside`) to the disk and renames
// it over `path`; a link at `path` is replaced, not followed. Throws WriteError naming `path`; the
// temporary file is then still there, for the caller to remove.
void replaceWithTemporary(const std::filesystem::path& temporary, const std::filesystem::path& path);

// As `writeAtomically`, but never replaces anything: when a file (or link, or folder) is at
// `path`, also one that appears while the data is written, it fails with std::errc::file_exists.
void createAtomically(const std::filesystem::path& path, std::string_view data);

}  // namespace reelcore::platform::files
