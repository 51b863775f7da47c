// The real window: its size and limits as the X server sees them, the open dialog from the
// keyboard, a second start that hands over and ends, and quitting from the keyboard.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QThread>

#include "xvfb/RunningApp.h"

namespace {

using testsupport::RunningApp;

const QString kOpenDialog = "Choose a Simulator or iPhone screen recording, or a saved project";

// Gives the window the keyboard and types `keys` (xdotool's names, e.g. "ctrl+o").
void type(const RunningApp& app, const QString& window, const QString& keys) {
    app.xdotool({"windowfocus", "--sync", window});
    app.xdotool({"key", "--clearmodifiers", keys});
}

// The windows titled exactly `title` that are on screen.
int visibleWindows(const RunningApp& app, const QString& title) {
    const auto found = app.xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
    return int(found.output.split('\n', Qt::SkipEmptyParts).size());
}

// Waits up to `seconds` for no window titled `title` to be on screen.
bool waitUntilGone(const RunningApp& app, const QString& title, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (visibleWindows(app, title) == 0) return true;
        QThread::msleep(100);
    }
    return false;
}

TEST(ShellWindow, OpensAtItsSizeAndKeepsItsMinimum) {
    RunningApp app;
    const auto window = app.waitForWindow("Reelsmith", 20);
    ASSERT_TRUE(window) << "no window named Reelsmith within 20 s";
    const QString hints = app.xprop({"-id", *window, "WM_NORMAL_HINTS"}).output;
    EXPECT_TRUE(hints.contains("minimum size: 940 by 640")) << hints.toStdString();
    const QString geometry = app.xdotool({"getwindowgeometry", *window}).output;
    EXPECT_TRUE(geometry.contains("Geometry: 1000x660")) << geometry.toStdString();
}

TEST(ShellWindow, ControlOOpensTheOpenDialogAndEscapeShutsIt) {
    RunningApp app;
    const auto window = app.waitForWindow("Reelsmith", 20);
    ASSERT_TRUE(window);
    type(app, *window, "ctrl+o");
    const auto dialog = app.waitForWindow(kOpenDialog, 20);
    ASSERT_TRUE(dialog) << "no open dialog";
    type(app, *dialog, "Escape");
    EXPECT_TRUE(waitUntilGone(app, kOpenDialog, 10));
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

TEST(ShellWindow, ControlQQuitsAndTakesItsSocketAlong) {
    RunningApp app;
    const auto window = app.waitForWindow("Reelsmith", 20);
    ASSERT_TRUE(window);
    const QString socket = app.home() + "/runtime/reelsmith.sock";
    EXPECT_TRUE(QFileInfo::exists(socket));
    type(app, *window, "ctrl+q");
    ASSERT_TRUE(app.waitForExit(20000)) << "still running";
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
}

}  // namespace
