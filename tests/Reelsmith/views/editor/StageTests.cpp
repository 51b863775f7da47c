// The preview stage: the screen's size and corners, taps placed by clicks, and playback: where it
// starts, what stops it, a stop while the live item is being built, and the screenshot mode.
#include <gtest/gtest.h>

#include <QShortcut>

#include "Reelsmith/editor/PreviewStage.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"
#include "views/editor/EditorFixture.h"

namespace reelsmith::testing {
namespace {

using reelcore::ClipRange;
using reelcore::PixelSize;
using SidePanelTab = AppModel::Panel;
using Phase = AppModel::Phase;

class StageTest : public EditorTest {
protected:
    // A stage 330 × 516 points, shown in an active window.
    PreviewStage& stage() {
        PreviewStage& made = make<PreviewStage>(playerFactory());
        window(made, {330, 516});
        return made;
    }
};

TEST_F(StageTest, ScreenKeepsTheOutputsShapeAndRoomForItsLine) {
    struct Case {
        QSizeF stage;
        PixelSize output;
        QRectF screen;
    };
    const Case cases[] = {
        // Too short for the width: as high as the column allows, 40 points kept for the line.
        {{330, 516}, {886, 1920}, {165 - 476 * 886.0 / 1920 / 2, 2, 476 * 886.0 / 1920, 476}},
        // Wide output: as wide as the column.
        {{330, 516}, {1920, 1080}, {0, (516 - 330 * 1080.0 / 1920 - 36) / 2, 330, 330 * 1080.0 / 1920}},
        {{330, 39}, {886, 1920}, {}},
        {{330, 516}, {886, 0}, {}},
    };
    for (const Case& c : cases) {
        const QRectF screen = PreviewStage::screenRect(c.stage, c.output);
        EXPECT_NEAR(screen.x(), c.screen.x(), 1e-9) << c.output.width << "×" << c.output.height;
        EXPECT_NEAR(screen.y(), c.screen.y(), 1e-9);
        EXPECT_NEAR(screen.width(), c.screen.width(), 1e-9);
        EXPECT_NEAR(screen.height(), c.screen.height(), 1e-9);
    }
}

TEST_F(StageTest, OutputSizeAndCorners) {
    EXPECT_EQ(PreviewStage::outputSize(model()), PixelSize(886, 1920)) << "nothing loaded: the target's portrait size";
    load();
    model().setSocial(true);
    model().setStageLayout(AppModel::StageLayout::social);
    EXPECT_EQ(PreviewStage::outputSize(model()), PixelSize(1080, 1920));
    EXPECT_DOUBLE_EQ(PreviewStage::corner(model(), 200), 15) << "social: 7.5 % of the width";
    model().setTarget(reelcore::PreviewTarget::mac);
    EXPECT_DOUBLE_EQ(PreviewStage::corner(model(), 200), 15) << "the social layout of a Mac target";
    model().setStageLayout(AppModel::StageLayout::appStore);
    EXPECT_DOUBLE_EQ(PreviewStage::corner(model(), 300), 8);

    // Drawn: black inside the rounded corner, the backdrop outside it.
    PreviewStage& s = make<PreviewStage>(playerFactory());
    model().setTarget(reelcore::PreviewTarget::iPhone);
    const QImage image = test::renderWidget(s, {330, 516});
    const QRectF screen = s.screenRect();
    const qreal radius = PreviewStage::corner(model(), screen.width());
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, screen.topLeft() + QPointF(radius, radius)), Qt::black, 8));
    EXPECT_LT(test::pixelAt(image, screen.topLeft() + QPointF(1, 1)).alpha(), 200) << "cut off";
    EXPECT_EQ(s.captionText(), "886 × 1920");
}

