#pragma once

#include <functional>
#include <memory>
#include <thread>

class QSocketNotifier;

namespace reelsmith {

// Turns the signals that ask a program to end (SIGINT from Ctrl+C in the terminal, SIGTERM, SIGHUP
// when the terminal goes) into a call on the main thread, so that the program can quit through its
// event loop: a running export is cancelled and leaves no file, a take gives the Simulator its
// status bar back, the tools it started are ended and the local socket is removed. A second such
// signal ends the program at once, and every process it started with it; the same signal again
// from the same sender (`timeout` sends its signal to the program and then to its process group)
// is the same request. One per process.
class QuitSignals {
public:
    explicit QuitSignals(std::function<void(int signal)> received);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::function<void(int)> received_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Waits for a second request, which the main thread may be too busy to answer.
    std::thread hurry_;
};

}  // namespace reelsmith
