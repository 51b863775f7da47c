#include "Reelcore/platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/platform/Uuid.h"

namespace reelcore::platform::files {

ReadError::ReadError(std::string name, std::string reason)
    : std::runtime_error("Couldn't read " + text::escapedControls(name) + ": " + reason + "."),
      name_(std::move(name)),
      reason_(std::move(reason)) {}

WriteError::WriteError(std::string name, std::error_code code, std::string why)
    : std::runtime_error("Couldn't write " + text::escapedControls(name) + ": " +
                         (why.empty() ? files::reason(code) : why) + "."),
      name_(std::move(name)),
      code_(code),
      reason_(why.empty() ? files::reason(code) : std::move(why)) {}

std::string lastComponent(const std::filesystem::path& path) {
    auto p = path;
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    auto name = p.filename().string();
    return name.empty() ? p.string() : name;
}

std::string reason(const std::error_code& error) {
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        // The "C" locale's text, so a translated user interface still gets the same words.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        if (cLocale) return text::asciiLower(strerror_l(error.value(), cLocale));
    }
    return text::asciiLower(error.message());
}

namespace {

// Closes a file descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::error_code lastError() { return {errno, std::system_category()}; }

// Removes a file when it goes out of scope, unless released.
struct TemporaryFile {
    std::filesystem::path path;
    bool armed = true;
    ~TemporaryFile() {
        if (armed) ::unlink(path.c_str());
    }
};

// Moves `from` to `to` unless something is at `to`, without a moment in which another writer
// could slip in between the check and the move.
int renameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the flag: a hard link fails just the same when `to` exists.
    if (::link(from, to) != 0) return -1;
    ::unlink(from);
    return 0;
}

enum class Replace { allowed, never };

// The folder a file's temporary sibling goes into.
std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : ".";
}

// Creates a hidden file beside `path` that no other writer has; returns its descriptor, open for
// writing.
int createBeside(const std::filesystem::path& path, std::filesystem::path& created) {
    Descriptor file{-1};
    for (int attempt = 0; file.fd < 0; ++attempt) {
        // Appended piece by piece: GCC 12 misreads a chain of `+` on strings as overlapping copies.
        // The name is kept well below the longest a folder allows.
        std::string hidden = ".";
        hidden += path.filename().string().substr(0, 160);
        hidden += '.';
        hidden += Uuid::random().string();
        hidden += ".tmp";
        created = folderOf(path) / hidden;
        file.fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0 && errno == ENOENT)
            throw WriteError(lastComponent(path), lastError(),
                             "the folder " + text::escapedControls(folderOf(path).string()) + " does not exist");
        if (file.fd < 0 && (errno != EEXIST || attempt == 3)) throw WriteError(lastComponent(path), lastError());
    }
    const int fd = file.fd;
    file.fd = -1;
    return fd;
}

// Makes the new name in `folder` itself durable; the data is already safe, so a failure here is
// not one of the write.
void syncFolder(const std::filesystem::path& folder) {
    Descriptor directory{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (directory.fd >= 0) ::fsync(directory.fd);
}

void writeThroughTemporary(const std::filesystem::path& path, std::string_view data, Replace replace) {
    const std::string name = lastComponent(path);
    const auto fail = [&](std::error_code code) { return WriteError(name, code); };
    // A folder is left to the rename, which refuses it in the system's words.
    if (auto why = whyNotReplaceable(path); why && !std::filesystem::is_directory(path))
        throw WriteError(name, std::make_error_code(std::errc::file_exists), *why);

    TemporaryFile temporary{{}, false};
    Descriptor file{createBeside(path, temporary.path)};
    temporary.armed = true;

    for (size_t written = 0; written < data.size();) {
        ssize_t n = ::write(file.fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fail(lastError());
        }
        written += size_t(n);
    }
    if (::fsync(file.fd) != 0) throw fail(lastError());
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) throw fail(lastError());

    const int moved = replace == Replace::allowed ? ::rename(temporary.path.c_str(), path.c_str())
                                                  : renameNoReplace(temporary.path.c_str(), path.c_str());
    if (moved != 0) throw fail(lastError());
    temporary.armed = false;
    syncFolder(folderOf(path));
}

}  // namespace

