/*
 * Plays a short generated movie through the preview player and checks which times it reports and
 * which frame it shows. Harness gives the player a clock factory that hands out a FakeClock, so
 * the tests decide how far playback has come. They wait for the first frame, which starts the
 * clock, then set the clock and let the event loop run until the player has followed. One test
 * uses the real clock instead, and the last one paints frames in a PlayerView without any player.
 */
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QImage>
#include <QMediaDevices>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "Reelcore/render/LivePreview.h"
#include "Reelsmith/editor/PlaybackClock.h"
#include "Reelsmith/editor/PlayerView.h"
#include "Reelsmith/editor/PreviewPlayer.h"
#include "support/MovieFixtures.h"

using namespace reelsmith;
using namespace reelcore;

namespace {

// A clock the test moves by hand.
class FakeClock : public PlaybackClock {
public:
    // Seconds since the start. It changes only when a test writes it or start() sets it back to 0.
    double now = 0;
    bool running = false;
    int starts = 0;
    void start(std::shared_ptr<LoopedSound>) override {
        now = 0;
        running = true;
        ++starts;
    }
    void stop() override { running = false; }
    double time() const override { return now; }
};

// Three seconds of test pattern at 10 fps, 64×128, without sound.
std::shared_ptr<const LivePreviewItem> smallItem() {
    const auto movie = reelcore::testing::makeOnce(
        "player-small.mov", {"-f", "lavfi", "-i", "testsrc2=s=64x128:r=10:d=3", "-c:v", "libx264", "-preset",
                             "superfast", "-g", "10", "-pix_fmt", "yuv420p"});
    // One clip that covers the whole source, so preview time and source time are the same.
    ExportPlan plan;
    plan.sourceSize = plan.outputSize = {64, 128};
    plan.sourceDuration = 3;
    plan.clips = {{0, 3}};
    plan.sourceSeconds = plan.duration = 3;
    // 90 frames in 3 s are 30 a second, so one picture of the 10 fps source serves three preview
    // frames. The tests step the clock by 1/30 s for this reason.
    plan.frameCount = 90;
    return LivePreview::playerItem(movie, plan, ExportOptions());
}

struct Harness {
    // The clock of the latest run, null before there is one. The player owns it, so the pointer
    // must not be used once the player is gone.
    FakeClock* clock = nullptr;
    // The factory captures this harness by address, so a Harness must stay where it was made.
    std::unique_ptr<PreviewPlayer> player = std::make_unique<PreviewPlayer>(nullptr, [this](double) {
        auto made = std::make_unique<FakeClock>();
        clock = made.get();
        return made;
    });

    // Waits for the run's first frame, which starts the clock.
    bool started() {
        return QTest::qWaitFor([&] { return clock && clock->running && player->frame(); }, 10'000);
    }
};

TEST(PreviewPlayer, ReportsTheTimeOncePerFrameAndWrapsToTheLoopStart) {
    Harness h;
    std::vector<double> times;
    // The loop runs from 0 to 1 s and playback enters it at 0.5.
    h.player->play(smallItem(), PlaybackLoop(0, 1, 0.5), [&](double t) { times.push_back(t); });
    ASSERT_TRUE(h.started());
    ASSERT_TRUE(QTest::qWaitFor([&] { return times.size() == 1; }, 2000));
    // Two clock seconds, moved one frame at a time.
    for (int k = 1; k <= 60; ++k) {
        // The extra millisecond puts the clock just past the frame's start, so rounding can't
        // yield the frame before.
        h.clock->now = k / 30.0 + 0.001;
        // The next step waits for this one's report; a clock that moved on sooner could skip a
        // frame and its report.
        ASSERT_TRUE(QTest::qWaitFor([&] { return times.size() == size_t(k + 1); }, 2000)) << k;
    }
    // Time for surplus reports to arrive before the count: one at the start and one for each of
    // the 60 steps.
    QTest::qWait(100);
    EXPECT_EQ(times.size(), 61u);
    EXPECT_NEAR(times.front(), 0.5, 1e-9);
    // From 0.5 to the loop's end, then back to its start, not to 0.5.
    EXPECT_NEAR(times[14], 0.5 + 14 / 30.0 + 0.001, 1e-6);
    // Step 15 is half a second on: 0.5 + 0.5 reaches the loop's end, so the time is 0 plus the
    // extra millisecond. Step 45 comes one whole loop later and gives the same.
    EXPECT_NEAR(times[15], 0.001, 1e-6);
    EXPECT_NEAR(times[45], 0.001, 1e-6);
    for (double t : times) EXPECT_TRUE(t >= 0 && t < 1) << t;
    // The picture follows: the frame on show is the one due at the clock.
    EXPECT_EQ(h.player->frame()->index, 60);
}

TEST(PreviewPlayer, ASecondPlayLeavesOneStream) {
    Harness h;
    QSignalSpy playing(h.player.get(), &PreviewPlayer::isPlayingChanged);
    int first = 0, second = 0;
    h.player->play(smallItem(), PlaybackLoop(0, 3, 0), [&](double) { ++first; });
    ASSERT_TRUE(h.started());
    // Kept for comparison and never followed, since the second play may destroy that clock.
    FakeClock* firstClock = h.clock;
    h.player->play(smallItem(), PlaybackLoop(0, 3, 1), [&](double) { ++second; });
    EXPECT_NE(h.clock, firstClock);
    ASSERT_TRUE(h.started());
    // Taken after the second run has started: reports of the first up to here are allowed, later
    // ones are not.
    const int firstCalls = first;
    for (int k = 1; k <= 10; ++k) {
        h.clock->now = k / 30.0 + 0.001;
        ASSERT_TRUE(QTest::qWaitFor([&] { return second == k + 1; }, 2000)) << k;
    }
    EXPECT_EQ(first, firstCalls);
    // The player goes from playing to playing, so the change is signalled once, for the first
    // play.
    EXPECT_EQ(playing.count(), 1);
    // The second run enters its loop at 1 s. A frame carries its own exact time, without the
    // clock's extra millisecond.
    EXPECT_NEAR(h.player->frame()->previewTime, 1 + 10 / 30.0, 1e-9);
}

TEST(PreviewPlayer, StopsReportingOnRemoveAndOnPause) {
    Harness h;
    // Nothing installed: nothing happens.
    h.player->removeObservers();
    EXPECT_FALSE(h.player->isPlaying());

    QSignalSpy playing(h.player.get(), &PreviewPlayer::isPlayingChanged);
    int calls = 0;
    h.player->play(smallItem(), PlaybackLoop(0, 3, 0), [&](double) { ++calls; });
    ASSERT_TRUE(h.started());
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 2000));
    h.player->removeObservers();
    h.clock->now = 0.2;
    // 0.2 s at 30 frames a second is frame 6.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.player->frame()->index == 6; }, 2000));  // the picture goes on
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(h.player->isPlaying());

