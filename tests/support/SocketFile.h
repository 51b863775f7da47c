#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace testsupport {

// A Unix socket bound at `path`, as a file of that type in its folder; -1 if it can't be made.
// It is bound by its bare name from inside the folder, so a test folder deep in a long build path
// is no matter (a socket's address holds at most 107 bytes).
inline int socketFileAt(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool bound = false;
    if (here >= 0 && fd >= 0 && ::chdir(path.parent_path().c_str()) == 0) {
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        bound = ::fchdir(here) == 0 && bound;
    }
    if (here >= 0) ::close(here);
    if (!bound && fd >= 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace testsupport