namespace {

// Opens a regular file for reading; folders, pipes and devices are refused rather than opened
// for good.
int openRegular(const std::filesystem::path& path, struct stat& info) {
    const auto fail = [&](const std::string& why) { return ReadError(lastComponent(path), why); };
    // Non-blocking open, so a pipe without a writer cannot stall the caller.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) throw fail(reason(lastError()));
    if (::fstat(file.fd, &info) != 0) throw fail(reason(lastError()));
    if (S_ISDIR(info.st_mode)) throw fail(reason(std::make_error_code(std::errc::is_a_directory)));
    if (!S_ISREG(info.st_mode)) throw fail("not a regular file");
    const int fd = file.fd;
    file.fd = -1;
    return fd;
}

}  // namespace

std::optional<std::string> whyNotReplaceable(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    if (S_ISDIR(info.st_mode)) return "is a folder";
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return "is not a regular file";
    return std::nullopt;
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void requireReadable(const std::filesystem::path& path) {
    struct stat info {};
    Descriptor file{openRegular(path, info)};
}

std::string sizeText(uint64_t bytes) {
    const double megabytes = double(bytes) / 1e6;
    if (megabytes >= 1000) return fmt::format("{:.1f} GB", megabytes / 1000);
    if (megabytes >= 10) return fmt::format("{:.0f} MB", megabytes);
    return fmt::format("{:.1f} MB", megabytes);
}

void requireTextSize(const std::filesystem::path& path, uint64_t size) {
    if (size <= textFileLimit) return;
    throw ReadError(lastComponent(path),
                    "it is " + sizeText(size) + ", more than the " + sizeText(textFileLimit) + " such a file may hold");
}

std::string readAll(const std::filesystem::path& path) {
    const auto fail = [&](const std::string& why) { return ReadError(lastComponent(path), why); };
    struct stat info {};
    Descriptor file{openRegular(path, info)};
    requireTextSize(path, uint64_t(std::max<off_t>(info.st_size, 0)));

    std::string data;
    data.resize(size_t(std::max<off_t>(info.st_size, 0)));
    size_t used = 0;
    for (;;) {
        // One byte past the limit tells a file that grew beyond it.
        if (used == data.size()) data.resize(std::min<size_t>(std::max<size_t>(data.size() * 2, 4096), textFileLimit + 1));
        if (used == data.size()) requireTextSize(path, used);
        ssize_t n = ::read(file.fd, data.data() + used, data.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fail(reason(lastError()));
        }
        if (n == 0) break;
        used += size_t(n);
    }
    data.resize(used);
    return data;
}

std::vector<std::filesystem::path> listFolder(const std::filesystem::path& path) {
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    std::filesystem::directory_iterator it(path, error), end;
    for (; !error && it != end; it.increment(error)) entries.push_back(it->path());
    if (error) throw ReadError(lastComponent(path), reason(error));
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });
    return entries;
}

void writeAtomically(const std::filesystem::path& path, std::string_view data) {
    writeThroughTemporary(path, data, Replace::allowed);
}

std::filesystem::path createTemporaryBeside(const std::filesystem::path& path) {
    std::filesystem::path created;
    Descriptor file{createBeside(path, created)};
    return created;
}

void replaceWithTemporary(const std::filesystem::path& temporary, const std::filesystem::path& path) {
    const auto fail = [&] { return WriteError(lastComponent(path), lastError()); };
    {
        Descriptor file{::open(temporary.c_str(), O_RDONLY | O_CLOEXEC)};
        if (file.fd < 0 || ::fsync(file.fd) != 0) throw fail();
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw fail();
    syncFolder(folderOf(path));
}

void createAtomically(const std::filesystem::path& path, std::string_view data) {
    writeThroughTemporary(path, data, Replace::never);
}

}  // namespace reelcore::platform::files
