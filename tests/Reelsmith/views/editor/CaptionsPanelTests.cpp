/*
 * Runs a CaptionsPanel against the fixture's AppModel and checks that the two stay in step. A test
 * puts clips and captions into the model, builds a panel on it and lays it out, in most tests by
 * rendering at a fixed size. It then either changes the model and reads the widgets, or sends
 * clicks, keys and wheel events and reads the model back. Rows are matched to captions by id, so
 * several tests hold on to a row pointer across model changes to see whether the widget survived.
 * Geometry is compared in the panel's coordinates through mapTo.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>

#include "Reelsmith/editor/CaptionRow.h"
#include "Reelsmith/editor/CaptionTimeline.h"
#include "Reelsmith/editor/CaptionsPanel.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"
#include "views/editor/PageFixture.h"

namespace reelsmith {
namespace {

using reelcore::Caption;
using test::findButton;
using test::findText;
using test::shows;

// The literal positions in the layout test rest on this width: 420 less 10 on either side leaves
// the 400-point column.
const QSizeF kPanel{420, 560};

class CaptionsPanelTest : public test::PageTest {
protected:
    // Works on a copy of the overlays and writes it back in one setOverlays call, so the card
    // style stays as it was. Both lists are replaced as a whole: a call without taps clears the
    // taps set before.
    void setCaptions(std::vector<Caption> captions, std::vector<reelcore::TapMarker> taps = {}) {
        reelcore::Overlays overlays = model().overlays();
        overlays.captions = std::move(captions);
        overlays.taps = std::move(taps);
        model().setOverlays(overlays);
    }
};

// The playhead is given in the recording's seconds, the text in the preview's, where the gaps
// between clips are cut out. With clips 0–10 and 20–30, second 15 lies in the gap and reads
// 0:10.00, the point where the second clip begins.
struct HeaderCase {
    const char* name;
    std::vector<reelcore::ClipRange> clips;  // empty: nothing loaded, no clips
    // Seconds of recorded material. It may be shorter than the clips when pad is set: a 15 s clip
    // over 10 s of recording has a held tail of 5 s.
    double recording;
    bool pad;
    double playhead;
    const char* text;
};

TEST_F(CaptionsPanelTest, HeaderTellsThePlayheadOnThePreviewsClock) {
    const HeaderCase cases[] = {
        {"no plan and no clips", {}, 0, false, 0, "0:00.00 of 0:00.00"},
        {"3.2 s into 18 s", {{0, 18}}, 30, false, 3.2, "0:03.20 of 0:18.00"},
        {"in the held tail", {{0, 15}}, 10, true, 12, "0:12.00 of 0:15.00"},
        {"between clips: the next clip's start", {{0, 10}, {20, 30}}, 30, false, 15, "0:10.00 of 0:20.00"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        model().setPadShortClips(c.pad);
        // The empty case has to stay first. All cases share one model, and once a recording is
        // loaded, clearing the clips would no longer give the state with nothing loaded.
        if (c.clips.empty()) model().setClips({});
        else loadRecording(c.clips, c.recording);
        model().setPlayhead(c.playhead);
        // A new panel for each case, so the text comes from the state found at construction;
        // following a later change is checked after the loop.
        CaptionsPanel panel(model());
        test::renderWidget(panel, kPanel);
        EXPECT_EQ(panel.timeText(), QString::fromUtf8(c.text));
        EXPECT_TRUE(shows(findText(panel, QString::fromUtf8(c.text)), panel));
    }
    // It follows the playhead.
    CaptionsPanel panel(model());
    // The model still holds the last case's clips, 0–10 and 20–30. Second 25 is 5 s into the
    // second clip, after 10 s of the first, hence 0:15.00.
    model().setPlayhead(25);
    EXPECT_TRUE(findText(panel, QStringLiteral("0:15.00 of 0:20.00")));
}

TEST_F(CaptionsPanelTest, LaysOutHeaderTimelineActionsAndTheEmptyState) {
    loadRecording({{0, 20}});
    setCaptions({}, {test::tap(3)});
    CaptionsPanel panel(model());
    const QImage image = test::renderWidget(panel, kPanel);
    // The timeline: the column's width, 96 high, 12 under the header; the widget reaches 5
    // points further on either side, for the playhead's handle.
    CaptionTimeline* line = panel.timeline();
    // contentsRect leaves out the 5-point overhang on either side, so the contents are 400 wide
    // while the widget itself is 410. The 20 s clip over 400 points gives the 20 points per second
    // below.
    EXPECT_EQ(line->contentsRect().size(), QSize(400, 96));
    EXPECT_EQ(line->mapTo(&panel, line->contentsRect().topLeft()).x(), 10);
    EXPECT_EQ(line->width(), 410);
    EXPECT_DOUBLE_EQ(line->pointsPerSecond(), 20);
    // The Add caption button reaches into the overhang; its caps show Ctrl T.
    LabelButton* add = findButton(panel, QStringLiteral("Add caption"));
    ASSERT_TRUE(shows(add, panel));
    EXPECT_EQ(add->mapTo(&panel, QPoint(0, 0)).x(), 0);
    // Compares the vertical middles, since the button and the tabs may differ in height.
    EXPECT_EQ(add->mapTo(&panel, QPoint(0, add->height() / 2)).y(),
              panel.styleTabs()->mapTo(&panel, QPoint(0, panel.styleTabs()->height() / 2)).y());
    EXPECT_EQ(panel.styleTabs()->mapTo(&panel, QPoint(0, 0)).y(), line->mapTo(&panel, QPoint(0, 96 + 12)).y());
    EXPECT_EQ(add->keys(), (QStringList{"⌘", "T"}));
    EXPECT_EQ(add->label().symbol, QStringLiteral("plus"));
    // The right edge of the column: 10 points of margin plus 400 of contents.
    EXPECT_EQ(panel.styleTabs()->mapTo(&panel, QPoint(panel.styleTabs()->width(), 0)).x(), 410);
    EXPECT_TRUE(shows(findText(panel, QStringLiteral("Cards")), panel));
    // Taps alone leave the list empty.
    EXPECT_TRUE(shows(panel.emptyState(), panel));
    EXPECT_FALSE(shows(panel.listArea(), panel));
    EXPECT_TRUE(shows(findText(panel, QStringLiteral("No captions yet")), panel));
    EXPECT_TRUE(shows(findText(panel, QStringLiteral("One short line per idea; each card stays up long enough to read.")),
                      panel));
    // Two points below the top edge the probe meets the box's background and stays clear of its
    // texts.
    EXPECT_TRUE(test::colorNear(
        test::pixelAt(image, QPointF(panel.emptyState()->mapTo(&panel, QPoint(200, 2)))), Theme::fill()));

    // Add caption adds one at the playhead and selects it.
    QTest::mouseClick(add, Qt::LeftButton);
    // An assertion that stops the test, because the next line indexes the list. The row has to
    // appear through the model's change alone; nothing is rendered again after the click.
    ASSERT_EQ(model().overlays().captions.size(), 1u);
    EXPECT_EQ(model().overlays().captions[0].text, "New caption");
    ASSERT_EQ(panel.rows().size(), 1u);
    EXPECT_TRUE(panel.rows()[0]->isSelected());
    EXPECT_FALSE(shows(panel.emptyState(), panel));
}

TEST_F(CaptionsPanelTest, ListsOneRowPerCaptionWithDividersBetween) {
    loadRecording({{0, 20}});
    const Caption a = testing::caption("One", 1, 3), b = testing::caption("Two", 4, 6), c = testing::caption("Three", 7, 9);
    setCaptions({a});
    CaptionsPanel panel(model());
    test::renderWidget(panel, kPanel);
    ASSERT_EQ(panel.rows().size(), 1u);
    EXPECT_EQ(panel.dividerCount(), 0u);
    // Few rows: the list takes the height it needs.
    EXPECT_EQ(panel.listArea()->height(), CaptionRow::kHeight);

    // Kept to compare addresses after the list has grown: an equal caption in a newly built widget
    // would not pass.
    CaptionRow* first = panel.rows()[0];
    setCaptions({a, b, c});
    model().setSelection(AppModel::Selection::caption(b.id));
    test::renderWidget(panel, kPanel);
    ASSERT_EQ(panel.rows().size(), 3u);
    EXPECT_EQ(panel.dividerCount(), 2u);
    EXPECT_EQ(panel.rows()[0], first) << "a row lives as long as its caption";
    EXPECT_EQ(panel.rows()[1]->caption(), b);
    EXPECT_TRUE(panel.rows()[1]->isSelected());
    EXPECT_FALSE(panel.rows()[0]->isSelected());
    // Three rows and the two dividers between them, each one point high. The second row therefore
    // starts kHeight + 1 below the first.
    EXPECT_EQ(panel.listArea()->height(), 3 * CaptionRow::kHeight + 2);
    EXPECT_EQ(panel.rows()[1]->mapTo(&panel, QPoint(0, 0)).y(),
              panel.rows()[0]->mapTo(&panel, QPoint(0, CaptionRow::kHeight + 1)).y());
    EXPECT_FALSE(panel.listArea()->verticalScrollBar()->isVisible());

    // A selected tap selects no row; a removed caption takes its row along.
    model().setSelection(AppModel::Selection::tap(b.id));
    EXPECT_FALSE(panel.rows()[1]->isSelected());
    CaptionRow* removed = panel.rows()[0];
    // QPointer turns null when its object is destroyed, so the check below never touches a dead
    // row.
    QPointer<CaptionRow> watch(removed);
    setCaptions({b, c});
    // No event loop runs here, and a widget dropped with deleteLater lives until its
    // DeferredDelete event is delivered, so those events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
    EXPECT_EQ(panel.rows().size(), 2u);
    EXPECT_EQ(panel.dividerCount(), 1u);

    // Two captions with one id (a project file written by hand): one row, the first's.
    Caption twin = c;
    // The copy keeps c's id and differs only in its text, so the last check can tell which of the
    // two the row shows.
    twin.text = "Twin";
    setCaptions({b, c, twin});
    ASSERT_EQ(panel.rows().size(), 2u);
    EXPECT_EQ(panel.rows()[1]->caption(), c);
}

TEST_F(CaptionsPanelTest, ALongListScrollsWithoutBars) {
    loadRecording({{0, 30}});
    std::vector<Caption> many;
    // Captions start every 2 s and last 1.5 s; the last ends at 23.5 s, within the 30 s clip.
    for (int i = 0; i < 12; ++i) many.push_back(testing::caption("Caption " + std::to_string(i), i * 2, i * 2 + 1.5));
    setCaptions(many);
    CaptionsPanel panel(model());
    test::renderWidget(panel, {420, 480});
    QScrollArea* area = panel.listArea();
    // Twelve rows and eleven dividers would be the full height; staying below it means the list
    // was cut to the room left in the panel.
    EXPECT_LT(area->height(), 12 * CaptionRow::kHeight + 11);
    EXPECT_GT(area->height(), 0);
    EXPECT_EQ(area->mapTo(&panel, QPoint(0, area->height())).y(), 480) << "down to the panel's bottom";
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    // A hidden scroll bar still carries the range and the position, so a maximum above 0 shows
    // there is something to scroll to.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    // The wheel scrolls it.
    QWheelEvent wheel(QPointF(100, 20), area->viewport()->mapToGlobal(QPointF(100, 20)), {}, {0, -120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area->viewport(), &wheel);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
}

TEST_F(CaptionsPanelTest, ThousandsOfCaptionsMakeRowsOnlyWhereTheListIsSeen) {
    loadRecording({{0, 30}});
    std::vector<Caption> many;
    // Starts lie 0.01 s apart and the captions overlap heavily; the last runs from 19.99 to 21.99
    // s, still inside the clip.
    for (int i = 0; i < 2000; ++i)
        many.push_back(testing::caption("Caption " + std::to_string(i), 0.01 * i, 0.01 * i + 2));
    setCaptions(many);
    CaptionsPanel panel(model());
    test::renderWidget(panel, {420, 480});
    // As long as every row, but rows only for what the window can show (and a few more).
    EXPECT_EQ(panel.rowCount(), 2000u);
    QScrollArea* area = panel.listArea();
    // 2000 rows and 1999 one-point dividers: each row counts kHeight + 1, less the divider the
    // last one lacks.
    EXPECT_EQ(area->widget()->height(), 2000 * (CaptionRow::kHeight + 1) - 1);
    const auto made = panel.rows();
    ASSERT_FALSE(made.empty());
    EXPECT_LT(made.size(), 100u);
    EXPECT_EQ(made.front()->caption(), many[0]);
    EXPECT_EQ(panel.dividerCount(), made.size() - 1);
    EXPECT_EQ(made[1]->mapTo(&panel, QPoint(0, 0)).y(), made[0]->mapTo(&panel, QPoint(0, CaptionRow::kHeight + 1)).y());

    // Scrolled to the middle, the rows there are made and those far above are gone.
    area->verticalScrollBar()->setValue(1000 * (CaptionRow::kHeight + 1));
    test::renderWidget(panel, {420, 480});
    const auto middle = panel.rows();
    ASSERT_FALSE(middle.empty());
    EXPECT_LT(middle.size(), 100u);
    // Rows may also be made a little above the visible part, so the first of them need not be the
    // top one; it is found by its position in the viewport.
    const auto shown = std::find_if(middle.begin(), middle.end(), [&](CaptionRow* row) {
        return row->mapTo(area->viewport(), QPoint(0, 0)).y() == 0;
    });
    ASSERT_NE(shown, middle.end()) << "a row at the top of the list's view";
    EXPECT_EQ((*shown)->caption(), many[1000]);
    EXPECT_TRUE(shows(*shown, panel));
    // Rows scrolled out of reach may still wait for deletion. Once they are flushed, the children
    // must match rows(), which shows that none was merely hidden and kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(area->widget()->findChildren<CaptionRow*>().size(), middle.size());

    // Selecting a caption there shows its row selected; removing it takes its row along.
    model().setSelection(AppModel::Selection::caption(many[1000].id));
    EXPECT_TRUE((*shown)->isSelected());
    many.erase(many.begin() + 1000);
    setCaptions(many);
    test::renderWidget(panel, {420, 480});
    EXPECT_EQ(panel.rowCount(), 1999u);
    EXPECT_EQ(area->widget()->height(), 1999 * (CaptionRow::kHeight + 1) - 1);
    // The list was scrolled to this caption, so a stale row would turn up among the ones made
    // here.
    for (CaptionRow* row : panel.rows()) EXPECT_NE(row->caption().text, "Caption 1000");
}

TEST_F(CaptionsPanelTest, CardsSwitchChangesOnlyTheStyle) {
    loadRecording({{0, 20}});
    const Caption a = testing::caption("One", 1, 3);
    // The tap and the selection are there to be left alone: the comparison below covers the whole
    // Overlays value.
    setCaptions({a}, {test::tap(5)});
    model().setSelection(AppModel::Selection::caption(a.id));
    CaptionsPanel panel(model());
    test::renderWidget(panel, kPanel);
    SegmentedTabs* cards = panel.styleTabs();
    EXPECT_EQ(cards->accessibleValue(), QStringLiteral("Light"));
    const reelcore::Overlays before = model().overlays();
    QTest::mouseClick(cards, Qt::LeftButton, {}, cards->itemRect(1).center().toPoint());
    // Starts from a copy and changes the style alone, so a click that also touched captions or
    // taps would fail the comparison.
    reelcore::Overlays expected = before;
    expected.style = reelcore::CaptionStyle::dark;
    EXPECT_EQ(model().overlays(), expected);
    EXPECT_EQ(model().selection(), AppModel::Selection::caption(a.id));
    // A style set from elsewhere shows.
    model().setOverlays(before);
    EXPECT_EQ(cards->accessibleValue(), QStringLiteral("Light"));
}

TEST_F(CaptionsPanelTest, OneClickOnARowPutsTheCursorInItsText) {
    loadRecording({{0, 20}});
    const Caption a = testing::caption("One", 1, 3), b = testing::caption("Two", 4, 6);
    setCaptions({a, b});
    CaptionsPanel panel(model());
    panel.resize(kPanel.toSize());
    panel.show();
    // QApplication::focusWidget() reports a widget only in an active window, so this test shows
    // and activates the panel instead of just rendering it.
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    // On the text: the cursor where the click was; the next keys type there.
    CaptionRow* first = panel.rows()[0];
    const QRectF title = first->titleRect();
    // The width of "On" gives the boundary between n and e. One point further is still nearer to
    // that boundary than to the end of the e, so the cursor lands at position 2.
    const qreal afterOn = title.left() + Theme::label().advance(QStringLiteral("On"));
    QTest::mouseClick(first, Qt::LeftButton, {}, QPointF(afterOn + 1, title.center().y()).toPoint());
    ASSERT_TRUE(first->isEditing());
    EXPECT_EQ(QApplication::focusWidget(), first->field());
    EXPECT_EQ(first->field()->cursorPosition(), 2);
    // Keys go to whichever widget has the focus, not to the field directly, so typing proves the
    // click moved the focus too.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("X"));
    EXPECT_EQ(model().overlays().captions[0].text, "OnXe");

    // Beside the text (on the tile): the cursor at its end.
    CaptionRow* second = panel.rows()[1];
    QTest::mouseClick(second, Qt::LeftButton, {}, second->tileRect().center().toPoint());
    ASSERT_TRUE(second->isEditing());
    EXPECT_EQ(QApplication::focusWidget(), second->field());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
    EXPECT_EQ(model().overlays().captions[1].text, "Two!");
    EXPECT_EQ(model().overlays().captions[0].text, "OnXe");
}

TEST_F(CaptionsPanelTest, TypingKeepsTheRowItsFocusAndItsCursor) {
    loadRecording({{0, 20}});
    const Caption a = testing::caption("One", 1, 3), b = testing::caption("Two", 4, 6);
    setCaptions({a, b});
    model().setSelection(AppModel::Selection::caption(b.id));
    CaptionsPanel panel(model());
    test::renderWidget(panel, kPanel);
    CaptionRow* row = panel.rows()[1];
    QLineEdit* field = row->field();
    ASSERT_TRUE(field->isVisible());
    field->setFocus();
    field->setCursorPosition(1);
    // Each typed letter writes to the model, and the model's signal comes back to the panel that
    // caused it. Rebuilding the row or resetting its text at that point would lose the focus or
    // the cursor.
    QSignalSpy writes(&model(), &AppModel::overlaysChanged);
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(writes.count(), 3);
    EXPECT_EQ(model().overlays().captions[1].text, "Tabcwo");
    EXPECT_EQ(panel.rows()[1], row);
    EXPECT_EQ(row->field(), field);
    // Asks the panel, not the application: this holds the focus within its window even when that
    // window isn't active.
    EXPECT_EQ(panel.focusWidget(), field);
    // From position 1, three letters move the cursor to 4: T, abc, then wo.
    EXPECT_EQ(field->cursorPosition(), 4);
    EXPECT_EQ(row->caption().text, "Tabcwo");

    // Selecting the other caption turns this field back into text.
    model().setSelection(AppModel::Selection::caption(a.id));
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(panel.rows()[0]->field()->isVisible());
}

}  // namespace
}  // namespace reelsmith
