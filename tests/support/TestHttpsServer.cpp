/*
 * Runs helper programs as child processes and keeps a Python server alive for the life of one
 * object. The constructor makes the certificate and key first, since the server is given both file
 * names, then starts the child over two pipes and learns its ports from one line of output. A step
 * that fails leaves the ports at 0, which is what running() tests.
 */
#include "support/TestHttpsServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

extern char** environ;

namespace reelcore::test {

namespace {

pid_t spawn(const std::vector<std::string>& arguments, posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    // A signal can interrupt waitpid without the child having ended, so EINTR tries again.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One line from fd, waiting at most timeoutMs in all.
std::string readLine(int fd, int timeoutMs) {
    std::string line;
    char c = 0;
    while (timeoutMs > 0) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        // A round costs the full 100 ms even when a byte came at once, so 20'000 allows 200 rounds
        // of one byte each.
        timeoutMs -= 100;
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (read(fd, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

}  // namespace

int runProgram(const std::vector<std::string>& arguments) {
    const pid_t pid = spawn(arguments, nullptr);
    return pid < 0 ? -1 : waitFor(pid);
}

TestHttpsServer::TestHttpsServer(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    certificate_ = folder / "cert.pem";
    const auto key = folder / "key.pem";
    if (runProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key.string(), "-out", certificate_.string()}) != 0)
        return;

    // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
    // input open; the copies made by dup2 at 0 and 1 stay open.
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_ = spawn({"python3", TEST_SOURCE_DIR "/fixtures/https_server.py", certificate_.string(), key.string(), "60"},
                 &actions);
    posix_spawn_file_actions_destroy(&actions);
    // With output[1] still open here, readLine would not see end of file when the server dies
    // early.
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    if (pid_ < 0) {
        close(output[0]);
        return;
    }

    const std::string line = readLine(output[0], 20'000);
    close(output[0]);
    int https = 0, http = 0, silent = 0;
    if (std::sscanf(line.c_str(), "PORTS %d %d %d", &https, &http, &silent) == 3) {
        httpsPort_ = https;
        httpPort_ = http;
        silentPort_ = silent;
    }
}

TestHttpsServer::~TestHttpsServer() {
    if (input_ >= 0) close(input_);
    // The check matters because kill with -1 signals each process this user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitFor(pid_);
    }
}

std::string TestHttpsServer::httpsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(httpsPort_) + path;
}

std::string TestHttpsServer::httpUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

std::string TestHttpsServer::silentUrl() const { return "https://127.0.0.1:" + std::to_string(silentPort_) + "/"; }

}  // namespace reelcore::test
