/*
 * Checks the clock text, the length gauge and the Stop button of the recording screen. The first
 * two tests call the static arithmetic directly. The others put a RecordingView on the model, and
 * those that look at the picture probe pixels at offsets from layout().gauge. The time shown is
 * the distance from the model's start to the fake clock, so a test sets the clock and renders
 * again instead of waiting.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Reelsmith/shell/RecordingView.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/PrimaryButton.h"
#include "Reelsmith/theme/Theme.h"
#include "views/screens/ScreenFixture.h"

namespace reelsmith::testing {
namespace {

using Phase = AppModel::Phase;
using test::colorNear;
using test::pixelAt;

const reelcore::SimulatorDevice phoneDevice{"UDID-1", "iPhone 17 Pro Max", "Booted", std::nullopt, "iOS 26.1"};
const reelcore::SimulatorDevice tabletDevice{"UDID-2", "iPad Air", "Booted", std::nullopt, "iOS 26.1"};

// Seconds are cut, not rounded, so 59.9 stays at 0:59. Minutes run on without an hours part: 4503
// s is 75 × 60 + 3, shown as 75:03. Times below zero show 0:00.
TEST(RecordingClock, DropsTheFractionAndCountsMinutesPastAnHour) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},     {7, "0:07"},     {59.9, "0:59"}, {61.5, "1:01"},
                 {720, "12:00"}, {4503, "75:03"}, {-3, "0:00"},   {-0.4, "0:00"}};
    for (const auto& c : cases) EXPECT_EQ(RecordingView::clock(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(LengthGaugeGeometry, EightPointsASecondWithTheBandFromFifteenToThirty) {
    // The recording screen's gauge: 320 points for 40 s.
    const struct {
        double elapsed;
        qreal take;
        bool green;
    } cases[] = {{0, 6, false}, {14.9, 119.2, false}, {15, 120, true}, {30, 240, true}, {45, 320, true}, {-2, 6, false}};
    // 320 points over 40 s make 8 points a second, so 14.9 s gives 119.2. The width is held
    // between 6 and the full gauge: 0 s and -2 s both give 6, and 45 s, which would be 360, gives
    // 320. Green starts at exactly 15 s and does not end at 30.
    for (const auto& c : cases) {
        EXPECT_NEAR(LengthGauge::takeWidth(320, c.elapsed, 40), c.take, 1e-9) << c.elapsed;
        EXPECT_EQ(LengthGauge::takeColor(c.elapsed), c.green ? Theme::pass() : Theme::record()) << c.elapsed;
    }
    EXPECT_DOUBLE_EQ(LengthGauge::x(320, 15, 40), 120);
    EXPECT_DOUBLE_EQ(LengthGauge::x(320, 30, 40), 240);
    // A mark's text starts 12 points left of its time: 120 - 12 = 108 and 240 - 12 = 228.
    EXPECT_DOUBLE_EQ(LengthGauge::markX(320, 15, 40), 108);
    EXPECT_DOUBLE_EQ(LengthGauge::markX(320, 30, 40), 228);
}

class RecordingScreen : public ScreenTest {
protected:
    // The screen `seconds` into a take, by the model's clock.
    QImage renderAt(RecordingView& view, double seconds) {
        // Rounded rather than cut, since a product such as 17.4 × 1000 may come out a hair below
        // the whole millisecond and would then lose one.
        fakes.clock->time = started.addMSecs(qint64(std::llround(seconds * 1000)));
        return test::renderWidget(view, QSizeF(1000, 560));
    }

    QDateTime started = QDateTime(QDate(2026, 3, 4), QTime(9, 41, 0), Qt::UTC);
};

TEST_F(RecordingScreen, GaugeDrawsTheTakeRedUntilFifteenSecondsThenGreen) {
    AppModel& m = model();
    // Phase and start are set directly, without going through startRecording(), so there is no
    // simulator call to answer.
    m.setForSnapshot(Phase::recording, started);
    RecordingView view(m);
    const struct {
        double seconds;
        qreal take;
        const char* clock;
    } cases[] = {{0, 6, "0:00"}, {14.9, 119.2, "0:14"}, {15, 120, "0:15"}, {30, 240, "0:30"}, {45, 320, "0:45"}};
    for (const auto& c : cases) {
        const QImage image = renderAt(view, c.seconds);
        EXPECT_EQ(view.shownClock(), QString::fromUtf8(c.clock));
        const QRectF gauge = view.layout().gauge;
        EXPECT_EQ(gauge.width(), 320);
        // The view is rendered 1000 points wide, so a centred gauge has its middle at 500.
        EXPECT_NEAR(gauge.center().x(), 500, 1e-9);
        const QColor& take = c.seconds >= 15 ? Theme::pass() : Theme::record();
        // The take's colour up to its end, and not past it.
        const qreal y = gauge.top() + 3;
        EXPECT_TRUE(colorNear(pixelAt(image, {gauge.left() + 3, y}), take)) << c.seconds;
        // Together with the probe above this covers both ends of the take. For the shortest one, 6
        // points wide, the two probes lie at 3 and 2.5, still inside it.
        EXPECT_TRUE(colorNear(pixelAt(image, {gauge.left() + c.take - 3.5, y}), take)) << c.seconds;
        // At 45 s the take fills the gauge, which leaves no track beyond it to look at.
        if (c.take < 320) {
            // The wide tolerance makes this stricter: the pixel has to differ clearly from the
            // take's colour, not just by a shade.
            EXPECT_FALSE(colorNear(pixelAt(image, {gauge.left() + c.take + 0.5, y}), take, 40)) << c.seconds;
        }
    }
}

TEST_F(RecordingScreen, BandAndMarksSitUnderTheirTimes) {
    AppModel& m = model();
    m.setForSnapshot(Phase::recording, started);
    RecordingView view(m);
    // Five seconds make a take of 40 points, which ends before the leftmost probe at 60. The
    // probes below therefore see track and band, not the take.
    const QImage image = renderAt(view, 5);
    const QRectF gauge = view.layout().gauge;
    const qreal y = gauge.top() + 3;
    // Inside the band the faint green lies over the track; left and right of it only the track.
    const QColor inBand = pixelAt(image, {gauge.left() + 180, y});
    // (Both outside points lie as far from the centre, so the clock's red glow under them is the same.)
    const QColor beforeBand = pixelAt(image, {gauge.left() + 60, y});
    const QColor afterBand = pixelAt(image, {gauge.left() + 260, y});
    // Green minus red is compared rather than green alone, so a pixel that is merely brighter does
    // not pass for a greener one.
    EXPECT_GT(inBand.green() - inBand.red(), beforeBand.green() - beforeBand.red() + 20);
    EXPECT_TRUE(colorNear(beforeBand, afterBand, 2));
    // Probes one point to each side of both edges. For the left edge, 120, the inner side is to
    // the right; for the right edge, 240, it is to the left, and the test against 200 tells them
    // apart.
    for (qreal edge : {120.0, 240.0}) {
        const QColor in = pixelAt(image, {gauge.left() + edge + (edge < 200 ? 1 : -1), y});
        const QColor out = pixelAt(image, {gauge.left() + edge + (edge < 200 ? -1 : 1), y});
        EXPECT_GT(in.green() - in.red(), out.green() - out.red() + 10) << edge;
    }
    // Each mark's text starts 12 points before its time: ink right after the start, none before.
    auto inkIn = [&](qreal from, qreal to) {
        // Counts samples taken every half point that are solid enough to be text, in a strip
        // starting 12 points below the gauge's top.
        int ink = 0;
        for (qreal x = from; x < to; x += 0.5)
            for (qreal dy = 0; dy < LengthGauge::kMarks; dy += 0.5)
                if (pixelAt(image, {gauge.left() + x, gauge.top() + 12 + dy}).alpha() > 60) ++ink;
        return ink;
    };
    for (qreal mark : {108.0, 228.0}) {
        // For the mark at 108 this looks from 108 to 114 for ink, and the next line from 104 to
        // 107.5 for none.
        EXPECT_GT(inkIn(mark, mark + 6), 0) << mark;
        EXPECT_EQ(inkIn(mark - 4, mark - 0.5), 0) << mark;
    }
}

TEST_F(RecordingScreen, NamesTheFirstBootedSimulatorAndCountsFromTheModelsStart) {
    AppModel& m = model();
    m.setForSnapshot(Phase::recording, started);
    RecordingView view(m);
    // Takes the first TextLabel found in the view, so another label placed ahead of the subtitle
    // would break this test.
    auto* subtitle = view.findChild<TextLabel*>();
    ASSERT_NE(subtitle, nullptr);
    // With no booted device known, the text falls back to a general name.
    EXPECT_EQ(subtitle->text(), QStringLiteral("Recording Simulator"));

    m.setBootedDevices({phoneDevice, tabletDevice});
    renderAt(view, 17.4);
    EXPECT_EQ(view.shownClock(), QStringLiteral("0:17"));
    // The elapsed time keeps its fraction, which the gauge needs for its width; just the clock
    // text drops it.
    EXPECT_DOUBLE_EQ(view.shownElapsed(), 17.4);
    EXPECT_EQ(subtitle->text(), QStringLiteral("Recording iPhone 17 Pro Max"));
    EXPECT_EQ(subtitle->accessibleName(), QStringLiteral("Recording iPhone 17 Pro Max"));
    // Centred under the clock, with Stop below the gauge.
    const RecordingView::Layout layout = view.layout();
    EXPECT_NEAR(subtitle->geometry().center().x(), 500, 1);
    EXPECT_NEAR(view.stopButton()->geometry().center().x(), 500, 1);
    EXPECT_NEAR(view.stopButton()->geometry().top(), layout.gauge.bottom() + 14 + 8, 1);
    EXPECT_EQ(view.stopButton()->title(), QStringLiteral("Stop"));

    // A clock set back, or no start at all, shows 0:00 and the red stub.
    renderAt(view, -3);
    EXPECT_EQ(view.shownClock(), QStringLiteral("0:00"));
    m.setForSnapshot(Phase::recording, std::nullopt);
    // Without a start there is nothing to count from, so a clock 100 s on still gives 0:00.
    const QImage none = renderAt(view, 100);
    EXPECT_EQ(view.shownClock(), QStringLiteral("0:00"));
    EXPECT_TRUE(colorNear(pixelAt(none, {view.layout().gauge.left() + 3, view.layout().gauge.top() + 3}), Theme::record()));
}

TEST_F(RecordingScreen, TicksOnlyWhileShown) {
    AppModel& m = model();
    m.setForSnapshot(Phase::recording, started);
    RecordingView view(m);
    // Building the view is not enough to start its ticking. Rendering shows it and starts the
    // ticking, and hiding it has to end that again.
    EXPECT_FALSE(view.isTicking());
    test::renderWidget(view, QSizeF(800, 500));
    EXPECT_TRUE(view.isTicking());
    view.hide();
    EXPECT_FALSE(view.isTicking());
}

TEST_F(RecordingScreen, ControlRStopsTheTake) {
    AppModel& m = model();
    // Gives the take a folder of its own under the temporary directory, which the end of the test
    // removes.
    fakes.places->movies = QDir::tempPath().toStdString() + "/reelsmith-recording-view-test";
    m.startRecording();
    waitForCall(fakes.simulator->devices);
    // startRecording() first asks for the booted devices and goes no further until the test
    // answers; one booted phone lets it go on.
    fakes.simulator->devices.last().finish({phoneDevice});
    settle();
    // Cleaning the status bar is a step that may come before the recording. It is answered if it
    // was asked for, as the phase might not move on otherwise.
    if (fakes.simulator->cleans.size() > 0) {
        fakes.simulator->cleans.last().finish(Done{});
        settle();
    }
    ASSERT_EQ(m.phase(), Phase::recording);
    ASSERT_EQ(fakes.simulator->recordings.size(), 1u);

    RecordingView view(m);
    activate(view);
    press(view, Qt::Key_R, Qt::ControlModifier);
    // The button shows itself pressed for a moment before it clicks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fakes.simulator->recordings[0]->stops.size() == 1; }, 2000));
    // The start time is dropped as soon as the stop is asked for; the test has not answered the
    // stop at this point.
    EXPECT_FALSE(m.recordingStarted().has_value());
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed removal does not fail the test.
    std::filesystem::remove_all(fakes.places->movies, ignored);
}

}  // namespace
}  // namespace reelsmith::testing
