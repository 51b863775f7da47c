/*
 * Checks the settings window against a fake store: what it shows for an empty and a filled one,
 * what its controls write, and when a new fit reaches the model. Window and model share
 * fakes.settings, so a click can be followed from the control to the stored value and, after the
 * next load, to model().fit(). Defaults are shown without being stored, so an empty store stays
 * empty until the user changes something. The folder named in the save row comes from
 * fakes.places->movies, which has to be set before makeWindow().
 */
#include <gtest/gtest.h>

#include "Reelsmith/model/Prefs.h"
#include "Reelsmith/shell/SettingsWindow.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Panel.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "views/screens/ScreenFixture.h"

namespace reelsmith::testing {
namespace {

using test::colorNear;
using test::pixelAt;

class SettingsScreen : public ScreenTest {
protected:
    // The last part of this path, "Videos", is the name the save row is expected to show.
    SettingsScreen() { fakes.places->movies = "/home/someone/Videos"; }

    std::unique_ptr<SettingsWindow> makeWindow() {
        return std::make_unique<SettingsWindow>(fakes.settings, fakes.places->movies);
    }
    static void clickTab(SegmentedTabs& tabs, int index) {
        // Sends a real click to the middle of the tab, so the choice takes the same way as a
        // user's and not that of a setter.
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.itemRect(index).center().toPoint());
    }
    // A key that was never written comes back as an invalid QVariant, which keeps "not stored"
    // apart from a stored false.
    QVariant stored(const char* key) const { return fakes.settings->values.value(QString::fromLatin1(key)); }
};

TEST_F(SettingsScreen, FreshSettingsShowTheDefaultsAndWriteNothing) {
    auto window = makeWindow();
    const QImage image = test::renderWidget(*window, QSizeF(window->size()));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Settings"));
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->width(), 460);
    // Equal smallest and largest sizes mean that the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());

    EXPECT_EQ(window->fitTabs()->selection(), QVariant(QStringLiteral("fill")));
    EXPECT_EQ(window->fitTabs()->items().size(), 2);
    EXPECT_EQ(window->fitTabs()->items()[1].title, QStringLiteral("Fit"));
    EXPECT_TRUE(window->fitTabs()->isCompact());
    EXPECT_TRUE(window->cleanStatusBarSwitch()->isOn());
    EXPECT_TRUE(window->saveNextToRecordingSwitch()->isOn());
    EXPECT_EQ(window->saveRow()->detail(), QStringLiteral("Otherwise in Videos › App Previews"));
    // Building and drawing the window must not store the defaults, or they would look like the
    // user's own choices from then on.
    EXPECT_TRUE(fakes.settings->values.isEmpty());

    QStringList rows;
    // The rows are collected in the order of the window's children, so the list checks their order
    // as well as their texts.
    for (const PlanRow* row : window->findChildren<PlanRow*>()) {
        rows << row->title() + " | " + row->detail();
        EXPECT_EQ(row->height(), 52);
    }
    EXPECT_EQ(rows, (QStringList{"When the shape differs | Fill trims the edges; fit adds black bars",
                                 "Clean status bar while recording | 9:41, full signal and battery; restored after",
                                 "Save next to the recording | Otherwise in Videos › App Previews"}));
    QStringList texts;
    for (const TextLabel* line : window->findChildren<TextLabel*>()) texts << line->text();
    EXPECT_EQ(texts, (QStringList{"Settings",
                                  "Exports always use Apple's preview spec: 30 fps H.264 High 4.0, stereo AAC 256 kbps."}));

    // The window's backdrop: grey 0.13 at the top, 22 points of padding around the card of rows.
    EXPECT_TRUE(colorNear(pixelAt(image, {4, 0.2}), test::rgba(0.13, 0.13, 0.13), 2));
    // The card leaves 22 points on each side: 460 - 44 = 416.
    const QRect card = window->findChild<Panel*>()->geometry();
    EXPECT_EQ(card.left(), 22);
    EXPECT_EQ(card.width(), 460 - 44);
    // The note wraps onto a second line, and the window grows to hold it.
    const TextLabel* note = window->findChildren<TextLabel*>().back();
    EXPECT_EQ(note->lines(note->width()).size(), 2);
    // Joining the lines with spaces gives the text back, so it wraps between words and nothing is
    // cut off.
    EXPECT_EQ(note->lines(note->width()).join(' '), note->text());
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1 beside the 22 points of padding.
    EXPECT_EQ(window->height(), 22 + note->geometry().bottom() + 1);
    EXPECT_GE(note->height(), 2 * note->font().lineHeight());
}

