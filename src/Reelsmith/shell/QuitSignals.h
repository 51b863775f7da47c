#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace reelsmith {

// Turns the signals that ask a program to end (SIGINT from Ctrl+C in the terminal, SIGTERM, SIGHUP
// when the terminal goes) into a call on the main thread, so that the program can quit through its
// event loop: a running export is cancelled and leaves no file, a take gives the Simulator its
// status bar back and the local socket is removed. A second such signal ends the program at once.
// One per process.
class QuitSignals {
public:
    explicit QuitSignals(std::function<void(int signal)> received);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::function<void(int)> received_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace reelsmith
