#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "Reelcore/platform/Concurrency.h"
#include "reelcut/Arguments.h"

namespace reelcut {

// A long command stopped by the user (SIGINT), by the system (SIGTERM), or by a write to a pipe
// that nobody reads any more (SIGPIPE, which is ignored so that the write fails instead). The
// message is the library's text for a cancelled export; the process exits with 128 + the signal,
// as a shell reports a command ended by that signal.
class Interrupted : public CLIError {
public:
    explicit Interrupted(int signal);
    int signal() const { return signal_; }
    int exitCode() const { return 128 + signal_; }

private:
    int signal_;
};

// SIGINT and SIGTERM while an export or a render runs. The first cancels the token, so the work
// stops and removes what it has not finished; a second ends the process at once, unless the
// program that sent the first sent the same signal again (one request, sent twice). Made before any
// thread of the work starts (the threads inherit the blocked signals, and one watcher takes
// them); the signals act as usual again once it is gone.
class Interruption {
public:
    Interruption();
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    const reelcore::platform::CancelToken& token() const { return token_; }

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
    void throwIfSignalled() const;
    void watch();

    reelcore::platform::CancelToken token_;
    std::atomic<int> signal_{0};
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace reelcut
