// The recording screen, the welcome card, the menus and the settings window in the real window.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>

#include <algorithm>

#include "Reelsmith/editor/CaptionRow.h"
#include "Reelsmith/editor/PreviewStage.h"
#include "Reelsmith/shell/AboutBox.h"
#include "Reelsmith/shell/IntroView.h"
#include "Reelsmith/shell/LaunchFiles.h"
#include "Reelsmith/shell/MainWindow.h"
#include "Reelsmith/shell/MenuCommands.h"
#include "Reelsmith/shell/RecordingView.h"
#include "Reelsmith/app/Screens.h"
#include "Reelsmith/shell/SettingsWindow.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "views/editor/PageFixture.h"
#include "views/screens/ScreenFixture.h"

namespace reelsmith::testing {
namespace {

using Phase = AppModel::Phase;

// Runs the application's MainWindow, with its own set of screens, on the fixture's model and
// fakes. A test can follow a key press or a menu action through the whole window to the model, and
// look up the widgets that result.
class WindowWiring : public ScreenTest {
protected:
    WindowWiring() { fakes.places->movies = "/home/someone/Videos"; }

    MainWindow& window() {
        // Made on the first call, so a test can still change the model or the fakes before the
        // window reads them.
        if (!window_) window_ = std::make_unique<MainWindow>(model(), launch, applicationScreens());
        return *window_;
    }

    // Declared before window_, and members are destroyed in reverse order, so it outlives the
    // window that was given it.
    LaunchFiles launch;

private:
    std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowWiring, TheWelcomeCardCoversTheWindowAndTheRecordingScreenFillsTheMainArea) {
    ASSERT_TRUE(model().showIntro());
    RootView* root = window().rootView();
    test::renderWidget(window(), QSizeF(1000, 660));
    // The cast gives null for a widget of another class, so this checks which screen was put in as
    // well as that there is one.
    auto* intro = qobject_cast<IntroView*>(root->intro());
    ASSERT_NE(intro, nullptr);
    EXPECT_TRUE(intro->isVisible());
    EXPECT_EQ(intro->geometry(), root->rect());
    // The card is 760 points wide and centred: in a root 1000 points wide it starts at 120.
    EXPECT_EQ(intro->cardRect().left(), (root->width() - 760) / 2);

    model().finishIntro();
    // The start lies 17 s before the fake clock's present time, which is why 0:17 is expected
    // below.
    model().setForSnapshot(Phase::recording, fakes.clock->time.addSecs(-17));
    // The main area's widget changes with the phase, so it is asked for after the phase is set,
    // and again after the next change.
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
    // Moved away from the corner, so that a window centred over this one can be told from one
    // placed by the screen.
    window().move(140, 90);
    // The settings window does not exist until it is first asked for.
    EXPECT_EQ(window().settingsWindow(), nullptr);
    press(window(), Qt::Key_Comma, Qt::ControlModifier);
    SettingsWindow* settings = window().settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(settings->isWindow());
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(settings->saveRow()->detail(), QStringLiteral("Otherwise in Videos › App Previews"));
    // Centred over the main window (as far as the screen allows), not wherever the screen's corner is.
    const QRect room = window().screen()->availableGeometry();
    const QRect over = window().frameGeometry();
    const QSize size = settings->frameGeometry().size();
    // (Its frame is known only once it shows: its edges may lie a few points from the middle.)
    EXPECT_NEAR(settings->frameGeometry().left(),
                std::clamp(over.center().x() - size.width() / 2, room.left(), room.right() + 1 - size.width()), 6);
    // QRect::bottom() is one less than the real edge, hence the + 1. The right edge works the same
    // way: on a screen from 0 to 1919, a window 460 wide can start at 1919 + 1 - 460 = 1460 at
    // most.
    EXPECT_NEAR(settings->frameGeometry().top(),
                std::clamp(over.center().y() - size.height() / 2, room.top(), room.bottom() + 1 - size.height()), 6);
    EXPECT_GT(settings->frameGeometry().left(), over.left());

    QTest::mouseClick(settings->cleanStatusBarSwitch(), Qt::LeftButton);
    // The value turns up in the fake store the model was given, so the window was opened on those
    // settings and not on a store of its own.
    EXPECT_EQ(fakes.settings->values.value(QStringLiteral("cleanStatusBar")), QVariant(false));

    // Asked again, the same window comes to the front.
    settings->hide();
    // Goes through the menu action this time, as the key was used above. Getting the same pointer
    // back shows that the hidden window is used again and not replaced.
    window().menus()->action(MenuCommands::Command::settings)->trigger();
    EXPECT_EQ(window().settingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible());
}

TEST_F(WindowWiring, TheAboutBoxIsDrawnInTheApplicationsLookOverTheWindow) {
    model().finishIntro();
    activate(window());
    window().menus()->action(MenuCommands::Command::about)->trigger();
    AboutBox* about = window().menus()->aboutBox();
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return about->isVisible(); }, 2000));
    // Finding the box by its own class is not enough: this also rules out that a standard message
    // box came up.
    EXPECT_TRUE(window().findChildren<QMessageBox*>().isEmpty()) << "not the toolkit's box";
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Reelsmith"));
    EXPECT_GE(about->width(), 300);
    EXPECT_GE(about->height(), 180);
    // The third text is put together from the model's version and build, so it follows them and is
    // not fixed here.
    for (const QString& text : {QStringLiteral("Reelsmith"), QStringLiteral("App Store previews from Simulator recordings"),
                                AboutBox::versionText(model().currentVersion(), model().services().build.build)})
        EXPECT_TRUE(test::findText(*about, text)) << text.toStdString();
    const QImage picture = test::renderWidget(*about, QSizeF(about->size()));
    EXPECT_LT(test::pixelAt(picture, {4, 4}).lightness(), 50) << "on the window's dark backdrop";
    EXPECT_NEAR(about->frameGeometry().center().x(), window().frameGeometry().center().x(), 2);
    // Return closes it; asked again, it opens anew, and Ctrl+W closes it as Escape does.
    QTest::keyClick(about, Qt::Key_Return);
    // aboutBox() turns null once the box has closed, so the old pointer must not be used after
    // this; it is fetched again below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window().menus()->aboutBox(); }, 2000));
    window().menus()->action(MenuCommands::Command::about)->trigger();
    about = window().menus()->aboutBox();
    ASSERT_NE(about, nullptr);
    // Ctrl+W is a shortcut and fires just in an active window, so the key has to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    press(*about, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window().menus()->aboutBox(); }, 2000));
}

