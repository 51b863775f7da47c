#include "reelcut/Interruption.h"

#include <csignal>
#include <ctime>
#include <pthread.h>

#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/Process.h"

namespace reelcut {

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
    return set;
}

}  // namespace

Interrupted::Interrupted(int signal) : Interrupted(signal, Interruption::defaultMessage()) {}

Interrupted::Interrupted(int signal, const std::string& message) : CLIError(message), signal_(signal) {}

Interruption::Interruption(std::string message, int stages) : message_(std::move(message)), stages_(stages) {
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

std::string Interruption::defaultMessage() { return reelcore::ExportError::cancelled().what(); }

void Interruption::throwIfSignalled() const {
    if (const int signal = signal_.load()) throw Interrupted(signal, message_);
}

void Interruption::watch() {
    const sigset_t set = stopSignals();
    // Looks for the end of the work a few times a second; a signal is taken at once.
    const timespec interval{0, 50'000'000};
    siginfo_t last{};
    int requests = 0;
    while (!stopping_) {
        siginfo_t info{};
        const int signal = sigtimedwait(&set, &info, &interval);
        if (signal <= 0) continue;
        // The same signal again from the same program is the same request: `timeout`, for one,
        // sends its SIGTERM to the command and then to the command's process group.
        if (requests > 0 && signal == last.si_signo && info.si_code == SI_USER && last.si_code == SI_USER &&
            info.si_pid == last.si_pid)
            continue;
        last = info;
        if (++requests == 1) {
            signal_ = signal;
            token_.cancel();
            continue;
        }
        if (requests <= stages_) {
            hurry_.cancel();
            continue;
        }
        // The user does not want to wait for the clean-up. Unfinished movies are hidden temporary
        // files, so nothing broken is left under an output's name; nothing this process started
        // is left running.
        reelcore::platform::Process::endEveryChild();
        std::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal);
    }
}

}  // namespace reelcut
