/*
 * Checks the music panel against its model in both directions: model changes must show up in the
 * panel's rows, texts and geometry, and clicks on the panel must land in the model. The panel
 * switches between an empty form and a song form as the model's song comes and goes, so tests look
 * widgets up by title or text and count them only if they are on view. A test loads a recording,
 * sets waveform and song, then renders the panel, which gives it the size and layout that the
 * position checks rely on.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStackedWidget>

#include "Reelsmith/editor/MusicBar.h"
#include "Reelsmith/editor/MusicPanel.h"
#include "Reelsmith/theme/PillSwitch.h"
#include "Reelsmith/theme/PlanRow.h"
#include "Reelsmith/theme/RowDivider.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"
#include "views/editor/PageFixture.h"

namespace reelsmith {
namespace {

using test::findButton;
using test::findChild;
using test::findText;
using test::shows;

// Position checks build on this width: margins of 10 points left and right leave a column of 400,
// running from x = 10 to x = 410.
const QSizeF kPanel{420, 640};
const QString kFootnote = QStringLiteral(
    "App Store starts previews muted; the song plays for anyone who taps the speaker, and on social feeds. Use "
    "music you have the rights to.");

// Lookups by title, so that the tests depend on what the panel shows and not on how it stores its
// rows.
class MusicPanelTest : public test::PageTest {
protected:
    // A row that exists but is hidden does not match, so the result is null when the form on view
    // lacks that title.
    PlanRow* row(const MusicPanel& panel, const QString& title) {
        return findChild<PlanRow>(panel, [&](PlanRow* r) { return r->title() == title && shows(r, panel); });
    }
    // Null if the row is not on view or carries another kind of accessory, such as a switch.
    // Callers assert the result before using it.
    SegmentedTabs* tabs(const MusicPanel& panel, const QString& title) {
        PlanRow* r = row(panel, title);
        return r ? qobject_cast<SegmentedTabs*>(r->accessory()) : nullptr;
    }
    // The rows and dividers of the settings card, top to bottom.
    QStringList settingsCard(const MusicPanel& panel) {
        // Needs a song in the model and a rendered panel, since the card is reached through the
        // visible Volume row, which is not checked for null. Parts come in the order of the card's
        // child list, not sorted by position.
        QStringList parts;
        QWidget* card = row(panel, QStringLiteral("Volume"))->parentWidget();
        for (QWidget* child : card->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Rows stay children of the card while hidden. Without this check a silent recording's
            // list could still hold the sound row and the divider above it.
            if (!shows(child, panel)) continue;
            if (auto* r = qobject_cast<PlanRow*>(child)) parts << r->title();
            else if (qobject_cast<RowDivider*>(child)) parts << QStringLiteral("—");
        }
        return parts;
    }
};

TEST_F(MusicPanelTest, WithoutASongExplainsAndOffersToChooseOne) {
    // The false makes a recording without sound, which the check for a hidden sound row below
    // depends on.
    loadRecording({{0, 20}}, 30, false);
    MusicPanel panel(model());
    const QImage image = test::renderWidget(panel, kPanel);
    EXPECT_EQ(panel.forms()->currentWidget(), panel.emptyForm());
    for (const QString& text :
         {QStringLiteral("A song under the preview"), QStringLiteral("Starts with the clip and fades in and out, in every file."),
          QStringLiteral("Simulator records no sound, so without a song the preview is silent. Pick an .m4a, .mp3, "
                         ".wav or .aiff file, then drag along it to choose the part that plays."),
          kFootnote})
        EXPECT_TRUE(shows(findText(panel, text), panel)) << text.toStdString();
    // No sound in the recording: no switch for it.
    EXPECT_FALSE(shows(panel.soundRow(), panel));

    // The button's title lines up with the texts of the card; the caps show Ctrl for ⌘.
    LabelButton* choose = findButton(panel, QStringLiteral("Choose song…"));
    // Stops the test here if the button is missing, because the lines below use the pointer.
    ASSERT_TRUE(shows(choose, panel));
    EXPECT_EQ(choose->keys(), (QStringList{"⇧", "⌘", "M"}));
    TextLabel* paragraph = findChild<TextLabel>(panel, [](TextLabel* t) { return t->text().startsWith("Simulator"); });
    // The title starts 10 points inside the button, so the button itself has to start 10 points
    // left of the paragraph.
    EXPECT_EQ(choose->mapTo(&panel, QPoint(10, 0)).x(), paragraph->mapTo(&panel, QPoint(0, 0)).x());
    // The column's margin of 10 plus the card's padding of 16 puts the text at x = 26.
    EXPECT_EQ(paragraph->mapTo(&panel, QPoint(0, 0)).x(), 10 + 16);
    // The footnote under the card, in the column, 12 points below.
    TextLabel* footnote = findText(panel, kFootnote);
    const QWidget* card = paragraph->parentWidget();
    EXPECT_EQ(footnote->mapTo(&panel, QPoint(0, 0)), card->mapTo(&panel, QPoint(0, card->height() + 12)));
    EXPECT_EQ(footnote->width(), 400);
    // The card's fill and the song tile in amber.
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, QPointF(card->mapTo(&panel, QPoint(200, 3)))), Theme::fill()));

    // Queues an empty answer, as if the dialog were dismissed. Only the asking and its message are
    // checked, so no song has to load.
    fakes.dialogs->answers.push_back(std::nullopt);
    QTest::mouseClick(choose, Qt::LeftButton);
    EXPECT_EQ(fakes.dialogs->opened.size(), 1u);
    EXPECT_EQ(fakes.dialogs->opened[0].message, QStringLiteral("Choose a song to play under the preview"));
}

TEST_F(MusicPanelTest, TheRecordingsSoundRowFollowsTheRecordingAndTheSong) {
    loadRecording({{0, 20}});
    MusicPanel panel(model());
    test::renderWidget(panel, kPanel);
    PlanRow* sound = panel.soundRow();
    ASSERT_TRUE(shows(sound, panel));
    EXPECT_EQ(sound->detail(), QStringLiteral("Keep what the recording picked up"));
    // In its own card, under the empty state.
    EXPECT_EQ(sound->parentWidget()->height(), PlanRow::kHeight);

    model().setWaveform(test::waveform(70));
    model().setMusic(test::song(0));
    test::renderWidget(panel, kPanel);
    EXPECT_EQ(panel.forms()->currentWidget(), panel.songForm());
    // Asked for again, since the row on view is now in the song form's settings card and no longer
    // in a card of its own.
    sound = panel.soundRow();
    ASSERT_TRUE(shows(sound, panel));
    EXPECT_EQ(sound->detail(), QStringLiteral("Mix it in under the song"));
    EXPECT_EQ(settingsCard(panel), (QStringList{"Volume", "—", "Fade in", "—", "Fade out", "—", "Recording's sound"}));

    // The switch shows the sound kept; off mutes it, and a muted recording shows it off.
    auto* toggle = qobject_cast<PillSwitch*>(sound->accessory());
    ASSERT_NE(toggle, nullptr);
    // The switch is the inverse of the model's mute flag: on means the recording's sound is kept.
    // The plan must follow the same click.
    EXPECT_TRUE(toggle->isOn());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(model().muteRecording());
    EXPECT_FALSE(model().plan()->keepsSourceAudio);
    model().setMuteRecording(false);
    // No render comes between the model's change and this check, so the switch has to follow the
    // model by itself.
    EXPECT_TRUE(toggle->isOn());
    model().setMuteRecording(true);
    EXPECT_FALSE(toggle->isOn());

    // A recording without sound: the card ends after Fade out.
    loadRecording({{0, 20}}, 30, false);
    test::renderWidget(panel, kPanel);
    EXPECT_EQ(settingsCard(panel), (QStringList{"Volume", "—", "Fade in", "—", "Fade out"}));
}

TEST_F(MusicPanelTest, ShowsTheSongsNameHeaderAndBar) {
    loadRecording({{0, 19}});
    model().setWaveform(test::waveform(70));
    model().setMusic(test::song(18.5));
    MusicPanel panel(model());
    // At 300 points the column is 280 wide, too narrow for the song's name, which forces it to be
    // shortened in the middle.
    test::renderWidget(panel, {300, 640});
    // The name keeps its beginning and its end.
    TextLabel* name = panel.songName();
    EXPECT_EQ(name->text(), QStringLiteral("A rather long song name for a narrow panel.m4a"));
    // Asserted because taking the front of an empty list is undefined.
    ASSERT_EQ(name->shownLines().size(), 1);
    const QString shown = name->shownLines().front();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A r"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".m4a"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u'…'));
    // Remove reaches 10 points past the column, Change… sits before it.
    LabelButton* remove = findButton(panel, QStringLiteral("Remove"));
    LabelButton* change = findButton(panel, QStringLiteral("Change…"));
    // QRect::right() is x + width - 1, so 1 is added to get the true edge. The button ends at 300,
    // the column at 290.
    EXPECT_EQ(remove->geometry().right() + 1, 300);
    EXPECT_EQ(change->geometry().right() + 1 + 8, remove->geometry().left());
    // The bar: 54 points high, as wide as the column.
    EXPECT_EQ(panel.bar()->size(), QSize(280, MusicPanel::kBarHeight));
    EXPECT_EQ(panel.bar()->mapTo(&panel, QPoint(0, 0)).x(), 10);
}

// One row of the timing table: lengths and offset in seconds going in, then the two texts expected
// and whether the remark takes the warning colour.
struct TimingCase {
    const char* name;
    double preview;
    std::optional<double> song;  // no waveform
    double offset;
    const char* range;
    const char* remark;
    bool warns;
};

TEST_F(MusicPanelTest, TimingLineReadsWhichPartPlays) {
    // The range ends at offset plus preview or at the song's end, whichever is earlier: 18.5 + 19
    // gives 37.5, while 55 + 20 = 75 is cut to 70 and warns of 5 s. A shortfall of 0.05 s does not
    // warn yet, even where it comes from decimals that doubles can't hold exactly, as with 18.6 +
    // 15 against 33.55. Without a waveform the end reads 0 and nothing warns.
    const TimingCase cases[] = {
        {"window inside the song", 19, 70, 18.5, "Song 0:18.50 – 0:37.50", "Drag to pick the part that plays", false},
        {"song shorter than the preview", 30, 20, 0, "Song 0:00.00 – 0:20.00", "Song ends 10.00 s early, fading out",
         true},
        {"rest short by 5 s", 20, 70, 55, "Song 0:55.00 – 1:10.00", "Song ends 5.00 s early, fading out", true},
        {"exactly 0.05 s short", 30, 29.95, 0, "Song 0:00.00 – 0:29.95", "Drag to pick the part that plays", false},
        {"0.05 s short in decimals", 15, 33.55, 18.6, "Song 0:18.60 – 0:33.55", "Drag to pick the part that plays",
         false},
        {"no waveform yet", 19, std::nullopt, 4, "Song 0:04.00 – 0:00.00", "Drag to pick the part that plays", false},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        loadRecording({{0, c.preview}});
        // Set even when empty, or the waveform of the case before would stay in the model.
        model().setWaveform(c.song ? std::optional(test::waveform(*c.song)) : std::nullopt);
        model().setMusic(test::song(c.offset));
        MusicPanel panel(model());
        const QImage image = test::renderWidget(panel, kPanel);
        const MusicPanel::Timing timing = panel.timing();
        EXPECT_EQ(timing.range, QString::fromUtf8(c.range));
        EXPECT_EQ(timing.remark, QString::fromUtf8(c.remark));
        EXPECT_EQ(timing.warns, c.warns);
        TextLabel* range = findText(panel, QString::fromUtf8(c.range));
        TextLabel* remark = findText(panel, QString::fromUtf8(c.remark));
        // A failed assertion returns from the whole test, so the remaining cases are not run
        // either.
        ASSERT_TRUE(shows(range, panel));
        ASSERT_TRUE(shows(remark, panel));
        EXPECT_EQ(range->color(), Theme::secondary());
        EXPECT_EQ(remark->color(), c.warns ? Theme::warn() : Theme::tertiary());
        // Left and right ends of the column, 12 points under the bar.
        EXPECT_EQ(range->mapTo(&panel, QPoint(0, 0)),
                  panel.bar()->mapTo(&panel, QPoint(0, MusicPanel::kBarHeight + 12)));
        EXPECT_EQ(remark->mapTo(&panel, QPoint(remark->width(), 0)).x(), 410);
    }
}

TEST_F(MusicPanelTest, PresetsReadAndWriteTheSong) {
    loadRecording({{0, 20}});
    model().setWaveform(test::waveform(70));
    model().setMusic(test::song(3, 0.85, 0.5, 1.5));
    MusicPanel panel(model());
    test::renderWidget(panel, kPanel);
    SegmentedTabs* volume = tabs(panel, QStringLiteral("Volume"));
    SegmentedTabs* fadeIn = tabs(panel, QStringLiteral("Fade in"));
    SegmentedTabs* fadeOut = tabs(panel, QStringLiteral("Fade out"));
    ASSERT_TRUE(volume && fadeIn && fadeOut);
    EXPECT_TRUE(volume->isCompact());
    // 0.85 is none of the presets; the fades are the song's defaults.
    EXPECT_EQ(volume->selectedIndex(), -1);
    EXPECT_EQ(fadeIn->accessibleValue(), QStringLiteral("0.5 s"));
    EXPECT_EQ(fadeOut->accessibleValue(), QStringLiteral("1.5 s"));
    EXPECT_DOUBLE_EQ(panel.setting(MusicPanel::Setting::volume), 0.85);

    // A segment writes exactly its value, into a copy of the whole song.
    QTest::mouseClick(volume, Qt::LeftButton, {}, volume->itemRect(1).center().toPoint());
    ASSERT_TRUE(model().music());
    // Comparing whole songs proves that the offset and both fades survive a change of volume. The
    // later clicks build on this one: each expected song keeps what was written before.
    EXPECT_EQ(*model().music(), test::song(3, 0.7, 0.5, 1.5));
    EXPECT_EQ(volume->accessibleValue(), QStringLiteral("Medium"));
    QTest::mouseClick(fadeOut, Qt::LeftButton, {}, fadeOut->itemRect(0).center().toPoint());
    EXPECT_EQ(*model().music(), test::song(3, 0.7, 0.5, 0));
    QTest::mouseClick(fadeIn, Qt::LeftButton, {}, fadeIn->itemRect(2).center().toPoint());
    EXPECT_EQ(*model().music(), test::song(3, 0.7, 1, 0));
    EXPECT_TRUE(model().plan()->hasMusic);

    // Without a song the settings read 0 and writing does nothing.
    model().setMusic(std::nullopt);
    // Created after the song is cleared, so that clearing it is not counted as a write.
    QSignalSpy changes(&model(), &AppModel::musicChanged);
    EXPECT_EQ(panel.setting(MusicPanel::Setting::fadeIn), 0);
    panel.setSetting(MusicPanel::Setting::fadeIn, 1);
    EXPECT_FALSE(model().music());
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(MusicPanelTest, RemoveClearsTheSongAndItsWaveform) {
    loadRecording({{0, 20}});
    model().setWaveform(test::waveform(70));
    model().setMusic(test::song(3));
    MusicPanel panel(model());
    test::renderWidget(panel, kPanel);
    QTest::mouseClick(findButton(panel, QStringLiteral("Remove")), Qt::LeftButton);
    EXPECT_FALSE(model().music());
    EXPECT_FALSE(model().waveform());
    EXPECT_FALSE(model().plan()->hasMusic);
    EXPECT_EQ(panel.forms()->currentWidget(), panel.emptyForm());
    // The stack is as tall as the empty form, not as the song's.
    EXPECT_EQ(panel.forms()->sizeHint(), panel.emptyForm()->sizeHint());
}

TEST_F(MusicPanelTest, AnExportDisablesOnlyTheBar) {
    loadRecording({{0, 19}});
    model().setWaveform(test::waveform(70));
    model().setMusic(test::song(10));
    MusicPanel panel(model());
    // Puts the model into the exporting phase directly, so no export has to run. The panel already
    // exists and must react to the change.
    peer().setPhase(AppModel::Phase::exporting(0.3));
    test::renderWidget(panel, kPanel);
    EXPECT_FALSE(panel.bar()->isEnabled());
    EXPECT_TRUE(findButton(panel, QStringLiteral("Remove"))->isEnabled());
    EXPECT_TRUE(tabs(panel, QStringLiteral("Volume"))->isEnabled());
    // The song still moves through the panel's other controls, and the bar takes no drags.
    test::drag(panel.bar(), panel.bar()->windowRect().center().toPoint(), {270, 27});
    // An enabled bar would have moved the song: 70 s over 400 points is about 5.7 points a second,
    // so dragging from 111 to 270 would add some 27.8 s.
    EXPECT_DOUBLE_EQ(model().music()->offset(), 10);
    peer().setPhase(AppModel::Phase::editing);
    // The bar has to come back with the phase alone, without another render.
    EXPECT_TRUE(panel.bar()->isEnabled());
}

}  // namespace
}  // namespace reelsmith
