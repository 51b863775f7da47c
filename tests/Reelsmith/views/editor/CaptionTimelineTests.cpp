#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QSignalSpy>

#include "Reelcore/platform/Image.h"
#include "Reelsmith/editor/CaptionTimeline.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"
#include "views/editor/PageFixture.h"

namespace reelsmith {
namespace {

using reelcore::Caption;
using reelcore::ClipRange;
using reelcore::TapMarker;
using reelsmith::testing::frames;
using reelsmith::testing::sameTime;
using test::colorNear;
using test::over;
using test::pixelAt;
using test::white;
using Kind = CaptionTimeline::Hit::Kind;

constexpr int kLane = 59;  // the caption lane's middle
constexpr int kTapRow = 86;  // the tap dots' middle

class CaptionTimelineTest : public test::PageTest {
protected:
    // The timeline at `width` points over the model; the recording is 30 s.
    CaptionTimeline& timeline(int width = 300) {
        timeline_ = std::make_unique<CaptionTimeline>(model());
        test::renderWidget(*timeline_, QSizeF(width, CaptionTimeline::kHeight));
        return *timeline_;
    }
    QImage render() { return test::renderWidget(*timeline_, QSizeF(timeline_->size())); }
    double storedTime(const TapMarker& t) { return stored(t).time; }

