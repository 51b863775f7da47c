/*
 * Builds single caption rows over a real model, renders them to an image and checks layout, texts
 * and colours by geometry and by sampled pixels. The page fixture supplies the model: a test loads
 * clips, adds captions and makes a row from a caption and a selected flag. Typing and clicks go
 * through the row into the model, and the tests read the stored caption back. The row holds a copy
 * of its caption, so after a change in the model a test hands it the new one with setCaption().
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>

#include "Reelsmith/editor/CaptionRow.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/SegmentedTabs.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"
#include "views/editor/PageFixture.h"

namespace reelsmith {
namespace {

using reelcore::Caption;
using reelcore::CaptionPosition;
using test::colorNear;
using test::pixelAt;

// Wide enough for the texts beside the tabs and the remove button; the positions checked below
// count from this width.
const QSizeF kRow{420, CaptionRow::kHeight};

// The most opaque pixel of `rect` (points): where a text covers whole pixels, its colour.
QColor strongest(const QImage& image, const QRectF& rect) {
    const qreal dpr = image.devicePixelRatio();
    // Starts fully transparent, which is also the answer for an empty rectangle. The edges of
    // letters are partly transparent and lose against their solid inside, and among equals the
    // first pixel stays.
    QColor best(Qt::transparent);
    for (int y = int(rect.top() * dpr); y < int(rect.bottom() * dpr); ++y)
        for (int x = int(rect.left() * dpr); x < int(rect.right() * dpr); ++x)
            if (image.pixelColor(x, y).alpha() > best.alpha()) best = image.pixelColor(x, y);
    return best;
}

class CaptionRowTest : public test::PageTest {};

TEST_F(CaptionRowTest, LaysOutTileTextsPositionAndRemove) {
    loadRecording({{0, 20}});
    const Caption c = add(testing::caption("Find any recipe", 1.5, 4.5));
    CaptionRow row(model(), c, false);
    const QImage image = test::renderWidget(row, kRow);
    EXPECT_EQ(row.height(), 50);
    EXPECT_EQ(row.tileRect(), QRectF(12, 14, 22, 22));
    // Near the top of the tile and on its centre line: 12 + 22 / 2 is 23 across, and the tile
    // starts at 14.
    EXPECT_TRUE(colorNear(pixelAt(image, {23, 15.2}), Theme::withOpacity(Theme::idle(), 0.94), 8));
    // QRect::right() is the last column inside, so 1 is added to get the edge.
    EXPECT_EQ(row.removeButton()->geometry().right() + 1, 420 - 4);
    EXPECT_EQ(row.positionTabs()->geometry().right() + 1 + 10, row.removeButton()->geometry().left());
    EXPECT_DOUBLE_EQ(row.titleRect().left(), 44);
    // The title ends 28 points before the tabs, so a long text can't run under them.
    EXPECT_DOUBLE_EQ(row.titleRect().right(), row.positionTabs()->geometry().left() - 28);
    EXPECT_DOUBLE_EQ(row.detailRect().top(), row.titleRect().bottom() + 2);
    EXPECT_EQ(row.removeButton()->toolTip(), QStringLiteral("Remove caption"));
    EXPECT_EQ(row.positionTabs()->accessibleValue(), QStringLiteral("Top"));
    EXPECT_TRUE(row.positionTabs()->isCompact());
    // Not selected: plain text, no background.
    EXPECT_FALSE(row.isEditing());
    EXPECT_FALSE(row.field()->isVisible());
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Find any recipe"));
    EXPECT_TRUE(colorNear(strongest(image, row.titleRect()), Theme::text(), 4));
    EXPECT_EQ(pixelAt(image, {200, 3}).alpha(), 0);
}

struct DetailCase {
    const char* name;
    std::vector<reelcore::ClipRange> clips;
    double start, end;
    // Without a key the detail ends at the length.
    std::optional<std::string> key;
    const char* detail;
};

TEST_F(CaptionRowTest, DetailTellsPlaceAndLengthOnThePreviewsClock) {
    // Clips 0–10 and 20–30 leave out ten seconds, so 21 s of the recording is 0:11.00 in the
    // preview. A caption wholly in the gap, or one without length, has no place there and says so
    // instead.
    const DetailCase cases[] = {
        {"with a key", {{0, 20}}, 1.5, 4.5, "intro.title", "0:01.50–0:04.50 · 3.0 s · intro.title"},
        {"without a key: no separator after the length", {{0, 20}}, 1.5, 4.5, std::nullopt, "0:01.50–0:04.50 · 3.0 s"},
        {"after a cut", {{0, 10}, {20, 30}}, 21, 23.3, std::nullopt, "0:11.00–0:13.30 · 2.3 s"},
        {"in a cut", {{0, 10}, {20, 30}}, 12, 18, std::nullopt, "In a stretch the clips leave out"},
        {"start equals end", {{0, 20}}, 5, 5, std::nullopt, "In a stretch the clips leave out"},
    };
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.name);
        loadRecording(c.clips);
        // Clears the captions of the case before, so that this one is judged alone.
        model().setOverlays({});
        Caption caption = testing::caption("Words", c.start, c.end);
        caption.key = c.key;
        CaptionRow row(model(), add(caption), false);
        // A warning would take the detail's place, so the case must have none for the text to be
        // comparable.
        EXPECT_FALSE(row.isWarned());
        EXPECT_EQ(row.detail(), QString::fromUtf8(c.detail));
        EXPECT_EQ(row.accessibleDescription(), QString::fromUtf8(c.detail));
    }
}

TEST_F(CaptionRowTest, AnEmptyCaptionIsAFieldWhenSelectedAndAHintOtherwise) {
    loadRecording({{0, 20}});
    const Caption c = add(testing::caption("", 1, 4));
    // The last argument says that the row is selected, which turns the title into an editable
    // field.
    CaptionRow row(model(), c, true);
    QImage image = test::renderWidget(row, kRow);
    ASSERT_TRUE(row.isEditing());
    EXPECT_TRUE(row.field()->isVisible());
    EXPECT_EQ(row.field()->text(), QString());
    EXPECT_EQ(row.field()->placeholderText(), QStringLiteral("Caption text"));
    EXPECT_FALSE(row.field()->hasFrame());
    // Selected: the hover fill behind everything; the field draws no background of its own.
    EXPECT_TRUE(colorNear(pixelAt(image, {200, 3}), Theme::fillHover()));
    // Two points in from the field's top right corner, clear of the placeholder text.
    EXPECT_TRUE(colorNear(pixelAt(image, QPointF(row.field()->geometry().topRight()) + QPointF(-2, 2)), Theme::fillHover()));

    // The same row is reused: losing the selection has to hide the field and bring back the
    // painted title.
    row.setCaption(c, false);
    image = test::renderWidget(row, kRow);
    EXPECT_FALSE(row.field()->isVisible());
    EXPECT_EQ(row.title(), QStringLiteral("Empty caption"));
    EXPECT_TRUE(colorNear(strongest(image, row.titleRect()), Theme::tertiary(), 4));
    EXPECT_EQ(pixelAt(image, {200, 3}).alpha(), 0);
}

TEST_F(CaptionRowTest, TheScreenshotModeShowsPlainText) {
    // In this mode a selected row keeps its background but gets no field, so a picture shows no
    // cursor or input box.
    snapshotMode = true;
    loadRecording({{0, 20}});
    const Caption c = add(testing::caption("Plan the week", 1, 4));
    CaptionRow row(model(), c, true);
    const QImage image = test::renderWidget(row, kRow);
    EXPECT_FALSE(row.isEditing());
    EXPECT_FALSE(row.field()->isVisible());
    EXPECT_TRUE(colorNear(pixelAt(image, {200, 3}), Theme::fillHover()));
    // The text lies on the hover fill here, so the expected colour is the blend of both.
    EXPECT_TRUE(colorNear(strongest(image, row.titleRect()), test::over(Theme::text(), Theme::fillHover()), 4));
}

TEST_F(CaptionRowTest, AWarnedCaptionShowsItsFirstWarning) {
    loadRecording({{0, 20}});
    // Two seconds are too short for this many words, which is what raises the warning.
    const Caption c = add(testing::caption("A caption with far too many words to read in the short time it is shown", 1, 3));
    const auto issues = model().issues(c.id);
    // The checks below take the first issue, so there must be one.
    ASSERT_FALSE(issues.empty());
    CaptionRow row(model(), c, false);
    const QImage image = test::renderWidget(row, kRow);
    EXPECT_TRUE(row.isWarned());
    EXPECT_EQ(row.detail(), QString::fromStdString(issues.front().message));
    EXPECT_TRUE(colorNear(pixelAt(image, {23, 15.2}), Theme::withOpacity(Theme::warn(), 0.94), 8));
    EXPECT_TRUE(colorNear(strongest(image, row.detailRect()), Theme::warn(), 6));

    // Fixed in the model (shorter text): the row follows the caption check.
    reelcore::Overlays overlays = model().overlays();
    // The index is safe to use because this recording has a single caption.
    overlays.captions[0].text = "Short";
    model().setOverlays(overlays);
    // The check runs after the change, so its result has to be in before the row asks for it.
    ASSERT_TRUE(captionChecksDone());
    row.setCaption(stored(c), false);
    EXPECT_FALSE(row.isWarned());
    EXPECT_EQ(row.detail(), QStringLiteral("0:01.00–0:03.00 · 2.0 s"));
}

// Where a line of text lies in `rect` (points) of a render: the centre of its coloured ink (an
// emoji's) and where its white ink (the letters') begins.
struct Ink {
    int coloured = 0;
    qreal colouredX = 0;
    // Starts beyond any position so that the first white pixel replaces it; it stays there when
    // none is found.
    qreal whiteLeft = 1e9;
};
Ink inkIn(const QImage& image, const QRectF& rect) {
    const qreal dpr = image.devicePixelRatio();
    Ink ink;
    qreal sum = 0;
    for (int y = int(rect.top() * dpr); y < int(rect.bottom() * dpr); ++y)
        for (int x = int(rect.left() * dpr); x < int(rect.right() * dpr); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Skips the soft edges of glyphs, whose mixed colours would blur the division into
            // coloured and white.
            if (c.alpha() < 200) continue;
            if (c.saturationF() > 0.4) {
                // Pixels are turned back into points, so the positions compare directly with the
                // row's rectangles.
                sum += x / dpr;
                ++ink.coloured;
            } else if (c.lightnessF() > 0.9) {
                ink.whiteLeft = std::min(ink.whiteLeft, x / dpr);
            }
        }
    // Without coloured pixels there is no centre, and the division is left out.
    if (ink.coloured > 0) ink.colouredX = sum / ink.coloured;
    return ink;
}

TEST_F(CaptionRowTest, ARightToLeftCaptionKeepsItsDirectionJoinsAndShowsItsEmojiInColour) {
    // The same in the title and in the field that replaces it on a click: the text runs from right
    // to left, its letters joined, the thumb that ends it at its left and in colour, and the click
    // moves none of it.
    loadRecording({{0, 20}});
    const Caption c = add(testing::caption("مرحبا بالعالم 👍", 1, 4));
    // The emoji's place in the title, kept from the first pass to compare with the field's in the
    // second.
    std::optional<qreal> emojiX;
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "the field" : "the title");
        CaptionRow row(model(), c, selected);
        const QImage image = test::renderWidget(row, kRow);
        ASSERT_EQ(row.isEditing(), selected);
        const QRectF title = row.titleRect();
        // Two points wider on every side, since glyphs can reach a little over their line's box.
        const Ink ink = inkIn(image, title.adjusted(-2, -2, 2, 2));
        // An emoji drawn as a plain white glyph would have no coloured pixels and fail here.
        ASSERT_GT(ink.coloured, 40) << "the emoji is drawn in colour";
        EXPECT_LT(ink.colouredX, ink.whiteLeft) << "the emoji stands left of the words";
        // In right-to-left text the last sign stands leftmost, so the emoji marks the line's left
        // end, which must sit at the title's left edge.
        EXPECT_LT(ink.colouredX, title.left() + 12) << "the line starts where the title does";
        if (emojiX)
            EXPECT_NEAR(ink.colouredX, *emojiX, 1);
        else
            emojiX = ink.colouredX;
    }
    const QFontMetricsF field(CaptionRow(model(), c, true).field()->font());
    // Joined letters are narrower than separate ones: three in a row must take less than 80 % of
    // three single widths.
    EXPECT_LT(field.horizontalAdvance(QStringLiteral("ببب")), 0.8 * 3 * field.horizontalAdvance(QStringLiteral("ب")))
        << "the field joins the letters it is given";
}

TEST_F(CaptionRowTest, TypingWritesEveryKeystroke) {
    loadRecording({{0, 20}});
    const Caption other = add(testing::caption("Other", 6, 9));
    const Caption c = add(testing::caption("", 1, 4));
    CaptionRow row(model(), c, true);
    test::renderWidget(row, kRow);
    // Made after both captions were added, so it counts the keystrokes alone.
    QSignalSpy writes(&model(), &AppModel::overlaysChanged);
    QTest::keyClicks(row.field(), QStringLiteral("abc"));
    EXPECT_EQ(writes.count(), 3);
    EXPECT_EQ(stored(c).text, "abc");
    EXPECT_EQ(stored(other), other);
    // The echo of its own keystrokes leaves the field's cursor where it is.
    row.field()->setCursorPosition(1);
    QTest::keyClicks(row.field(), QStringLiteral("X"));
    EXPECT_EQ(stored(c).text, "aXbc");
    // The model's text equals the field's, so the row must not set it again; that would send the
    // cursor to the end, at 4.
    row.setCaption(stored(c), true);
    EXPECT_EQ(row.field()->cursorPosition(), 2);
    // A change from elsewhere shows in the field.
    Caption renamed = stored(c);
    renamed.text = "Renamed";
    row.setCaption(renamed, true);
    EXPECT_EQ(row.field()->text(), QStringLiteral("Renamed"));
}

TEST_F(CaptionRowTest, PositionAndRemoveChangeOnlyTheirCaption) {
    loadRecording({{0, 20}});
    const Caption keep = add(testing::caption("Keep", 6, 9));
    const Caption c = add(testing::caption("Mine", 1, 4));
    CaptionRow row(model(), c, false);
    test::renderWidget(row, kRow);

    SegmentedTabs* tabs = row.positionTabs();
    QSignalSpy writes(&model(), &AppModel::overlaysChanged);
    // Item 1 is the bottom position; the caption starts at the top.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->itemRect(1).center().toPoint());
    // Comparing whole captions shows that text, times and key stayed as they were.
    Caption expected = c;
    expected.position = CaptionPosition::bottom;
    EXPECT_EQ(stored(c), expected);
    EXPECT_EQ(writes.count(), 1);

    // Remove takes this caption even while another is selected, and leaves nothing selected.
    model().setSelection(AppModel::Selection::caption(keep.id));
    QTest::mouseClick(row.removeButton(), Qt::LeftButton);
    ASSERT_EQ(model().overlays().captions.size(), 1u);
    EXPECT_EQ(model().overlays().captions[0], keep);
    EXPECT_FALSE(model().selection());
}

TEST_F(CaptionRowTest, AClickSelectsAndShowsTheCaption) {
    loadRecording({{0, 20}});
    const Caption c = add(testing::caption("Mine", 5, 9));
    CaptionRow row(model(), c, false);
    test::renderWidget(row, kRow);
    // Right of the tile, which ends at 34, and on the title, clear of the tabs and the remove
    // button.
    QTest::mouseClick(&row, Qt::LeftButton, {}, {100, 25});
    EXPECT_EQ(model().selection(), AppModel::Selection::caption(c.id));
    // The playhead goes 0.6 s into the caption: 5 + 0.6.
    EXPECT_TRUE(reelsmith::testing::sameTime(5.6, model().playhead()));
}

}  // namespace
}  // namespace reelsmith
