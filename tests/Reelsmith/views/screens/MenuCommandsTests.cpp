/*
 * Builds the menu bar on a plain QMainWindow and checks its titles and keys, which commands are on
 * in which state, and what a command leaves behind in the model. The commands are made on the
 * first call to menus(), which action() and shortcut() also go through, so a test has to touch one
 * of the three before it reads the bar or counts on an action to follow the model. Commands are
 * run in two ways, by triggering the QAction and by a key press in the active window. Results are
 * read back from the model, from the fakes that record calls, and from a counter that stands in
 * for opening the settings.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>

#include "Reelsmith/shell/MenuCommands.h"
#include "views/screens/ScreenFixture.h"

namespace reelsmith::testing {
namespace {

using Command = MenuCommands::Command;
using Selection = AppModel::Selection;

class Menus : public ScreenTest {
protected:
    MenuCommands& menus() {
        // Later calls return the same object, so the bar is filled once per test. The callback
        // opens nothing and just counts, which is how a test sees that the settings were asked
        // for.
        if (!menus_) menus_ = new MenuCommands(*window.menuBar(), model(), [this] { ++settingsShown; }, &window);
        return *menus_;
    }
    QAction* action(Command command) { return menus().action(command); }
    // A key press in the active window, every menu closed.
    void shortcut(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        // The actions have to exist before the key arrives, or there would be no shortcut to fire.
        // The window is activated just when it is not active yet, so a test that has put the focus
        // in a field keeps it there.
        menus();
        if (!window.isActiveWindow()) activate(window);
        press(window, key, modifiers);
    }

    reelcore::Overlays withTaps(int count) {
        reelcore::Overlays overlays = model().overlays();
        // Works on a copy of the model's overlays, so captions already there are kept and nothing
        // changes until the test calls setOverlays(). Taps land at 1.0, 2.0, 3.0 and so on, each
        // with a random id by which a test can tell which one was removed.
        for (int i = 0; i < count; ++i) overlays.taps.push_back(reelcore::TapMarker{reelcore::Uuid::random(), 1.0 + i, 0.5, 0.5});
        return overlays;
    }

    QMainWindow window;
    int settingsShown = 0;

private:
    MenuCommands* menus_ = nullptr;
};

// Each menu's items as "title [keys]", separators as "-".
QStringList itemsOf(const QMenu* menu) {
    QStringList items;
    for (const QAction* a : menu->actions()) {
        // toString() gives the portable form of a key by default, so the expected texts read the
        // same whatever the platform's own key names are.
        if (a->isSeparator())
            items << QStringLiteral("-");
        else
            items << a->text() + (a->shortcut().isEmpty() ? QString() : " [" + a->shortcut().toString() + "]");
    }
    return items;
}

TEST_F(Menus, FourMenusWithTheirItemsAndKeys) {
    menus();
    QStringList titles;
    QList<QStringList> items;
    for (QAction* a : window.menuBar()->actions()) {
        titles << a->text();
        items << itemsOf(a->menu());
    }
    EXPECT_EQ(titles, (QStringList{"Reelsmith", "Captions", "Music", "Help"}));
    // Stops the test here on a wrong count, since the lines below index the list up to 3.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], (QStringList{"About Reelsmith", "Check for Updates…", "-", "Settings… [Ctrl+,]", "-",
                                     "Quit Reelsmith [Ctrl+Q]"}));
    EXPECT_EQ(items[1], (QStringList{"Add Caption at Playhead [Ctrl+T]", "Remove Selected Tap [Ctrl+Backspace]",
                                     "Clear All Taps", "-", "Choose Strings File… [Ctrl+L]", "Remove Translations"}));
    EXPECT_EQ(items[2], (QStringList{"Choose Song… [Ctrl+Shift+M]", "Remove Song"}));
    EXPECT_EQ(items[3], (QStringList{"Welcome to Reelsmith"}));
    // The build number goes in brackets after the version. With an empty one the brackets go too,
    // so "dev" gives "Version dev" and not "Version dev ()".
    EXPECT_EQ(AboutBox::versionText(QStringLiteral("1.2.3"), QStringLiteral("42")), QStringLiteral("Version 1.2.3 (42)"));
    EXPECT_EQ(AboutBox::versionText(QStringLiteral("dev"), QString()), QStringLiteral("Version dev"));
}

TEST_F(Menus, BeforeALoadTheDocumentsCommandsAreOff) {
    // These seven work on a recording or on something added to it. The message names the action,
    // since a failure inside the loop would not say which command it was.
    for (Command c : {Command::addCaption, Command::removeSelectedTap, Command::clearAllTaps, Command::chooseStrings,
                      Command::removeTranslations, Command::chooseSong, Command::removeSong})
        EXPECT_FALSE(action(c)->isEnabled()) << action(c)->text().toStdString();
    for (Command c : {Command::about, Command::checkForUpdates, Command::settings, Command::quit, Command::welcome})
        EXPECT_TRUE(action(c)->isEnabled()) << action(c)->text().toStdString();

    // Their keys do nothing.
    shortcut(Qt::Key_T);
    shortcut(Qt::Key_L);
    shortcut(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    // No caption answers for Ctrl+T, and no opened dialog answers for the two choosers.
    EXPECT_TRUE(model().overlays().captions.empty());
    EXPECT_TRUE(fakes.dialogs->opened.empty());

    // A loaded recording turns them on, as it happens.
    load();
    // The commands that remove or clear are left out on purpose: they need more than a recording,
    // namely a selected tap, taps, strings or a song.
    for (Command c : {Command::addCaption, Command::chooseStrings, Command::chooseSong})
        EXPECT_TRUE(action(c)->isEnabled()) << action(c)->text().toStdString();
    shortcut(Qt::Key_L);
    shortcut(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    // The fake keeps the dialogs in the order they were asked for, so entry 0 belongs to Ctrl+L
    // and entry 1 to Ctrl+Shift+M.
    ASSERT_EQ(fakes.dialogs->opened.size(), 2u);
    EXPECT_EQ(fakes.dialogs->opened[0].message,
              QStringLiteral("Choose a String Catalog (.xcstrings), a folder of .lproj folders, or a JSON table"));
    EXPECT_EQ(fakes.dialogs->opened[1].message, QStringLiteral("Choose a song to play under the preview"));
}

TEST_F(Menus, ControlBackspaceRemovesASelectedTapButNeverACaption) {
    load();
    shortcut(Qt::Key_T);
    ASSERT_EQ(model().overlays().captions.size(), 1u);
    // Adding a caption also selects it. There is a selection, then, but of the wrong kind, and
    // that is the case in which the tap command has to stay off.
    ASSERT_EQ(model().selection()->kind, Selection::Kind::caption);
    EXPECT_FALSE(action(Command::removeSelectedTap)->isEnabled());
    shortcut(Qt::Key_Backspace);
    EXPECT_EQ(model().overlays().captions.size(), 1u);

    // withTaps() starts from the current overlays, so the caption is still there next to the two
    // taps. The second tap is selected, because code that simply removed the first would otherwise
    // pass.
    model().setOverlays(withTaps(2));
    const reelcore::Uuid tap = model().overlays().taps[1].id;
    model().setSelection(Selection::tap(tap));
    EXPECT_TRUE(action(Command::removeSelectedTap)->isEnabled());
    shortcut(Qt::Key_Backspace);
    ASSERT_EQ(model().overlays().taps.size(), 1u);
    EXPECT_NE(model().overlays().taps[0].id, tap);
    EXPECT_EQ(model().overlays().captions.size(), 1u);
    // The selection named the tap that is gone. It has to be cleared with it, and that turns the
    // command off again.
    EXPECT_FALSE(model().selection().has_value());
    EXPECT_FALSE(action(Command::removeSelectedTap)->isEnabled());

    // In a text field the keys delete a word, not the tap.
    const reelcore::Uuid last = model().overlays().taps[0].id;
    model().setSelection(Selection::tap(last));
    auto* field = new QLineEdit(QStringLiteral("Find any recipe"), &window);
    // press() sends its key to the widget that has the focus, so the wait below matters: without
    // it the key could still go to the window and remove the tap.
    window.setCentralWidget(field);
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
    shortcut(Qt::Key_Backspace);
    // The word "recipe" goes and the space before it stays. The tap is still selected, so its
    // survival shows that the field took the key first.
    EXPECT_EQ(field->text(), QStringLiteral("Find any "));
    EXPECT_EQ(model().overlays().taps.size(), 1u);

    // Ctrl+E stays the window's export key in a field (where it would move the cursor to the end):
    // a caption just typed is exported at once.
    auto* exportButton = new QPushButton(QStringLiteral("Export"), &window);
    exportButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exportButton->show();
    QSignalSpy exported(exportButton, &QAbstractButton::clicked);
    // Starting at 0 makes a cursor move visible: if the field took Ctrl+E, the cursor would end at
    // 9, the length of "Find any ".
    field->setCursorPosition(0);
    shortcut(Qt::Key_E);
    // A button's shortcut runs an animated click, so clicked() comes a moment after the key and
    // has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return exported.count() == 1; }, 2000));
    EXPECT_EQ(field->cursorPosition(), 0);
}

TEST_F(Menus, ClearAllTapsIsOneAssignmentAndThenOff) {
    load();
    menus();
    model().setOverlays(withTaps(3));
    EXPECT_TRUE(action(Command::clearAllTaps)->isEnabled());
    // The spy starts after the three taps are set, so it counts the clearing alone. Removing the
    // taps one by one would give 3 signals.
    QSignalSpy changed(&model(), &AppModel::overlaysChanged);
    action(Command::clearAllTaps)->trigger();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model().overlays().taps.empty());
    EXPECT_FALSE(action(Command::clearAllTaps)->isEnabled());
}

TEST_F(Menus, RemoveSongClearsTheSongThenItsWaveform) {
    load();
    menus();
    model().setMusic(std::optional(reelcore::MusicTrack{"/songs/song.m4a", 0, 1, 0.5, 1.5}));
    model().setWaveform(reelcore::Waveform{{0.5f, 1.0f}, 60});
    EXPECT_TRUE(action(Command::removeSong)->isEnabled());
    QStringList order;
    // Both handlers append to one list, which records the order between the two signals; two
    // separate spies would give just their counts.
    QObject::connect(&model(), &AppModel::musicChanged, [&] { order << "music"; });
    QObject::connect(&model(), &AppModel::waveformChanged, [&] { order << "waveform"; });
    action(Command::removeSong)->trigger();
    EXPECT_EQ(order, (QStringList{"music", "waveform"}));
    EXPECT_FALSE(model().music().has_value());
    EXPECT_FALSE(model().waveform().has_value());
    EXPECT_FALSE(action(Command::removeSong)->isEnabled());
}

TEST_F(Menus, RemoveTranslationsFollowsTheStrings) {
    load();
    menus();
    reelcore::CaptionStrings strings;
    strings.sourceLanguage = "en";
    // Strings with a source language and no translations are enough to turn the command on: what
    // counts is that the model has strings, not what is in them.
    model().setStrings(strings);
    EXPECT_TRUE(action(Command::removeTranslations)->isEnabled());
    action(Command::removeTranslations)->trigger();
    EXPECT_FALSE(model().strings().has_value());
    EXPECT_FALSE(action(Command::removeTranslations)->isEnabled());
}

TEST_F(Menus, WelcomeProbesAgainAndShowsTheCard) {
    menus();
    // The card is already up here, so the first trigger shows that the probing does not depend on
    // the card having been closed.
    ASSERT_TRUE(model().showIntro());
    action(Command::welcome)->trigger();
    EXPECT_TRUE(model().showIntro());
    EXPECT_EQ(fakes.simulator->runtimeListings.size(), 1u);
    EXPECT_EQ(fakes.simulator->devices.size(), 1u);

    model().finishIntro();
    action(Command::welcome)->trigger();
    EXPECT_TRUE(model().showIntro());
    // The second trigger adds one more listing of the runtimes, so a result from the first is not
    // simply reused.
    EXPECT_EQ(fakes.simulator->runtimeListings.size(), 2u);
}

TEST_F(Menus, UpdatesAndSettings) {
    // This build names no feed: the manual check says so.
    action(Command::checkForUpdates)->trigger();
    EXPECT_EQ(model().updateStatus(), QStringLiteral("Updates aren't set up in this build"));

    // Ctrl is the default modifier of shortcut(), so this is Ctrl+comma, and it reaches the
    // callback given in menus().
    shortcut(Qt::Key_Comma);
    EXPECT_EQ(settingsShown, 1);
}

}  // namespace
}  // namespace reelsmith::testing
