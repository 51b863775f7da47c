#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Child processes: an argument vector (never a shell), both outputs drained together while
// the child runs, SIGINT at its default in the child. Each child runs in a process group of its
// own, and the signals that stop it go to that group: whatever the child starts ends with it.
namespace reelcore::platform {

struct ProcessError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ProcessResult {
    int exitCode = -1;       // the exit status, or -1 when a signal ended the child
    int termSignal = 0;      // the signal that ended the child, 0 when it exited
    std::string out;
    std::string err;
    bool overflowed = false;  // the child printed more than the limit; the rest was dropped
    bool succeeded() const { return exitCode == 0; }
};

// The full path of `name` looked up on PATH (or `name` itself when it holds a slash and is
// executable); nothing when it cannot be found.
std::optional<std::string> findExecutable(const std::string& name);

class Process {
public:
    // What is kept of each output by default: far more than any tool we call prints, far less
    // than a child printing without end would grow to.
    static constexpr size_t defaultOutputLimit = size_t(16) << 20;

    // Starts argv[0] (looked up on PATH). Standard input is /dev/null. Each output keeps at most
    // `outputLimit` bytes; what comes beyond is read and dropped, so the child never blocks.
    // Throws ProcessError when the program cannot be started.
    static Process spawn(const std::vector<std::string>& argv, size_t outputLimit = defaultOutputLimit);
    // Starts, waits and returns everything the child printed.
    static ProcessResult run(const std::vector<std::string>& argv);

    Process(Process&&) noexcept;
    Process& operator=(Process&&) noexcept;
    ~Process();  // an unfinished child is killed and reaped

    // Whether this object holds a child (not after it was moved from).
    bool holdsChild() const { return state_ != nullptr; }
    int pid() const;
    bool isRunning();
    void interrupt();  // SIGINT to the child's group, as a terminal sends Ctrl-C
    void kill();       // SIGKILL to the child's group; what it printed from then on is not waited for
    // Ends the child and waits for it: SIGTERM to its group, then SIGKILL to the group once the
    // child has ended or `grace` has passed, so nothing it started is left. What it (or a
    // descendant that holds its outputs) prints from then on is not waited for.
    ProcessResult end(std::chrono::milliseconds grace);
    // Whether an output went beyond its limit.
    bool overflowed();
    // Waits for the end; outputs are drained all along.
    ProcessResult wait();
    // Waits at most `timeout`, checking every `pollInterval`; nothing when still running.
    std::optional<ProcessResult> waitFor(std::chrono::milliseconds timeout,
                                         std::chrono::milliseconds pollInterval = std::chrono::milliseconds(20));

    // SIGKILL to the group of every child of this process that has not been reaped: for a program
    // that has to end at once, so that nothing it started outlives it. Takes a lock; not for a
    // signal handler.
    static void endEveryChild() noexcept;

private:
    struct State;
    explicit Process(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace reelcore::platform
