#include "Reelcore/platform/Process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace reelcore::platform {

namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (pipe2(fd, O_CLOEXEC) != 0) throw ProcessError(std::string("can't create a pipe: ") + std::strerror(errno));
    }
    ~Pipe() { closeBoth(); }
    void closeEnd(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
    void closeBoth() {
        closeEnd(0);
        closeEnd(1);
    }
};

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The children started and not yet reaped, for endEveryChild(). A child leaves it only as it is
// reaped, under the lock: until then its process group is sure to exist (the child, running or
// ended, is in it), so a signal sent to the group reaches no stranger.
std::mutex childrenMutex;
std::vector<pid_t>& children() {
    static std::vector<pid_t> list;
    return list;
}

}  // namespace

std::optional<std::string> findExecutable(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) return isExecutableFile(name) ? std::optional(name) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry means the current folder.
        std::string candidate = (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

struct Process::State {
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
    std::mutex mutex;  // guards out, err and overflowed while the drain thread runs
    std::string out, err;
    bool overflowed = false;
    size_t outputLimit = 0;
    // Set once the child was killed: a descendant that still holds the pipes must not keep the
    // drain (and whoever waits for the result) going.
    std::atomic<bool> abandoned{false};
    std::thread drain;

    // Whether the child has ended; it stays unreaped, so its process group can still be signalled.
    bool ended(bool block) {
        if (reaped) return true;
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) == 0)
                return info.si_pid == pid;
            if (errno != EINTR) return true;  // ECHILD: nothing left to wait for
        }
    }

    bool reap(bool block) {
        if (reaped) return true;
        if (!ended(block)) return false;
        std::lock_guard lock(childrenMutex);
        for (;;) {
            pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == 0) return false;  // not possible once it has ended; looked at again later
            if (r < 0 && errno == EINTR) continue;
            if (r != pid) status = 0;  // ECHILD: nothing left to wait for
            break;
        }
        reaped = true;
        auto& list = children();
        list.erase(std::remove(list.begin(), list.end(), pid), list.end());
        return true;
    }

    // Sends `signal` to the child and to everything it started that still runs in its process
    // group; nothing once the child is reaped.
    void signalGroup(int signal) {
        if (!reaped) ::kill(-pid, signal);
    }

    ProcessResult result() {
        if (drain.joinable()) drain.join();
        ProcessResult r;
        if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.termSignal = WTERMSIG(status);
        std::lock_guard lock(mutex);
        r.out = out;
        r.err = err;
        r.overflowed = overflowed;
        return r;
    }
};

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Process previous(std::move(state_));  // ends the child this object held, like the destructor
        state_ = std::move(other.state_);
    }
    return *this;
}

Process::~Process() {
    if (!state_) return;
    if (!state_->reaped) {
        state_->signalGroup(SIGKILL);
        state_->abandoned = true;
        state_->reap(true);
    }
    if (state_->drain.joinable()) state_->drain.join();
}

void Process::endEveryChild() noexcept {
    std::lock_guard lock(childrenMutex);
    for (pid_t pid : children()) ::kill(-pid, SIGKILL);
}

Process Process::spawn(const std::vector<std::string>& argv, size_t outputLimit) {
    if (argv.empty()) throw ProcessError("no program to start");
    Pipe outPipe, errPipe;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe.fd[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe.fd[1], STDERR_FILENO);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &mask);
    // A process group of its own: ending the child ends whatever it started too, and a terminal's
    // Ctrl-C reaches only this process, which passes it on as it sees fit.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    auto state = std::make_unique<State>();
    state->outputLimit = outputLimit;
    int rc = 0;
    {
        std::lock_guard lock(childrenMutex);
        children().reserve(children().size() + 1);
        rc = posix_spawnp(&state->pid, args[0], &actions, &attr, args.data(), environ);
        if (rc == 0) children().push_back(state->pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw ProcessError("can't start " + argv[0] + ": " + std::strerror(rc));

    outPipe.closeEnd(1);
    errPipe.closeEnd(1);
    int outFd = outPipe.fd[0], errFd = errPipe.fd[0];
    outPipe.fd[0] = errPipe.fd[0] = -1;  // the drain thread owns them now

    State* s = state.get();
    s->drain = std::thread([s, outFd, errFd] {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        std::string* sinks[2] = {&s->out, &s->err};
        int open = 2;
        char buffer[16384];
        while (open > 0 && !s->abandoned) {
            int n = ::poll(fds, 2, 50);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    std::lock_guard lock(s->mutex);
                    const size_t room = s->outputLimit - std::min(s->outputLimit, sinks[i]->size());
                    sinks[i]->append(buffer, std::min(room, size_t(got)));
                    if (size_t(got) > room) s->overflowed = true;
                } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        for (auto& f : fds)
            if (f.fd >= 0) ::close(f.fd);
    });
    return Process(std::move(state));
}

ProcessResult Process::run(const std::vector<std::string>& argv) { return spawn(argv).wait(); }

int Process::pid() const { return state_->pid; }

bool Process::isRunning() { return !state_->reap(false); }

void Process::interrupt() { state_->signalGroup(SIGINT); }

void Process::kill() {
    state_->signalGroup(SIGKILL);
    state_->abandoned = true;
}

bool Process::overflowed() {
    std::lock_guard lock(state_->mutex);
    return state_->overflowed;
}

ProcessResult Process::end(std::chrono::milliseconds grace) {
    // The drain stops at once: a descendant may hold the outputs open long after the child.
    state_->abandoned = true;
    if (!state_->reaped) {
        state_->signalGroup(SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + grace;
        while (!state_->ended(false) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The child itself when it is still there, and what it leaves behind in its group.
        state_->signalGroup(SIGKILL);
    }
    state_->reap(true);
    return state_->result();
}

ProcessResult Process::wait() {
    state_->reap(true);
    return state_->result();
}

std::optional<ProcessResult> Process::waitFor(std::chrono::milliseconds timeout, std::chrono::milliseconds pollInterval) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (state_->reap(false)) return state_->result();
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pollInterval);
    }
}

}  // namespace reelcore::platform