TEST_F(WindowWiring, WhileTheWelcomeCardShowsOnlyReturnQuitAndSettingsAct) {
    activate(window());
    // The intro is left unfinished here, unlike in most tests of this fixture, because the card
    // itself is what holds the keys back.
    ASSERT_TRUE(window().rootView()->intro()->isVisible());
    // The card has the keyboard from the start; Tab reaches nothing behind it.
    EXPECT_EQ(QApplication::focusWidget(), window().rootView()->intro());
    press(window(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window().rootView()->intro());
    // A recording is loaded so that Ctrl+T would have something to work on. Without one the
    // command is off anyway, and finding no caption would prove nothing.
    load();
    // Device listings may have been made before this point, so the number is noted and compared
    // afterwards instead of being expected to be zero.
    const qsizetype listings = fakes.log->calls().filter("simulator.bootedDevices").size();
    // The menu's Ctrl+T and the footer's Ctrl+R rest behind the card.
    press(window(), Qt::Key_T, Qt::ControlModifier);
    press(window(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(model().overlays().captions.empty());
    EXPECT_EQ(fakes.log->calls().filter("simulator.bootedDevices").size(), listings) << "no recording attempt";
    // Settings opens over it.
    press(window(), Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(window().settingsWindow(), nullptr);
    EXPECT_TRUE(window().settingsWindow()->isVisible());
    window().settingsWindow()->hide();
    // The settings window had become the active one. Without this step and the wait, Return might
    // not reach the card.
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

    press(window(), Qt::Key_Return);
    EXPECT_FALSE(model().showIntro());
    // The same key that did nothing behind the card now adds a caption, so it was the card that
    // held it back.
    press(window(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(model().overlays().captions.size(), 1u);
}

TEST_F(WindowWiring, TabLeavesACaptionForTheNextControlAndEscapeGivesTheKeyboardBackToTheWindow) {
    model().finishIntro();
    activate(window());
    loadNow("/recordings/take.mov");
    ASSERT_EQ(model().phase().kind(), Phase::Kind::editing);
    EXPECT_EQ(QApplication::focusWidget(), &window()) << "no control has the keyboard before Tab";

    // Ctrl+T, "cd", Tab, "q": the caption reads "cd" and its position tabs have the keyboard.
    press(window(), Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(model().overlays().captions.size(), 1u);
    // The list makes its rows once it is laid out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().findChild<CaptionRow*>() != nullptr; }, 2000));
    auto* row = window().findChild<CaptionRow*>();
    // A new caption takes the keyboard at once, so the typing below goes into its field without a
    // click.
    ASSERT_EQ(QApplication::focusWidget(), row->field());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cd"));
    press(window(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), row->positionTabs());
    press(window(), Qt::Key_Q);
    // Still "cd" and not "cdq": the Q went to the position tabs, which do not pass it on to the
    // field.
    EXPECT_EQ(model().overlays().captions[0].text, "cd");
    press(window(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), row->field()) << "Shift+Tab goes back";

    // Escape, the pointer on the stage, Space: the preview plays, and the caption keeps its text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    press(window(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), &window());
    auto* stage = window().findChild<PreviewStage*>();
    ASSERT_NE(stage, nullptr);
    // The stage is told of the pointer by an event sent straight to it, at the middle of its
    // screen, so the test does not depend on where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, stage->screenRect().center(), stage->mapToGlobal(stage->screenRect().center()),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(stage, &move);
    // Counts the shortcut itself, so the check does not need a preview that really plays.
    QSignalSpy toggles(stage->spaceShortcut(), &QShortcut::activated);
    press(window(), Qt::Key_Space);
    EXPECT_EQ(toggles.count(), 1) << "Space reached the stage";
    // The text is "ab" and not "cdab", because typing after Shift+Tab replaced the old text. It
    // has no space at its end either, so the field did not get the Space key.
    EXPECT_EQ(model().overlays().captions[0].text, "ab");
}

TEST_F(WindowWiring, TooltipsArePlainSentences) {
    // A tip is plain text: a command in it is written as such, without the marks of a markup.
    model().finishIntro();
    activate(window());
    loadNow("/recordings/take.mov");
    // Counted so that the loop cannot pass by finding no tips at all, which the check after it
    // would catch.
    qsizetype tips = 0;
    for (const QWidget* widget : window().findChildren<QWidget*>()) {
        const QString tip = widget->toolTip();
        if (tip.isEmpty()) continue;
        ++tips;
        // Marks of code, bold text and links, as Markdown writes them; a plain tip would show them
        // as they are.
        for (const char* mark : {"`", "**", "__", "]("})
            EXPECT_FALSE(tip.contains(QLatin1String(mark))) << tip.toStdString();
    }
    EXPECT_GT(tips, 5) << "the editor's tips are there to be read";
    const auto* save = test::findButton(window(), QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->toolTip(), QStringLiteral("Save captions, trim and languages as a project file for reelcut render"));
}

TEST_F(WindowWiring, EscapeAndCtrlWCloseTheSettings) {
    model().finishIntro();
    activate(window());
    for (const QKeySequence keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // Adds the key to the message of a failure, as both passes run the same lines.
        SCOPED_TRACE(keys.toString().toStdString());
        // The pass before has closed the settings, so the main window is made active again;
        // otherwise Ctrl+comma might not reach it.
        QApplication::setActiveWindow(&window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        press(window(), Qt::Key_Comma, Qt::ControlModifier);
        SettingsWindow* settings = window().settingsWindow();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
        EXPECT_EQ(QApplication::focusWidget(), settings) << "no control has the keyboard before Tab";
        // press() takes key and modifiers apart, so the first combination of the sequence is
        // split: Ctrl+W becomes W with Ctrl, and Escape has no modifiers.
        press(*settings, keys[0].key(), keys[0].keyboardModifiers());
        EXPECT_FALSE(settings->isVisible());
    }
}

}  // namespace
}  // namespace reelsmith::testing