TEST_F(SettingsScreen, EachSwitchWritesItsKeyWhenTheUserTurnsIt) {
    auto window = makeWindow();
    test::renderWidget(*window, QSizeF(window->size()));

    QTest::mouseClick(window->saveNextToRecordingSwitch(), Qt::LeftButton);
    EXPECT_EQ(window->saveRow()->detail(), QStringLiteral("Saving to Videos › App Previews"));
    EXPECT_EQ(stored(Prefs::saveNextToRecordingKey), QVariant(false));
    EXPECT_FALSE(Prefs::saveNextToRecording(*fakes.settings));
    // One entry in the store shows that turning this switch did not write the other settings along
    // with it.
    EXPECT_EQ(fakes.settings->values.size(), 1);

    QTest::mouseClick(window->saveNextToRecordingSwitch(), Qt::LeftButton);
    EXPECT_EQ(window->saveRow()->detail(), QStringLiteral("Otherwise in Videos › App Previews"));
    EXPECT_TRUE(Prefs::saveNextToRecording(*fakes.settings));

    QTest::mouseClick(window->cleanStatusBarSwitch(), Qt::LeftButton);
    EXPECT_EQ(stored(Prefs::cleanStatusBarKey), QVariant(false));
    EXPECT_FALSE(Prefs::cleanStatusBar(*fakes.settings));
}

TEST_F(SettingsScreen, ShowsWhatIsStoredAsQSettingsReadsItBack) {
    // QSettings gives Booleans back from its file as text.
    fakes.settings->values.insert(QString::fromLatin1(Prefs::defaultFitKey), QStringLiteral("fit"));
    fakes.settings->values.insert(QString::fromLatin1(Prefs::cleanStatusBarKey), QStringLiteral("false"));
    fakes.settings->values.insert(QString::fromLatin1(Prefs::saveNextToRecordingKey), QStringLiteral("false"));
    // The slash at the end is deliberate: the part after it is empty, and the row still has to say
    // "Movies".
    fakes.places->movies = "/home/someone/Movies/";
    auto window = makeWindow();
    EXPECT_EQ(window->fitTabs()->selection(), QVariant(QStringLiteral("fit")));
    EXPECT_FALSE(window->cleanStatusBarSwitch()->isOn());
    EXPECT_FALSE(window->saveNextToRecordingSwitch()->isOn());
    EXPECT_EQ(window->saveRow()->detail(), QStringLiteral("Saving to Movies › App Previews"));

    // What changed while the window was closed shows when it opens again.
    fakes.settings->values.clear();
    // Showing the window reads the store again. The emptied store then gives the defaults, not the
    // values read when the window was built.
    window->show();
    EXPECT_EQ(window->fitTabs()->selection(), QVariant(QStringLiteral("fill")));
    EXPECT_TRUE(window->cleanStatusBarSwitch()->isOn());
    EXPECT_EQ(window->saveRow()->detail(), QStringLiteral("Otherwise in Movies › App Previews"));
}

TEST_F(SettingsScreen, FitCountsFromTheNextRecordingOn) {
    loadNow("/recordings/first.mov");
    ASSERT_EQ(model().fit(), reelcore::FitMode::fill);

    auto window = makeWindow();
    test::renderWidget(*window, QSizeF(window->size()));
    // The selected tab again is no change.
    clickTab(*window->fitTabs(), 0);
    EXPECT_TRUE(fakes.settings->values.isEmpty());
    clickTab(*window->fitTabs(), 1);
    EXPECT_EQ(stored(Prefs::defaultFitKey), QVariant(QStringLiteral("fit")));
    EXPECT_EQ(window->fitTabs()->selection(), QVariant(QStringLiteral("fit")));
    // The choice is stored at once, but the recording already open keeps the fit it was loaded
    // with.
    EXPECT_EQ(model().fit(), reelcore::FitMode::fill);

    loadNow("/recordings/second.mov");
    // Loading is the moment at which the stored fit is taken over.
    EXPECT_EQ(model().fit(), reelcore::FitMode::fit);

    clickTab(*window->fitTabs(), 0);
    EXPECT_EQ(stored(Prefs::defaultFitKey), QVariant(QStringLiteral("fill")));
    // The same holds the other way round: going back to fill leaves the second recording at fit.
    EXPECT_EQ(model().fit(), reelcore::FitMode::fit);
}

}  // namespace
}  // namespace reelsmith::testing
