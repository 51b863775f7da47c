#include "Reelcore/platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Reelcore/model/TextUtil.h"

namespace reelcore::files {

ReadError::ReadError(std::string name, std::string reason)
    : std::runtime_error("Couldn't read " + name + ": " + reason + "."),
      name_(std::move(name)),
      reason_(std::move(reason)) {}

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

}  // namespace

std::string readAll(const std::filesystem::path& path) {
    const auto fail = [&](const std::string& why) { return ReadError(lastComponent(path), why); };
    // Non-blocking open, so a pipe without a writer cannot stall the caller; only regular files are read.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) throw fail(reason(lastError()));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) throw fail(reason(lastError()));
    if (S_ISDIR(info.st_mode)) throw fail(reason(std::make_error_code(std::errc::is_a_directory)));
    if (!S_ISREG(info.st_mode)) throw fail("not a regular file");

    std::string data;
    data.resize(size_t(std::max<off_t>(info.st_size, 0)));
    size_t used = 0;
    for (;;) {
        if (used == data.size()) data.resize(std::max<size_t>(data.size() * 2, 4096));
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

}  // namespace reelcore::files
