#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Reelsmith/editor/MusicBar.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"
#include "views/editor/PageFixture.h"

namespace reelsmith {
namespace {

using test::colorNear;
using test::over;
using test::pixelAt;
using test::white;

const QSizeF kBar{280, 54};

class MusicBarTest : public test::PageTest {
protected:
    // A 19 s preview under a 70 s song at `offset`.
    void setUpSong(double offset, double songLength = 70, size_t peaks = 160) {
        loadRecording({{0, 19}});
        model().setWaveform(test::waveform(songLength, peaks));
        model().setMusic(test::song(offset));
    }
    double offset() { return model().music()->offset(); }
};

TEST_F(MusicBarTest, LaysTheWindowOverTheSong) {
    setUpSong(18.5);
    model().setWaveform(test::waveform(70, 160, 0));  // bars 2 points high about the middle
    MusicBar bar(model());
    const QImage image = test::renderWidget(bar, kBar);
    const MusicBar::Layout layout = bar.layoutNow();
    EXPECT_DOUBLE_EQ(layout.pps, 4);
    EXPECT_DOUBLE_EQ(layout.windowStart, 74);
    EXPECT_DOUBLE_EQ(layout.windowWidth, 76);
    EXPECT_DOUBLE_EQ(model().maxMusicOffset(), 51);
    // The window's outline, 2 points of white inside its edge; the bar's hairline around all.
    EXPECT_TRUE(colorNear(pixelAt(image, {75, 18}), over(white(0.95), Theme::fill()), 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {149, 18}), over(white(0.95), Theme::fill()), 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {73.5, 18}), Theme::fill()));
    EXPECT_TRUE(colorNear(pixelAt(image, {150.5, 18}), Theme::fill()));
    EXPECT_TRUE(colorNear(pixelAt(image, {40, 0.25}), over(Theme::hairline(), Theme::fill()), 3));
    // Between the waveform's bars the bar's own fill.
    EXPECT_TRUE(colorNear(pixelAt(image, {20, 3}), Theme::fill()));
    EXPECT_FALSE(bar.playheadX());
}

TEST_F(MusicBarTest, BarsAreBrightInsideTheWindowEndsIncluded) {
    // 280 peaks in 280 points: bar i is 1 point wide at i + 0.2, its centre at i + 0.5; a window
    // from 74.5 to 150.5 has bars 74 and 150 centred on its edges.
    setUpSong(18.625, 70, 280);
    MusicBar bar(model());
    const QImage image = test::renderWidget(bar, kBar);
    const QColor bright = over(white(0.85), Theme::fill()), dim = over(white(0.22), Theme::fill());
    EXPECT_TRUE(colorNear(pixelAt(image, {150.9, 27}), bright, 6));
    EXPECT_TRUE(colorNear(pixelAt(image, {151.9, 27}), dim, 6));
    EXPECT_TRUE(colorNear(pixelAt(image, {100.9, 27}), bright, 6));
    EXPECT_TRUE(colorNear(pixelAt(image, {73.9, 27}), dim, 6));
    // A full-scale peak leaves 7 points above and below.
    EXPECT_TRUE(colorNear(pixelAt(image, {100.9, 8}), bright, 6));
    EXPECT_TRUE(colorNear(pixelAt(image, {100.9, 6.7}), Theme::fill(), 6));
}

TEST_F(MusicBarTest, QuietSongsDrawTwoPointBars) {
    setUpSong(0, 70, 280);
    model().setWaveform(test::waveform(70, 280, 0));
    MusicBar bar(model());
    const QImage image = test::renderWidget(bar, kBar);
    EXPECT_TRUE(colorNear(pixelAt(image, {200.7, 27}), over(white(0.22), Theme::fill()), 6));
    EXPECT_TRUE(colorNear(pixelAt(image, {200.7, 25.5}), Theme::fill(), 6));
}

