// The real window: its size and limits as the X server sees them, the open dialog from the
// keyboard, a second start that hands over and ends, and quitting from the keyboard or by a signal.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

#include "xvfb/RunningApp.h"

namespace {

using testsupport::RunningApp;

const QString kOpenDialog = "Choose a Simulator or iPhone screen recording, or a saved project";

// The windows titled exactly `title` that are on screen.
int visibleWindows(const RunningApp& app, const QString& title) {
    const auto found = app.xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
    return int(found.output.split('\n', Qt::SkipEmptyParts).size());
}

// Waits up to `seconds` for no window titled `title` to be on screen.
TEST(ShellWindow, OpensAtItsSizeAndKeepsItsMinimum) {
    RunningApp app;
    const auto window = app.waitForWindow("Reelsmith", 20);
    ASSERT_TRUE(window) << "no window named Reelsmith within 20 s";
    // The screens open at 1000 × 660 and keep 940 × 640; the window's menu bar adds its height to
    // both.
    const QString hints = app.xprop({"-id", *window, "WM_NORMAL_HINTS"}).output;
    const QRegularExpressionMatch minimum = QRegularExpression("minimum size: (\\d+) by (\\d+)").match(hints);
    ASSERT_TRUE(minimum.hasMatch()) << hints.toStdString();
    const QString geometry = app.xdotool({"getwindowgeometry", *window}).output;
    const QRegularExpressionMatch size = QRegularExpression("Geometry: (\\d+)x(\\d+)").match(geometry);
    ASSERT_TRUE(size.hasMatch()) << geometry.toStdString();
    EXPECT_EQ(minimum.captured(1).toInt(), 940);
    EXPECT_EQ(size.captured(1).toInt(), 1000);
    const int menu = size.captured(2).toInt() - 660;
    EXPECT_GT(menu, 10) << "a menu bar above the screens";
    EXPECT_LT(menu, 60);
    EXPECT_EQ(minimum.captured(2).toInt(), 640 + menu);
}

TEST(ShellWindow, ControlOOpensTheOpenDialogAndEscapeShutsIt) {
    RunningApp app;
    const auto window = app.waitForWindow("Reelsmith", 20);
    ASSERT_TRUE(window);
    // Behind the welcome card of a fresh home the window's keys rest: Ctrl+O opens nothing.
    app.type(*window, {"ctrl+o"});
    EXPECT_FALSE(app.waitForWindow(kOpenDialog, 2));
    app.type(*window, {"Return"});
    QThread::msleep(500);
    app.type(*window, {"ctrl+o"});
    const auto dialog = app.waitForWindow(kOpenDialog, 20);
    ASSERT_TRUE(dialog) << "no open dialog";
    app.type(*dialog, {"Escape"});
    EXPECT_TRUE(app.waitUntilGone(kOpenDialog, 10));
    EXPECT_EQ(visibleWindows(app, "Reelsmith"), 1);
}

TEST(ShellWindow, ASecondStartHandsOverAndEnds) {
    RunningApp app;
    ASSERT_TRUE(app.waitForWindow("Reelsmith", 20));
    const auto second = app.startSecond({QFileInfo(__FILE__).absoluteFilePath()});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(visibleWindows(app, "Reelsmith"), 1);
    EXPECT_EQ(app.startSecond({}).exitCode, 0) << "without files too";
    EXPECT_EQ(visibleWindows(app, "Reelsmith"), 1);
}

TEST(ShellWindow, AFileAtTheSocketsPathStaysAndTheWindowRunsWithoutTheHandOver) {
    RunningApp app({}, [](const QString& home, QProcessEnvironment&) {
        QFile file(home + "/runtime/reelsmith.sock");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not ours");
    });
    ASSERT_TRUE(app.waitForWindow("Reelsmith", 20));
    const QString socket = app.home() + "/runtime/reelsmith.sock";
    QFile file(socket);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not ours");
    EXPECT_EQ(app.standardError().trimmed().toStdString(),
              ("Reelsmith leaves " + socket + " alone, as it is not a socket, and runs without taking files from "
               "later starts.")
                  .toStdString());
    app.stop();
    EXPECT_TRUE(QFileInfo(socket).isFile()) << "still there after the end";
}

TEST(ShellWindow, ControlQQuitsAndTakesItsSocketAlong) {
    RunningApp app;
    const auto window = app.waitForWindow("Reelsmith", 20);
    ASSERT_TRUE(window);
    const QString socket = app.home() + "/runtime/reelsmith.sock";
    EXPECT_TRUE(QFileInfo::exists(socket));
    app.type(*window, {"ctrl+q"});
    ASSERT_TRUE(app.waitForExit(20000)) << "still running";
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
}

namespace {

// A window whose welcome card's probe asks an xcrun that never answers and ignores SIGTERM; the
// ids of the two listings it starts, once both run.
struct HangingTools {
    QString pids;
    std::unique_ptr<RunningApp> app;
    QList<qint64> started;

