#pragma once

// The real reelsmith in the test's virtual X server, with a throw-away home and XDG folders, no
// update feed address, and helpers that drive it with xdotool and read it with xprop.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <optional>

namespace testsupport {

struct CommandResult {
    int exitCode = -1;
    QString output;
};

// Runs a program to its end (at most `timeoutMs`) and returns its exit code and standard output.
inline CommandResult runCommand(const QString& program, const QStringList& arguments, int timeoutMs = 30000,
                                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) return {};
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

class RunningApp {
public:
    // `prepare`, when given, runs on the fresh home and the program's environment before the
    // program starts; with it, the program's standard error is kept for standardError() instead of
    // passed on.
    using Prepare = std::function<void(const QString& home, QProcessEnvironment& environment)>;
    explicit RunningApp(const QStringList& arguments = {}, const Prepare& prepare = {}) {
        environment_ = QProcessEnvironment::systemEnvironment();
        const QString root = home_.path();
        for (const char* folder : {"config", "data", "cache", "runtime", "Videos"}) QDir(root).mkpath(folder);
        QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment_.insert("HOME", root);
        environment_.insert("XDG_CONFIG_HOME", root + "/config");
        environment_.insert("XDG_DATA_HOME", root + "/data");
        environment_.insert("XDG_CACHE_HOME", root + "/cache");
        environment_.insert("XDG_RUNTIME_DIR", root + "/runtime");
        environment_.insert("XDG_VIDEOS_DIR", root + "/Videos");
        environment_.insert("REELSMITH_UPDATE_FEED_URL", "");
        // libxkbcommon-x11 hands strndup a keymap name that is not NUL-terminated within its
        // buffer but is read only up to its length; strict string checks report that as an
        // overflow, in X11's keyboard set-up, before any code of ours runs.
        if (environment_.contains("ASAN_OPTIONS"))
            environment_.insert("ASAN_OPTIONS", environment_.value("ASAN_OPTIONS") + ":strict_string_checks=0");
        if (prepare) {
            prepare(root, environment_);
            process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            process_.setReadChannel(QProcess::StandardError);
        } else {
            process_.setProcessChannelMode(QProcess::ForwardedChannels);
        }
        start(arguments);
    }

    ~RunningApp() { stop(); }
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    // Starts another reelsmith with the same home and waits for it to end.
    CommandResult startSecond(const QStringList& arguments, int timeoutMs = 20000) const {
        return runCommand(REELSMITH_BINARY, arguments, timeoutMs, environment_);
    }

    // The X window id of the window titled `title`, waiting up to `seconds` for it to be mapped.
    std::optional<QString> waitForWindow(const QString& title = "Reelsmith", int seconds = 20) const {
        const auto found = runCommand("timeout", {QString::number(seconds), "xdotool", "search", "--sync",
                                                  "--onlyvisible", "--name", "^" + title + "$"},
                                      (seconds + 5) * 1000, environment_);
        if (found.exitCode != 0) return std::nullopt;
        return found.output.split('\n', Qt::SkipEmptyParts).value(0);
    }

    // Whether no visible window titled `title` is left within `seconds`.
    bool waitUntilGone(const QString& title, int seconds) const {
        for (int i = 0; i < seconds * 10; ++i) {
            if (xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).output.trimmed().isEmpty()) return true;
            QThread::msleep(100);
        }
        return false;
    }

    CommandResult xdotool(const QStringList& arguments) const { return runCommand("xdotool", arguments, 20000, environment_); }
    // Gives `window` the keyboard and types `keys` one after another (xdotool's names, e.g.
    // "ctrl+o", "Right", "Return").
    void type(const QString& window, const QStringList& keys) const {
        xdotool({"windowfocus", "--sync", window});
        xdotool(QStringList{"key", "--clearmodifiers", "--delay", "30"} + keys);
    }
    CommandResult xprop(const QStringList& arguments) const { return runCommand("xprop", arguments, 20000, environment_); }

    bool waitForExit(int timeoutMs) { return process_.waitForFinished(timeoutMs); }
    // What the program wrote on standard error so far (only when started with `prepare`).
    QString standardError() {
        while (process_.waitForReadyRead(200)) errors_ += QString::fromUtf8(process_.readAllStandardError());
        errors_ += QString::fromUtf8(process_.readAllStandardError());
        return errors_;
    }
    int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    qint64 pid() const { return process_.processId(); }
    QString home() const { return home_.path(); }
    const QProcessEnvironment& environment() const { return environment_; }

    // Ends the program by its pid: SIGTERM, then SIGKILL if it does not go.
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

private:
    void start(const QStringList& arguments) {
        process_.setProcessEnvironment(environment_);
        process_.start(REELSMITH_BINARY, arguments);
        process_.waitForStarted(10000);
    }

    QTemporaryDir home_;
    QProcessEnvironment environment_;
    QProcess process_;
    QString errors_;
};

}  // namespace testsupport
