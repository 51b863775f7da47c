#include "Reelsmith/shell/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace reelsmith {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The handler's end and the event loop's end of one socket pair.
int ends[2] = {-1, -1};

void handle(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(ends[0], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> received) : received_(std::move(received)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(ends[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        unsigned char byte = 0;
        while (::read(ends[1], &byte, 1) == 1) received_(byte);
    });
    struct sigaction action {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    // The default comes back after the first, so that a second signal ends a program that no
    // longer answers.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    if (!notifier_) return;
    for (int signal : kSignals) std::signal(signal, SIG_DFL);
    notifier_.reset();
    ::close(ends[0]);
    ::close(ends[1]);
    ends[0] = ends[1] = -1;
}

}  // namespace reelsmith
