// The recording screen, the welcome card, the menus and the settings window in the real window.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>

#include "Reelsmith/shell/IntroView.h"
#include "Reelsmith/shell/LaunchFiles.h"
#include "Reelsmith/shell/MainWindow.h"
#include "Reelsmith/shell/MenuCommands.h"
#include "Reelsmith/shell/RecordingView.h"
#include "Reelsmith/app/Screens.h"
#include "Reelsmith/shell/SettingsWindow.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PlanRow.h"
#include "views/screens/ScreenFixture.h"

namespace reelsmith::testing {
namespace {

using Phase = AppModel::Phase;

class WindowWiring : public ScreenTest {
protected:
    WindowWiring() { fakes.places->movies = "/home/someone/Videos"; }

    MainWindow& window() {
        if (!window_) window_ = std::make_unique<MainWindow>(model(), launch, applicationScreens());
        return *window_;
    }

    LaunchFiles launch;

private:
    std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowWiring, TheWelcomeCardCoversTheWindowAndTheRecordingScreenFillsTheMainArea) {
    ASSERT_TRUE(model().showIntro());
    RootView* root = window().rootView();
    test::renderWidget(window(), QSizeF(1000, 660));
    auto* intro = qobject_cast<IntroView*>(root->intro());
    ASSERT_NE(intro, nullptr);
    EXPECT_TRUE(intro->isVisible());
    EXPECT_EQ(intro->geometry(), root->rect());
    EXPECT_EQ(intro->cardRect().left(), (root->width() - 760) / 2);

    model().finishIntro();
    model().setForSnapshot(Phase::recording, fakes.clock->time.addSecs(-17));
    auto* recording = qobject_cast<RecordingView*>(root->mainArea());
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(recording->geometry(), root->mainAreaRect());
    test::renderWidget(window(), QSizeF(1000, 660));
    EXPECT_EQ(recording->shownClock(), QStringLiteral("0:17"));
    EXPECT_TRUE(recording->isTicking());

    model().setForSnapshot(Phase::empty, std::nullopt);
    EXPECT_EQ(qobject_cast<RecordingView*>(root->mainArea()), nullptr);
}

TEST_F(WindowWiring, SettingsOpensOneWindowOnTheModelsSettings) {
    model().finishIntro();
    activate(window());
    EXPECT_EQ(window().settingsWindow(), nullptr);
    press(window(), Qt::Key_Comma, Qt::ControlModifier);
    SettingsWindow* settings = window().settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(settings->isWindow());
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(settings->saveRow()->detail(), QStringLiteral("Otherwise in Videos › App Previews"));

    QTest::mouseClick(settings->cleanStatusBarSwitch(), Qt::LeftButton);
    EXPECT_EQ(fakes.settings->values.value(QStringLiteral("cleanStatusBar")), QVariant(false));

    // Asked again, the same window comes to the front.
    settings->hide();
    window().menus()->action(MenuCommands::Command::settings)->trigger();
    EXPECT_EQ(window().settingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible());
}

TEST_F(WindowWiring, MenuShortcutsReachTheModelWhileTheWelcomeCardShows) {
    activate(window());
    ASSERT_TRUE(window().rootView()->intro()->isVisible());
    load();
    press(window(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(model().overlays().captions.size(), 1u);
    EXPECT_TRUE(model().showIntro());
}

}  // namespace
}  // namespace reelsmith::testing
