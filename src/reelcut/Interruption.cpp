#include "reelcut/Interruption.h"

#include <csignal>
#include <ctime>
#include <pthread.h>

#include "Reelcore/model/Planner.h"

namespace reelcut {

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

Interrupted::Interrupted(int signal) : CLIError(reelcore::ExportError::cancelled().what()), signal_(signal) {}

Interruption::Interruption() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher_ = std::thread([this] { watch(); });
}

Interruption::~Interruption() {
    stopping_ = true;
    watcher_.join();
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void Interruption::throwIfSignalled() const {
    if (const int signal = signal_.load()) throw Interrupted(signal);
}

void Interruption::watch() {
    const sigset_t set = stopSignals();
    // Looks for the end of the work a few times a second; a signal is taken at once.
    const timespec interval{0, 50'000'000};
    siginfo_t first{};
    while (!stopping_) {
        siginfo_t info{};
        const int signal = sigtimedwait(&set, &info, &interval);
        if (signal <= 0) continue;
        if (signal_.load() == 0) {
            first = info;
            signal_ = signal;
            token_.cancel();
            continue;
        }
        // The same signal again from the same program is the same request: `timeout`, for one,
        // sends its SIGTERM to the command and then to the command's process group.
        if (signal == first.si_signo && info.si_code == SI_USER && first.si_code == SI_USER &&
            info.si_pid == first.si_pid)
            continue;
        // The second one: the user does not want to wait for the clean-up. Unfinished movies are
        // hidden temporary files, so nothing broken is left under an output's name.
        std::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal);
    }
}

}  // namespace reelcut