TEST_F(MusicBarTest, DraggingTheWindowPicksTheOffset) {
    setUpSong(18.5);
    MusicBar bar(model());
    test::renderWidget(bar, kBar);
    QSignalSpy changes(&model(), &AppModel::musicChanged);

    // A press without moving writes nothing.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, {100, 27});
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(bar.dragOrigin());

    // 10 points right is 2.5 s later, from the offset the drag found.
    QTest::mousePress(&bar, Qt::LeftButton, {}, {100, 27});
    QTest::mouseMove(&bar, {105, 27});
    EXPECT_DOUBLE_EQ(offset(), 19.8);  // 18.5 + 1.25, to the tenth
    EXPECT_EQ(bar.dragOrigin(), 18.5);
    QTest::mouseMove(&bar, {110, 27});
    EXPECT_DOUBLE_EQ(offset(), 21);
    QTest::mouseMove(&bar, {100, 27});
    EXPECT_DOUBLE_EQ(offset(), 18.5);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, {100, 27});
    EXPECT_FALSE(bar.dragOrigin());

    // Far right stops at the latest offset, far left at 0.
    test::drag(&bar, {100, 27}, {279, 27});
    EXPECT_DOUBLE_EQ(offset(), 51);
    test::drag(&bar, bar.windowRect().center().toPoint(), {-200, 27});
    EXPECT_DOUBLE_EQ(offset(), 0);
    // Presses outside the window drag nothing.
    test::drag(&bar, {250, 27}, {270, 27});
    EXPECT_DOUBLE_EQ(offset(), 0);
}

TEST_F(MusicBarTest, ASongShorterThanThePreviewStaysAtItsStart) {
    setUpSong(0, 12);
    MusicBar bar(model());
    test::renderWidget(bar, kBar);
    // The window covers the bar to its right edge.
    EXPECT_DOUBLE_EQ(bar.layoutNow().windowWidth, 280);
    EXPECT_DOUBLE_EQ(model().maxMusicOffset(), 0);
    test::drag(&bar, {100, 27}, {200, 27});
    EXPECT_DOUBLE_EQ(offset(), 0);

    // Near the right edge the window keeps 24 points, cut by the bar's edge.
    model().setWaveform(test::waveform(70));
    model().setMusic(test::song(69));
    EXPECT_DOUBLE_EQ(bar.layoutNow().windowWidth, 24);
    EXPECT_DOUBLE_EQ(bar.windowRect().left(), 276);
}

TEST_F(MusicBarTest, WithoutAWaveformAnyDragResetsAndWithoutASongNoneWrites) {
    setUpSong(0.5);
    model().setWaveform(std::nullopt);
    MusicBar bar(model());
    test::renderWidget(bar, kBar);
    // A second of song across the bar: the window from 0.5 s to its right edge; the latest offset
    // is 0, so any drag sets it there.
    EXPECT_DOUBLE_EQ(bar.layoutNow().span, 1);
    EXPECT_EQ(bar.windowRect(), QRectF(140, 0, 140, 54));
    test::drag(&bar, {200, 27}, {260, 27});
    EXPECT_DOUBLE_EQ(offset(), 0);
    model().setMusic(std::nullopt);
    QSignalSpy changes(&model(), &AppModel::musicChanged);
    test::drag(&bar, {10, 27}, {100, 27});
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(MusicBarTest, ThePlayheadShowsOnlyWhilePlaying) {
    setUpSong(18.5);
    MusicBar bar(model());
    model().setPlayhead(5);
    test::renderWidget(bar, kBar);
    EXPECT_FALSE(bar.playheadX());
    model().setPlaying(true);
    const QImage image = test::renderWidget(bar, kBar);
    ASSERT_TRUE(bar.playheadX());
    EXPECT_DOUBLE_EQ(*bar.playheadX(), 4 * (18.5 + 5));
    EXPECT_TRUE(colorNear(pixelAt(image, {95, 50}), Theme::warn(), 4));
    // It never leaves the bar.
    model().setPlayhead(30);
    EXPECT_DOUBLE_EQ(*bar.playheadX(), 4 * (18.5 + 19));
    model().setMusic(test::song(60));
    EXPECT_DOUBLE_EQ(*bar.playheadX(), 278);
    model().setPlaying(false);
    EXPECT_FALSE(bar.playheadX());
}

TEST_F(MusicBarTest, ADisabledBarTakesNoDrags) {
    setUpSong(18.5);
    MusicBar bar(model());
    test::renderWidget(bar, kBar);
    QTest::mousePress(&bar, Qt::LeftButton, {}, {100, 27});
    QTest::mouseMove(&bar, {110, 27});
    // An export starts in the middle of the drag: it ends there.
    bar.setEnabled(false);
    EXPECT_FALSE(bar.dragOrigin());
    QTest::mouseMove(&bar, {150, 27});
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, {150, 27});
    EXPECT_DOUBLE_EQ(offset(), 21);
    test::drag(&bar, {100, 27}, {200, 27});
    EXPECT_DOUBLE_EQ(offset(), 21);
}

}  // namespace
}  // namespace reelsmith
