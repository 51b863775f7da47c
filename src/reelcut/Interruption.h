#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "Reelcore/platform/Concurrency.h"
#include "reelcut/Arguments.h"

namespace reelcut {

// A long command stopped by the user (SIGINT from Ctrl-C, SIGQUIT from Ctrl-\\), by the system
// (SIGTERM, SIGHUP when the terminal goes), or by a write to a pipe that nobody reads any more
// (SIGPIPE, which is ignored so that the write fails instead). The message is the command's text
// for it ("Export cancelled."; empty: nothing is printed); the process exits with 128 + the signal,
// as a shell reports a command ended by that signal.
class Interrupted : public CLIError {
public:
    explicit Interrupted(int signal);
    Interrupted(int signal, const std::string& message);
    int signal() const { return signal_; }
    int exitCode() const { return 128 + signal_; }

private:
    int signal_;
};

// The signals that ask a command to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT) while a command runs
// that answers them. The first cancels token(), so the work stops and removes what it has not
// finished; with two stages the second cancels hurry(), for work whose stop itself may take a
// while. The next ends the process at once, together with every child process it started, unless
// the program that sent the one before sent the same signal again (one request, sent twice). Made
// before any thread of the work starts (the threads inherit the blocked signals, and one watcher
// takes them); the signals act as usual again once it is gone.
class Interruption {
public:
    // `message`: what Interrupted says; the library's text for a cancelled export by default.
    explicit Interruption(std::string message = defaultMessage(), int stages = 1);
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    static std::string defaultMessage();

    const reelcore::platform::CancelToken& token() const { return token_; }
    const reelcore::platform::CancelToken& hurry() const { return hurry_; }

    // Runs `work`. When a signal came meanwhile, whatever `work` ended with (a cancellation, a
    // failure it caused, or even a finished result) becomes Interrupted.
    template <class Work>
    auto run(Work&& work) -> decltype(work()) {
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                throwIfSignalled();
            } else {
                auto result = work();
                throwIfSignalled();
                return result;
            }
        } catch (const Interrupted&) {
            throw;
        } catch (...) {
            throwIfSignalled();
            throw;
        }
    }

private:
    // Throws Interrupted when a signal has come.
    void throwIfSignalled() const;
    void watch();

    std::string message_;
    int stages_;
    reelcore::platform::CancelToken token_;
    reelcore::platform::CancelToken hurry_;
    std::atomic<int> signal_{0};
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace reelcut