    std::unique_ptr<CaptionTimeline> timeline_;
};

TEST_F(CaptionTimelineTest, MovingACaptionKeepsItsLengthWithinThePreview) {
    loadRecording({{0, 30}});  // D = 30 s, 10 points a second
    const Caption c = add(testing::caption("Hello", 5, 8));
    CaptionTimeline& line = timeline();
    ASSERT_EQ(line.pillRect(c.id), QRectF(50, 48, 30, 22));
    QSignalSpy writes(&model(), &AppModel::overlaysChanged);

    // One write per change of the drag: 1 s, 2 s, 3 s later.
    test::drag(&line, {65, kLane}, {95, kLane}, 3);
    EXPECT_EQ(writes.count(), 3);
    EXPECT_TRUE(sameTime(8, stored(c).start));
    EXPECT_TRUE(sameTime(11, stored(c).end));
    EXPECT_EQ(model().selection(), AppModel::Selection::caption(c.id));
    EXPECT_FALSE(line.origin());

    // Left past the start: stops at 0, 3 s long; the playhead 0.6 s in.
    test::drag(&line, {95, kLane}, {-100, kLane});
    EXPECT_TRUE(sameTime(0, stored(c).start));
    EXPECT_TRUE(sameTime(3, stored(c).end));
    EXPECT_TRUE(sameTime(0.6, model().playhead()));

    // Right past the end: its end stops at D.
    test::drag(&line, {15, kLane}, {400, kLane});
    EXPECT_TRUE(sameTime(27, stored(c).start));
    EXPECT_TRUE(sameTime(30, stored(c).end));
    EXPECT_TRUE(sameTime(27.6, model().playhead()));

    // Every change starts from where the drag began: back to the start, back in place.
    QTest::mousePress(&line, Qt::LeftButton, {}, {285, kLane});
    QTest::mouseMove(&line, {200, kLane});
    EXPECT_EQ(line.origin(), (CaptionTimeline::Origin{27, 30}));
    EXPECT_TRUE(sameTime(18.5, stored(c).start));
    QTest::mouseMove(&line, {285, kLane});
    QTest::mouseRelease(&line, Qt::LeftButton, {}, {285, kLane});
    EXPECT_TRUE(sameTime(27, stored(c).start));
    EXPECT_TRUE(sameTime(30, stored(c).end));
}

TEST_F(CaptionTimelineTest, ACaptionAsLongAsThePreviewStaysAtItsStart) {
    loadRecording({{0, 20}});
    const Caption c = add(testing::caption("All along", 0, 25));
    CaptionTimeline& line = timeline();
    test::drag(&line, {150, kLane}, {250, kLane});
    EXPECT_TRUE(sameTime(0, stored(c).start));
    EXPECT_TRUE(sameTime(20, stored(c).end));
}

TEST_F(CaptionTimelineTest, EdgesKeepTheCaptionAtLeastEightTenthsLong) {
    loadRecording({{0, 30}});
    const Caption c = add(testing::caption("Hello", 5, 8));
    CaptionTimeline& line = timeline();

    // The leading edge dragged far right stops 0.8 s before the end; the playhead 0.6 s in.
    EXPECT_EQ(line.hitTest({52, kLane}).kind, Kind::leadingEdge);
    test::drag(&line, {52, kLane}, {200, kLane});
    EXPECT_TRUE(sameTime(7.2, stored(c).start));
    EXPECT_TRUE(sameTime(8, stored(c).end));
    EXPECT_TRUE(sameTime(7.8, model().playhead()));

    // The trailing edge dragged far left stops 0.8 s after the start it had; the playhead 0.3 s
    // before the end, or at the start of a shorter caption.
    EXPECT_EQ(line.hitTest({79, kLane}).kind, Kind::trailingEdge);
    test::drag(&line, {79, kLane}, {-50, kLane});
    EXPECT_TRUE(sameTime(7.2, stored(c).start));
    EXPECT_TRUE(sameTime(8, stored(c).end));
    EXPECT_TRUE(sameTime(7.7, model().playhead()));

    // The trailing edge past D stops there; the leading edge past 0 there.
    test::drag(&line, {79, kLane}, {400, kLane});
    EXPECT_TRUE(sameTime(30, stored(c).end));
    EXPECT_TRUE(sameTime(29.7, model().playhead()));
    test::drag(&line, {73, kLane}, {-100, kLane});
    EXPECT_TRUE(sameTime(0, stored(c).start));
    EXPECT_TRUE(sameTime(30, stored(c).end));
}

TEST_F(CaptionTimelineTest, AShortCaptionShowsJustBeforeItsEnd) {
    loadRecording({{0, 15}});  // 40 points a second at 600
    const Caption c = add(testing::caption("Quick", 5, 5.5));
    CaptionTimeline& line = timeline(600);
    ASSERT_EQ(line.pillRect(c.id), QRectF(200, 48, 20, 22));
    test::drag(&line, {210, kLane}, {250, kLane});
    EXPECT_TRUE(sameTime(6, stored(c).start));
    EXPECT_TRUE(sameTime(6.5, stored(c).end));
    EXPECT_TRUE(sameTime(6.45, model().playhead()));
}

TEST_F(CaptionTimelineTest, CaptionsAreWrittenInRecordingTimeAcrossCuts) {
    loadRecording({{0, 10}, {20, 30}});  // D = 20 s, 15 points a second
    const Caption c = add(testing::caption("Across", 8, 9));
    CaptionTimeline& line = timeline();
    // 4 s later in the preview: 12–13, which the second clip shows at 22–23.
    test::drag(&line, {127, kLane}, {187, kLane});
    EXPECT_TRUE(sameTime(22, stored(c).start));
    EXPECT_TRUE(sameTime(23, stored(c).end));
    EXPECT_TRUE(sameTime(22.6, model().playhead()));
}

TEST_F(CaptionTimelineTest, AClickSelectsAlsoOnAPillsEnd) {
    loadRecording({{0, 30}});
    const Caption a = add(testing::caption("First", 5, 8));
    const Caption b = add(testing::caption("Tiny", 20, 20.5));
    CaptionTimeline& line = timeline();
    model().setPlayhead(1);
    QSignalSpy writes(&model(), &AppModel::overlaysChanged);
    // A press that moves less than 2 points is a click: select, and show the caption.
    QTest::mousePress(&line, Qt::LeftButton, {}, {65, kLane});
    QTest::mouseMove(&line, {66, kLane});
    QTest::mouseRelease(&line, Qt::LeftButton, {}, {66, kLane});
    EXPECT_EQ(model().selection(), AppModel::Selection::caption(a.id));
    EXPECT_TRUE(sameTime(5.6, model().playhead()));
    // A 10-point pill is all edge: a click there selects it too.
    ASSERT_EQ(line.pillRect(b.id), QRectF(200, 48, 10, 22));
    EXPECT_EQ(line.hitTest({205, kLane}).kind, Kind::trailingEdge);
    EXPECT_EQ(line.hitTest({202, kLane}).kind, Kind::leadingEdge);
    QTest::mouseClick(&line, Qt::LeftButton, {}, {202, kLane});
    EXPECT_EQ(model().selection(), AppModel::Selection::caption(b.id));
    EXPECT_EQ(writes.count(), 0);
}

TEST_F(CaptionTimelineTest, HitsTopFirst) {
    loadRecording({{0, 30}});
    const Caption under = add(testing::caption("Under", 5, 8));
    const Caption over = add(testing::caption("Over", 5, 8));
    const TapMarker t = add(test::tap(6));
    CaptionTimeline& line = timeline();
    EXPECT_EQ(line.hitTest({65, kLane}), (CaptionTimeline::Hit{Kind::pill, over.id}));
    EXPECT_EQ(line.hitTest({60, kTapRow}), (CaptionTimeline::Hit{Kind::dot, t.id}));
    EXPECT_EQ(line.hitTest({60, 78}), (CaptionTimeline::Hit{Kind::dot, t.id})) << "the dot's 20-point target";
    EXPECT_EQ(line.hitTest({150, 20}).kind, Kind::strip);
    EXPECT_EQ(line.hitTest({150, kLane}).kind, Kind::none) << "the lanes take no hits";
    EXPECT_EQ(line.hitTest({150, 94}).kind, Kind::none);
    (void)under;

    // Column-resize pointer over the ends, the arrow elsewhere; help from what lies there.
    test::hover(&line, {51, kLane});
    EXPECT_EQ(line.cursor().shape(), Qt::SplitHCursor);
    test::hover(&line, {65, kLane});
    EXPECT_EQ(line.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(line.helpAt({65, kLane}), QStringLiteral("Over"));
    EXPECT_EQ(line.helpAt({79, kLane}), QStringLiteral("Over"));
    EXPECT_EQ(line.helpAt({60, kTapRow}), QStringLiteral("Tap at 0:06.00 · Ctrl+⌫ removes it"));
    EXPECT_EQ(line.helpAt({150, 20}), QString());
}

TEST_F(CaptionTimelineTest, TapsSnapOnTheRecordingsClockAndJumpCuts) {
    loadRecording({{0, 10}, {20, 30}});  // D = 20 s, 15 points a second
    const TapMarker t = add(test::tap(9));
    CaptionTimeline& line = timeline();
    ASSERT_EQ(line.dotCentre(t.id), QPointF(135, kTapRow));

    // A click selects it and puts the playhead on it.
    QTest::mouseClick(&line, Qt::LeftButton, {}, {135, kTapRow});
    EXPECT_EQ(model().selection(), AppModel::Selection::tap(t.id));
    EXPECT_TRUE(sameTime(9, model().playhead()));
    model().setSelection(std::nullopt);

    // 2 s later in the preview lies in the second clip.
    test::drag(&line, {135, kTapRow}, {165, kTapRow});
    EXPECT_TRUE(sameTime(21, storedTime(t)));
    EXPECT_TRUE(sameTime(21, model().playhead()));
    EXPECT_EQ(model().selection(), AppModel::Selection::tap(t.id));
    EXPECT_FALSE(line.origin());

    // Far right stops 0.1 s before the end; far left at the start.
    test::drag(&line, {165, kTapRow}, {600, kTapRow});
    EXPECT_TRUE(sameTime(29.9, storedTime(t)));
    test::drag(&line, {298, kTapRow}, {-40, kTapRow});
    EXPECT_TRUE(sameTime(0, storedTime(t)));
}

TEST_F(CaptionTimelineTest, ATapLandsOnAFrameOfTheRecording) {
    // The clip starts 0.26 s in, off the frame grid: a tap snapped on the preview's clock would
    // lie off it in the recording.
    loadRecording({{0.26, 20.26}});  // 15 points a second
    const TapMarker t = add(test::tap(5.26));
    CaptionTimeline& line = timeline();
    // 2 points later: 5.1333 s of preview, 5.3933 s of recording, the frame at 5.4 s.
    test::drag(&line, {75, kTapRow}, {77, kTapRow}, 2);
    EXPECT_TRUE(sameTime(frames(162), storedTime(t)));
    EXPECT_TRUE(sameTime(frames(162), model().playhead()));
}

TEST_F(CaptionTimelineTest, ScrubbingMovesThePlayheadOnTheFrameGrid) {
    loadRecording({{0, 10}, {20, 30}});
    const Caption c = add(testing::caption("Hello", 1, 3));
    model().setSelection(AppModel::Selection::caption(c.id));
    CaptionTimeline& line = timeline(280);  // 14 points a second
    QSignalSpy writes(&model(), &AppModel::overlaysChanged);
    // A plain press scrubs: 140 points is 10 s of preview, the second clip's start.
    QTest::mousePress(&line, Qt::LeftButton, {}, {140, 20});
    EXPECT_TRUE(sameTime(20, model().playhead()));
    // Past the end: the recording time of the last frame.
    QTest::mouseMove(&line, {500, 20});
    EXPECT_TRUE(sameTime(30 - frames(1), model().playhead()));
    QTest::mouseMove(&line, {-30, 20});
    EXPECT_TRUE(sameTime(0, model().playhead()));
    // 46 points is 3.2857 s: the frame at 3.3 s; in the second clip, 20 s on.
    QTest::mouseMove(&line, {46, 20});
    EXPECT_TRUE(sameTime(frames(99), model().playhead()));
    QTest::mouseMove(&line, {150, 20});
    EXPECT_TRUE(sameTime(20 + frames(21), model().playhead()));
    QTest::mouseRelease(&line, Qt::LeftButton, {}, {150, 20});
    EXPECT_EQ(model().selection(), AppModel::Selection::caption(c.id));
    EXPECT_EQ(writes.count(), 0);
    EXPECT_FALSE(line.origin());
}

TEST_F(CaptionTimelineTest, HintsAndHiddenCaptionsAndTaps) {
    // No plan, no clips: D = 0, and a press scrubs to 0.
    model().setClips({});
    CaptionTimeline& empty = timeline();
    EXPECT_DOUBLE_EQ(empty.pointsPerSecond(), 3000);
    EXPECT_EQ(empty.captionHint(), QStringLiteral("Captions appear here"));
    EXPECT_EQ(empty.tapHint(), QStringLiteral("Click the preview to add taps"));
    model().setPlayhead(4);
    QTest::mouseClick(&empty, Qt::LeftButton, {}, {100, 20});
    EXPECT_EQ(model().playhead(), 0);

    loadRecording({{0, 10}, {20, 30}});
    const Caption inCut = add(testing::caption("In the cut", 12, 18));
    const Caption instant = add(testing::caption("Instant", 5, 5));
    const TapMarker outside = add(test::tap(15));
    CaptionTimeline& line = timeline();
    EXPECT_FALSE(line.pillRect(inCut.id));
    EXPECT_FALSE(line.pillRect(instant.id));
    EXPECT_FALSE(line.dotCentre(outside.id));
    EXPECT_EQ(line.captionHint(), QStringLiteral("No caption in these clips"));
    EXPECT_EQ(line.tapHint(), QString()) << "taps exist, none shows: neither dots nor a hint";
    // A caption across the cut shows.
    const Caption across = add(testing::caption("Across", 9, 21));
    EXPECT_EQ(line.pillRect(across.id), QRectF(135, 48, 30, 22));
    EXPECT_EQ(line.captionHint(), QString());
}

TEST_F(CaptionTimelineTest, PaintsPillsDotsAndThePlayhead) {
    loadRecording({{0, 30}});
    const Caption plain = add(testing::caption("Plain", 2, 6));
    const Caption chosen = add(testing::caption("Chosen", 8, 12));
    const Caption warned =
        add(testing::caption("A caption with far too many words to read in the short time it is shown", 14, 16));
    const TapMarker dot = add(test::tap(20));
    const TapMarker picked = add(test::tap(25));
    model().setSelection(AppModel::Selection::caption(chosen.id));
    ASSERT_FALSE(model().issues(warned.id).empty());
    timeline();
    model().setPlayhead(27);
    QImage image = render();

    const QColor lane = Theme::fill();
    // Unselected idle at 32 %, selected at 62 %, warned amber; borders white at 18 % and 85 %.
    EXPECT_TRUE(colorNear(pixelAt(image, {40, 68}), over(Theme::withOpacity(Theme::idle(), 0.32), lane), 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {100, 68}), over(Theme::withOpacity(Theme::idle(), 0.62), lane), 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {155, 68}), over(Theme::withOpacity(Theme::warn(), 0.32), lane), 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {40, 48.25}),
                          over(white(0.18), over(Theme::withOpacity(Theme::idle(), 0.32), lane)), 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {100, 48.25}),
                          over(white(0.85), over(Theme::withOpacity(Theme::idle(), 0.62), lane)), 4));
    // The lanes' fill beside the pills; nothing between the lanes.
    EXPECT_TRUE(colorNear(pixelAt(image, {250, 50}), lane));
    EXPECT_EQ(pixelAt(image, {250, 75}).alpha(), 0);
    // Dots: white at 85 %, the selected one blue.
    EXPECT_TRUE(colorNear(pixelAt(image, {200, kTapRow}), over(white(0.85), lane), 4));
    model().setSelection(AppModel::Selection::tap(picked.id));
    image = render();
    EXPECT_TRUE(colorNear(pixelAt(image, {250, kTapRow}), Theme::note(), 4));
    (void)dot;
    // The playhead: a white line across, centred on 27 s, with its handle on top.
    EXPECT_TRUE(colorNear(pixelAt(image, {270, 30}), Qt::white, 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {270, 94}), Qt::white, 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {274, 3}), Qt::white, 4));
    EXPECT_FALSE(colorNear(pixelAt(image, {274, 30}), Qt::white, 40));
    // An empty filmstrip is a plain fill.
    EXPECT_TRUE(colorNear(pixelAt(image, {150, 20}), Theme::fill()));
}