    h.player->play(smallItem(), PlaybackLoop(0, 3, 0), [&](double) { ++calls; });
    ASSERT_TRUE(h.started());
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, 2000));
    h.player->pause();
    // A second pause changes nothing and must not signal again.
    h.player->pause();
    h.clock->now = 0.5;
    QTest::qWait(150);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(h.player->isPlaying());
    // One signal for the first play and one for the pause. The play in between found the player
    // already playing.
    ASSERT_EQ(playing.count(), 2);
    EXPECT_EQ(playing.at(1).at(0).toBool(), false);
}

TEST(PreviewPlayer, CanGoAwayWhilePlaying) {
    Harness h;
    int calls = 0;
    h.player->play(smallItem(), PlaybackLoop(0, 3, 0), [&](double) { ++calls; });
    ASSERT_TRUE(h.started());
    // Makes frame 30 due, so the player is destroyed with work outstanding. The harness's clock
    // pointer is stale after that.
    h.clock->now = 1;
    h.player.reset();
    QTest::qWait(100);  // queued frames of the gone player are dropped
    SUCCEED();
}

TEST(PreviewPlayer, RunsByRealTimeWithoutASoundDevice) {
    // The checks below hold only where no output exists; elsewhere a sound clock may be made.
    if (!QMediaDevices::defaultAudioOutput().isNull()) GTEST_SKIP() << "this machine has a sound output";
    EXPECT_FALSE(AudioSinkClock::sampleRate());
    EXPECT_EQ(PreviewPlayer::soundSampleRate(), 44'100);
    EXPECT_TRUE(dynamic_cast<SteadyClock*>(AudioSinkClock::make(44'100).get()));
    PreviewPlayer player;
    // An empty callback is allowed: the picture plays without anyone being told the time.
    player.play(smallItem(), PlaybackLoop(0, 3, 0), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.frame() && player.frame()->index >= 6; }, 10'000));
    // Frame 6 is due at 0.2 s; the lower bound leaves some slack.
    EXPECT_GT(player.clockTime(), 0.15);
}

TEST(PlayerView, LetterboxesAnotherAspectRatio) {
    auto frame = std::make_shared<LivePreviewPlayback::Frame>();
    frame->width = 40;
    frame->height = 80;
    // The bytes are in the order blue, green, red, alpha.
    for (int i = 0; i < 40 * 80; ++i) frame->bgra.insert(frame->bgra.end(), {0, 0, 255, 255});  // red
    PlayerView view(nullptr);
    view.resize(200, 200);
    view.setFrame(frame);
    // Two pixels to a point, so 400 pixels hold the view's 200 points.
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    view.render(&image);
    // A 1:2 picture in a square: 100 × 200 points in the middle, black bars either side.
    const auto at = [&](int x, int y) { return image.pixelColor(x * 2, y * 2); };
    EXPECT_EQ(at(10, 100), QColor(Qt::black));
    // The picture spans 50 to 150 across; the samples lie 2 points to either side of its edges.
    EXPECT_EQ(at(48, 100), QColor(Qt::black));
    EXPECT_EQ(at(52, 100), QColor(Qt::red));
    EXPECT_EQ(at(100, 2), QColor(Qt::red));
    EXPECT_EQ(at(148, 198), QColor(Qt::red));
    EXPECT_EQ(at(152, 100), QColor(Qt::black));
    EXPECT_EQ(PlayerView::fitted(QRectF(0, 0, 200, 200), 0.5), QRectF(50, 0, 100, 200));

    // Before a playback's first frame, the picture below (the stage's still) stays in sight.
    QWidget below;
    below.resize(200, 200);
    below.setAutoFillBackground(true);
    QPalette palette = below.palette();
    palette.setColor(QPalette::Window, Qt::green);
    below.setPalette(palette);
    PlayerView over(nullptr, &below);
    over.setGeometry(0, 0, 200, 200);
    over.setFrame(frame);
    // Taking the frame away must also take the black bars away, or they would cover the still
    // below.
    over.setFrame(nullptr);
    image.fill(Qt::white);
    below.render(&image);
    EXPECT_EQ(at(100, 100), QColor(Qt::green));
    EXPECT_EQ(at(10, 100), QColor(Qt::green));
    // The other direction: a 4:1 picture 200 wide is 50 high, which leaves 25 above and below.
    EXPECT_EQ(PlayerView::fitted(QRectF(0, 0, 200, 100), 4.0), QRectF(0, 25, 200, 50));
}

}  // namespace
