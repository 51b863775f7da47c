#pragma once

#include <QObject>

class QSocketNotifier;

namespace reelsmith {

// Turns the signals that ask a program to end (SIGINT from Ctrl+C in the terminal, SIGTERM, SIGHUP
// when the terminal goes) into a Qt signal on the main thread, so that the program quits through
// its event loop: a running export is cancelled and leaves no file, a take gives the Simulator its
// status bar back and the local socket is removed. A second such signal ends the program at once.
// One per process.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void received(int signal);

private:
    void take();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace reelsmith