TEST_F(CaptionTimelineTest, APileOfCaptionsPaintsOnlyThePillsThatShow) {
    loadRecording({{0, 30}});  // 10 points a second
    // Two thousand captions at one time, and three apart from them and from each other.
    std::vector<Caption> captions;
    for (int i = 0; i < 2000; ++i) captions.push_back(testing::caption("Pile " + std::to_string(i), 10, 13));
    for (const double start : {2.0, 20.0, 24.0}) captions.push_back(testing::caption("Apart", start, start + 2));
    reelcore::Overlays overlays = model().overlays();
    overlays.captions = captions;
    model().setOverlays(overlays);
    CaptionTimeline& line = timeline();
    const std::vector<reelcore::Uuid> painted = line.paintedPills(2);
    // The topmost of the pile, with the few under it that still tint it, and every one apart.
    ASSERT_EQ(painted.size(), size_t(CaptionTimeline::kDeepestPills) + 3);
    for (size_t k = 0; k < size_t(CaptionTimeline::kDeepestPills); ++k)
        EXPECT_EQ(painted[k], captions[2000 - CaptionTimeline::kDeepestPills + k].id);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(painted[CaptionTimeline::kDeepestPills + k], captions[2000 + k].id);

    // The pile looks as a pile of all its pills would: the lane's colour all but covered.
    const QImage image = render();
    const QColor pile = pixelAt(image, {115, kLane + 6});
    QColor full = Theme::fill();
    for (int i = 0; i < 64; ++i) full = over(Theme::withOpacity(Theme::idle(), 0.32), full);
    EXPECT_TRUE(colorNear(pile, full, 16));
    // The playhead moves over the pills without painting them anew.
    model().setPlayhead(5);
    EXPECT_TRUE(colorNear(pixelAt(render(), {115, kLane + 6}), pile, 1));
}

