// The welcome card and the settings window in the real window: a fresh home shows the card, and
// Return dismisses it for good; Ctrl+, opens one settings window fixed at its size, where Ctrl+Q
// still quits.
#include <gtest/gtest.h>

#include <QFile>
#include <QPoint>
#include <QRegularExpression>
#include <QThread>

#include <functional>

#include "xvfb/RunningApp.h"

namespace {

using testsupport::RunningApp;

// Waits up to `seconds` for `ready`.
bool waitFor(const std::function<bool()>& ready, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (ready()) return true;
        QThread::msleep(100);
    }
    return ready();
}

// The preferences file of the running program's home.
QString preferences(const RunningApp& app) {
    QFile file(app.home() + "/config/Reelsmith/Reelsmith.conf");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(WelcomeCard, ReturnOnAFreshHomeRemembersThatItWasSeen) {
    RunningApp app;
    const auto window = app.waitForWindow("Reelsmith", 20);
    ASSERT_TRUE(window) << "no window named Reelsmith within 20 s";
    EXPECT_FALSE(preferences(app).contains("introSeen"));
    app.type(*window, {"Return"});
    EXPECT_TRUE(waitFor([&] { return preferences(app).contains(QRegularExpression("(?m)^introSeen=true$")); }, 10))
        << preferences(app).toStdString();
}

TEST(SettingsWindow, ControlCommaOpensItAtItsFixedSizeAndControlQQuitsFromIt) {
    RunningApp app;
    const auto window = app.waitForWindow("Reelsmith", 20);
    ASSERT_TRUE(window);
    app.type(*window, {"ctrl+comma"});
    const auto settings = app.waitForWindow("Settings", 20);
    ASSERT_TRUE(settings) << "no settings window";
    // As wide as its 460 points, and neither larger nor smaller than its content.
    const QString hints = app.xprop({"-id", *settings, "WM_NORMAL_HINTS"}).output;
    const auto least = QRegularExpression("minimum size: (\\d+) by (\\d+)").match(hints);
    const auto most = QRegularExpression("maximum size: (\\d+) by (\\d+)").match(hints);
    ASSERT_TRUE(least.hasMatch() && most.hasMatch()) << hints.toStdString();
    EXPECT_EQ(least.captured(1), "460");
    EXPECT_EQ(most.captured(1), least.captured(1)) << hints.toStdString();
    EXPECT_EQ(most.captured(2), least.captured(2)) << hints.toStdString();
    // It opens over the main window's middle.
    const auto middle = [&](const QString& id) {
        const QString geometry = app.xdotool({"getwindowgeometry", id}).output;
        const auto at = QRegularExpression("Position: (-?\\d+),(-?\\d+)").match(geometry);
        const auto size = QRegularExpression("Geometry: (\\d+)x(\\d+)").match(geometry);
        return QPoint(at.captured(1).toInt() + size.captured(1).toInt() / 2,
                      at.captured(2).toInt() + size.captured(2).toInt() / 2);
    };
    EXPECT_LE((middle(*settings) - middle(*window)).manhattanLength(), 40)
        << app.xdotool({"getwindowgeometry", *settings}).output.toStdString()
        << app.xdotool({"getwindowgeometry", *window}).output.toStdString();
    // Nothing is written until a control changes.
    EXPECT_FALSE(preferences(app).contains("defaultFit"));
    EXPECT_FALSE(preferences(app).contains("cleanStatusBar"));

    // Ctrl+Q quits from the settings window as well.
    app.type(*settings, {"ctrl+q"});
    ASSERT_TRUE(app.waitForExit(20000)) << "still running";
    EXPECT_EQ(app.exitCode(), 0);
}

}  // namespace