    HangingTools() {
        app = std::make_unique<RunningApp>(QStringList{}, [&](const QString& home, QProcessEnvironment& environment) {
            QDir(home).mkpath("bin");
            ASSERT_TRUE(QFile::link(QStringLiteral(TEST_SOURCE_DIR "/fixtures/fake-xcrun"), home + "/bin/xcrun"));
            environment.insert("PATH", home + "/bin:" + environment.value("PATH"));
            environment.insert("FAKE_XCRUN_HANG", "list");
            environment.insert("FAKE_XCRUN_IGNORE_TERM", "1");
            pids = home + "/xcrun.pids";
            environment.insert("FAKE_XCRUN_PIDS", pids);
            environment.insert("FAKE_XCRUN_LOG", home + "/xcrun.log");
        });
    }

    // Waits until the probe's two listings (runtimes, devices) have started.
    bool waitForTools() {
        for (int i = 0; i < 200 && started.size() < 2; ++i) {
            QThread::msleep(50);
            QFile file(pids);
            started.clear();
            if (file.open(QIODevice::ReadOnly))
                for (const QByteArray& line : file.readAll().split('\n'))
                    if (!line.isEmpty()) started << line.toLongLong();
        }
        return started.size() >= 2;
    }

    // The listings that still run a while after the window has gone.
    QList<qint64> leftOver() const {
        QList<qint64> running = started;
        for (int i = 0; i < 100 && !running.isEmpty(); ++i) {
            QThread::msleep(20);
            running.removeIf([](qint64 pid) { return ::kill(pid_t(pid), 0) != 0; });
        }
        return running;
    }
};

}  // namespace

TEST(ShellWindow, QuittingEndsSimulatorToolsThatHang) {
    // Ctrl+Q ends the hanging tools (SIGTERM, then SIGKILL) and the program with them, long before
    // the tools' own limit.
    HangingTools tools;
    const auto window = tools.app->waitForWindow("Reelsmith", 20);
    ASSERT_TRUE(window);
    ASSERT_TRUE(tools.waitForTools()) << "the probe never asked the tools";
    tools.app->type(*window, {"ctrl+q"});
    ASSERT_TRUE(tools.app->waitForExit(20000)) << "still running: the hanging tools hold it";
    EXPECT_EQ(tools.app->exitCode(), 0);
    for (const qint64 pid : tools.leftOver()) ADD_FAILURE() << "xcrun " << pid << " still runs";
}

TEST(ShellWindow, ASecondSignalEndsTheProgramAndEveryToolItStarted) {
    // Ctrl+C pressed twice in the terminal, or a kill after a polite one: the program does not wait
    // for its clean-up, and the tools it started (each in a process group of its own, out of the
    // terminal's reach) end with it.
    HangingTools tools;
    ASSERT_TRUE(tools.app->waitForWindow("Reelsmith", 20));
    ASSERT_TRUE(tools.waitForTools()) << "the probe never asked the tools";
    // Two senders, as a user's second kill is; the second before the first has been answered.
    ::kill(pid_t(tools.app->pid()), SIGTERM);
    QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-TERM"), QString::number(tools.app->pid())});
    ASSERT_TRUE(tools.app->waitForExit(20000)) << "still running after two signals";
    for (const qint64 pid : tools.leftOver()) ADD_FAILURE() << "xcrun " << pid << " still runs";
}

TEST(ShellWindow, InterruptAndTerminateQuitThroughTheEventLoop) {
    // Ctrl+C in the terminal that started it, or a polite kill: the program ends as by Ctrl+Q,
    // and its socket goes with it. `timeout` sends its signal twice, to the program and then to its
    // process group: the same request, not a hurried one.
    for (const int signal : {SIGINT, SIGTERM}) {
        RunningApp app;
        ASSERT_TRUE(app.waitForWindow("Reelsmith", 20));
        const QString socket = app.home() + "/runtime/reelsmith.sock";
        ASSERT_TRUE(QFileInfo::exists(socket));
        ::kill(static_cast<pid_t>(app.pid()), signal);
        ::kill(static_cast<pid_t>(app.pid()), signal);
        ASSERT_TRUE(app.waitForExit(20000)) << "still running after signal " << signal;
        EXPECT_EQ(app.exitCode(), 0) << signal;
        EXPECT_FALSE(QFileInfo::exists(socket)) << signal;
    }
}

}  // namespace
