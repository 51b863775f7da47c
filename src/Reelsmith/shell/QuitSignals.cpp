#include "Reelsmith/shell/QuitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Reelcore/platform/Process.h"

namespace reelsmith {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The handler's end and the event loop's end of one socket pair: the first request.
int ends[2] = {-1, -1};
// The handler's end and the hurrying thread's end of a pipe: a second request.
int hurryEnds[2] = {-1, -1};
// What the handler knows of the requests so far; lock-free, as a handler needs.
std::atomic<int> requests{0};
std::atomic<int> firstSignal{0};
std::atomic<pid_t> firstSender{-1};

void handle(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    const pid_t sender = info && info->si_code == SI_USER ? info->si_pid : -1;
    const int seen = requests.load();
    // The same signal again from the same program asks nothing new.
    if (seen > 0 && sender != -1 && signal == firstSignal.load() && sender == firstSender.load()) {
        errno = saved;
        return;
    }
    if (seen == 0) {
        firstSignal.store(signal);
        firstSender.store(sender);
    }
    requests.store(seen + 1);
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(seen == 0 ? ends[0] : hurryEnds[1], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> received) : received_(std::move(received)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return;
    if (::pipe2(hurryEnds, O_CLOEXEC) != 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        ends[0] = ends[1] = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(ends[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        unsigned char byte = 0;
        while (::read(ends[1], &byte, 1) == 1) received_(byte);
    });
    // A zero byte is the destructor's: no second request came.
    hurry_ = std::thread([] {
        unsigned char signal = 0;
        ssize_t got = 0;
        do got = ::read(hurryEnds[0], &signal, 1);
        while (got < 0 && errno == EINTR);
        if (got != 1 || signal == 0) return;
        // The user does not want to wait for the clean-up: nothing this program started is left
        // running, and the program ends as that signal ends it.
        reelcore::platform::Process::endEveryChild();
        std::signal(signal, SIG_DFL);
        ::raise(signal);
    });
    requests.store(0);
    struct sigaction action {};
    action.sa_sigaction = handle;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    if (!notifier_) return;
    for (int signal : kSignals) std::signal(signal, SIG_DFL);
    const unsigned char none = 0;
    [[maybe_unused]] const ssize_t written = ::write(hurryEnds[1], &none, 1);
    hurry_.join();
    notifier_.reset();
    for (int* fd : {&ends[0], &ends[1], &hurryEnds[0], &hurryEnds[1]}) {
        ::close(*fd);
        *fd = -1;
    }
}

}  // namespace reelsmith