TEST_F(CaptionTimelineTest, TheTrackLiesInsideTheMargins) {
    loadRecording({{0, 30}});
    const Caption c = add(testing::caption("Hello", 5, 8));
    const TapMarker t = add(test::tap(6));
    timeline_ = std::make_unique<CaptionTimeline>(model());
    timeline_->setContentsMargins(5, 0, 5, 0);
    CaptionTimeline& line = *timeline_;
    const QImage image = test::renderWidget(line, {310, CaptionTimeline::kHeight});
    EXPECT_DOUBLE_EQ(line.pointsPerSecond(), 10);
    EXPECT_EQ(line.pillRect(c.id), QRectF(55, 48, 30, 22));
    EXPECT_EQ(line.dotCentre(t.id), QPointF(65, kTapRow));
    EXPECT_EQ(line.hitTest({3, 20}).kind, Kind::none);
    EXPECT_EQ(line.hitTest({6, 20}).kind, Kind::strip);
    // The playhead at 0 shows its whole handle; the strip starts 5 points in.
    EXPECT_TRUE(colorNear(pixelAt(image, {1, 3}), Qt::white, 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {304.75, 20}), over(Theme::hairline(), Theme::fill())));
    EXPECT_EQ(pixelAt(image, {305.25, 20}).alpha(), 0);
    model().setPlayhead(9);
    QTest::mouseClick(&line, Qt::LeftButton, {}, {5, 20});
    EXPECT_EQ(model().playhead(), 0);
    QTest::mouseClick(&line, Qt::LeftButton, {}, {155, 20});
    EXPECT_TRUE(sameTime(15, model().playhead()));
}