TEST_F(StageTest, ClicksOnThePictureAddTaps) {
    // A phone's recording fitted into an iPad's frame: black bars left and right.
    load();
    model().setTarget(reelcore::PreviewTarget::iPad13);
    model().setFit(reelcore::FitMode::fit);
    peer().setPhase(Phase::editing);
    model().setPanel(SidePanelTab::captions);
    model().setPlayhead(4);
    PreviewStage& s = stage();
    ASSERT_TRUE(s.placingTaps());
    const QRectF screen = s.screenRect();
    const auto geometry = model().stageGeometry();
    ASSERT_TRUE(geometry);
    const double scale = screen.width() / double(PreviewStage::outputSize(model()).width);
    const double pictureLeft = screen.left() + geometry->videoRect.x * scale;

    click(s, {pictureLeft - 2, screen.center().y()});
    EXPECT_TRUE(model().overlays().taps.empty()) << "a click on the bar";
    hover(s, {pictureLeft + 20, screen.top() + 20});
    EXPECT_EQ(s.cursor().shape(), Qt::CrossCursor);
    click(s, {pictureLeft + 20, screen.top() + 20});
    ASSERT_EQ(model().overlays().taps.size(), 1u);
    const auto& tap = model().overlays().taps[0];
    EXPECT_TRUE(sameTime(4, tap.time));
    const double pictureWidth = geometry->videoRect.width * scale;
    EXPECT_NEAR(tap.x, 20 / pictureWidth, 1e-6);
    EXPECT_EQ(s.captionText(), "Click to add a tap at 0:04.00");

    model().setPanel(SidePanelTab::clip);
    click(s, screen.center() + QPointF(30, 30));
    EXPECT_EQ(model().overlays().taps.size(), 1u) << "only on the captions tab";
}

TEST_F(StageTest, PlaybackStartsAtThePlayheadOrFromTheStart) {
    // 21 s of recording: 2–10 and 12–25.
    load({{2, 10}, {12, 25}});
    PreviewStage& s = stage();
    ASSERT_TRUE(player);
    struct Case {
        double playhead;
        double from;
    };
    const Case cases[] = {{11, 0}, {24.6, 0}, {24.4, 20.4}, {5, 3}};
    for (const Case& c : cases) {
        model().setPlayhead(c.playhead);
        s.play();
        player->answer(player->promises.size() - 1);
        ASSERT_TRUE(model().isPlaying());
        ASSERT_FALSE(player->plays.empty());
        EXPECT_NEAR(player->plays.back().from, c.from, 1e-9) << "playhead " << c.playhead;
        EXPECT_NEAR(player->prepared.back().from, c.from, 1e-9) << "the item is made ready to start there";
        EXPECT_DOUBLE_EQ(player->plays.back().loopEnd, 21);
        s.stop();
        EXPECT_FALSE(model().isPlaying());
    }
    EXPECT_EQ(player->prepared.back().recording, "/recordings/ScreenRecording.mov");
}

TEST_F(StageTest, TheLivePictureMovesThePlayhead) {
    load({{2, 10}, {12, 25}});
    PreviewStage& s = stage();
    s.play();
    player->answer(0);
    ASSERT_TRUE(player->onTime);
    EXPECT_TRUE(s.playerView()->isVisibleTo(&s));
    EXPECT_EQ(s.playerView()->geometry(), s.screenRect().toAlignedRect());
    EXPECT_TRUE(s.hasPlayButton()) << "while playing the button stays, for Space";
    EXPECT_TRUE(s.spaceShortcut()->isEnabled());
    player->onTime(9);
    EXPECT_TRUE(sameTime(13, model().playhead())) << "preview 9 s is recording 13 s";

    QTest::keyClick(s.window(), Qt::Key_Space);
    EXPECT_FALSE(model().isPlaying()) << "Space stops";
    EXPECT_FALSE(s.playerView()->isVisibleTo(&s));
    EXPECT_FALSE(s.spaceShortcut()->isEnabled()) << "the pointer is not over the screen";
}

