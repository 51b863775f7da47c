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
    while (!stopping_) {
        const int signal = sigtimedwait(&set, nullptr, &interval);
        if (signal <= 0) continue;
        if (signal_.load() == 0) {
            signal_ = signal;
            token_.cancel();
            continue;
        }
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