reelsmith::FilmstripPicture picture(reelcore::platform::Color color) {
    auto image = std::make_shared<reelcore::platform::RgbaImage>(16, 8);
    reelcore::platform::fill(*image, color);
    return image;
}

TEST_F(CaptionTimelineTest, TheFilmstripShowsTheKeptClipsWithCutMarks) {
    loadRecording({{0, 10}, {20, 30}});
    // Three pictures of the 30 s recording: one per 10 s.
    peer().setFilmstrip({picture({1, 0, 0}), picture({0, 1, 0}), picture({0, 0, 1})});
    CaptionTimeline& line = timeline();
    const QImage image = render();
    auto strip = [](const QColor& c) { return Theme::withOpacity(c, 0.85); };
    EXPECT_TRUE(colorNear(pixelAt(image, {75, 20}), strip(Qt::red), 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {225, 20}), strip(Qt::blue), 4));
    // The cut: a black bar with a white line down its middle.
    EXPECT_TRUE(colorNear(pixelAt(image, {148.5, 20}), strip(Qt::black), 4));
    EXPECT_TRUE(colorNear(pixelAt(image, {150, 20}), strip(over(white(0.7), Qt::black)), 4));
    // One clip: no cut.
    model().setClips({{0, 30}});
    const QImage whole = render();
    EXPECT_TRUE(colorNear(pixelAt(whole, {150, 20}), strip(Qt::green), 4));
    EXPECT_TRUE(colorNear(pixelAt(whole, {99.5, 20}), strip(Qt::red), 4));
    EXPECT_TRUE(colorNear(pixelAt(whole, {100.5, 20}), strip(Qt::green), 4));
    (void)line;
}

}  // namespace
}  // namespace reelsmith