TEST_F(StageTest, WhatPlaybackShowsChangingStopsIt) {
    load({{0, 20}});
    PreviewStage& s = stage();
    const auto playing = [&] {
        s.play();
        player->answer(player->promises.size() - 1);
        return model().isPlaying();
    };
    ASSERT_TRUE(playing());
    model().setFit(reelcore::FitMode::fit);
    EXPECT_TRUE(model().isPlaying()) << "a fit change plays on";
    model().setTarget(reelcore::PreviewTarget::iPhone55);
    EXPECT_TRUE(model().isPlaying()) << "so does a target change";
    model().setClips({{0, 21}});
    EXPECT_FALSE(model().isPlaying()) << "a clips change stops";
    EXPECT_FALSE(player->playing);

    ASSERT_TRUE(playing());
    model().setMuteRecording(true);
    EXPECT_FALSE(model().isPlaying()) << "muting stops";
    ASSERT_TRUE(playing());
    s.hide();
    EXPECT_FALSE(model().isPlaying()) << "leaving the screen stops";
}

TEST_F(StageTest, AStopWhileTheItemIsBuiltWins) {
    load({{0, 20}});
    PreviewStage& s = stage();
    s.play();
    model().setClips({{0, 19}});
    player->answer(0);
    EXPECT_FALSE(model().isPlaying());
    EXPECT_TRUE(player->plays.empty()) << "the late item is dropped";

    // Two quick presses: one playback.
    s.play();
    s.play();
    player->answer(1);
    player->answer(2);
    EXPECT_EQ(player->plays.size(), 1u);
    EXPECT_TRUE(model().isPlaying());
    s.stop();

    // A failed build says why and plays nothing.
    s.play();
    player->answer(3, "The recording cannot be read");
    EXPECT_FALSE(model().isPlaying());
    EXPECT_EQ(model().errorMessage(), "The recording cannot be read");

    // A failure while playing stops the stage and says why.
    s.play();
    player->answer(4);
    ASSERT_TRUE(model().isPlaying());
    ASSERT_TRUE(player->onFailure);
    const auto failure = player->onFailure;  // stop() drops the player's copy
    failure("The recording ends early");
    EXPECT_FALSE(model().isPlaying());
    EXPECT_FALSE(s.playerView()->isVisibleTo(&s));
    EXPECT_EQ(model().errorMessage(), "The recording ends early");
}

TEST_F(StageTest, WithoutAPlayerThePlayButtonDoesNothing) {
    load({{0, 20}});
    PreviewStage& s = make<PreviewStage>();
    window(s, {330, 516});
    s.play();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model().isPlaying());
}

TEST_F(StageTest, ScreenshotModeNeverShowsTheLivePicture) {
    snapshotMode = true;
    load({{0, 20}});
    PreviewStage& s = stage();
    s.play();
    player->answer(0);
    EXPECT_TRUE(model().isPlaying());
    EXPECT_FALSE(s.playerView()->isVisibleTo(&s));
}

TEST_F(StageTest, PlayButtonAndSpaceFollowThePointer) {
    load({{0, 20}});
    PreviewStage& s = stage();
    EXPECT_FALSE(s.hasPlayButton());
    EXPECT_FALSE(s.spaceShortcut()->isEnabled()) << "Space exists only with the button";
    hover(s, s.screenRect().center() + QPointF(0, 80));
    EXPECT_TRUE(s.hasPlayButton());
    EXPECT_TRUE(s.spaceShortcut()->isEnabled());
    click(s, s.playButtonRect().center());
    ASSERT_EQ(player->prepared.size(), 1u) << "the button plays";
    hover(s, {2, 2});
    EXPECT_FALSE(s.hasPlayButton());
}

TEST_F(StageTest, StateColourLeavesOutThePlan) {
    load({{0, 10}});
    ASSERT_FALSE(model().plan()) << "a single 10 s clip cannot be planned";
    EXPECT_EQ(PreviewStage::stateColor(model()), Theme::idle());
    peer().setPhase(Phase::exporting(0.5));
    EXPECT_EQ(PreviewStage::stateColor(model()), Theme::note());
}

}  // namespace
}  // namespace reelsmith::testing
