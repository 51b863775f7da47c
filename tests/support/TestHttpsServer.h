#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace reelcore::test {

// Runs a program found on PATH with the given arguments (no shell) and waits for it.
// Returns its exit status, or -1 when it could not be started or did not exit normally.
int runProgram(const std::vector<std::string>& arguments);

// The feed server of tests/fixtures/https_server.py, started on 127.0.0.1 with a
// self-signed certificate for 127.0.0.1 made by openssl in folder. It serves the same
// routes over HTTPS and plain HTTP, and holds a socket that never answers. It stops when
// this object goes, or by itself after a minute at the latest.
class TestHttpsServer {
public:
    explicit TestHttpsServer(const std::filesystem::path& folder);
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    bool running() const { return httpsPort_ != 0; }
    const std::filesystem::path& certificate() const { return certificate_; }
    std::string httpsUrl(const std::string& path) const;
    std::string httpUrl(const std::string& path) const;
    std::string silentUrl() const;

private:
    std::filesystem::path certificate_;
    pid_t pid_ = -1;
    int input_ = -1;  // the server's standard input; closing it stops the server
    int httpsPort_ = 0, httpPort_ = 0, silentPort_ = 0;
};

}  // namespace reelcore::test
