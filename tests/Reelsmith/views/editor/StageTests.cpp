// The preview stage: the screen's size and corners, taps placed by clicks, the still drawn at the
// screen's size, and the presses it forwards to the model's transport (whose own rules are the
// model's tests), and the screenshot mode.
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

// Each call of stage() makes a new stage, so a test calls it once and keeps the reference. The
// tests load their clips first and then drive the stage mostly through the pointer and the
// keyboard.
class StageTest : public EditorTest {
protected:
    // A stage 330 × 516 points, shown in an active window.
    PreviewStage& stage() {
        // The factory gives the stage the player that the tests also see as `player`. A stage made
        // without one cannot play, which a test below checks on its own.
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
    // In the first case the full width would need 330 × 1920 / 886, about 715 points of height.
    // The height is therefore capped at 516 − 40 = 476, the width follows as about 219.7, and the
    // top is (516 − 476 − 36) / 2 = 2. In the second, 330 points of width give a height of 185.6
    // and, by the same formula, a top of about 147.2. A stage lower than 40 points and an output
    // without height both give an empty rectangle.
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
    // The App Store layout gives 8 at a width of 300, where the social rule would give 22.5.
    EXPECT_DOUBLE_EQ(PreviewStage::corner(model(), 300), 8);

    // Drawn: black inside the rounded corner, the backdrop outside it.
    PreviewStage& s = make<PreviewStage>(playerFactory());
    model().setTarget(reelcore::PreviewTarget::iPhone);
    const QImage image = test::renderWidget(s, {330, 516});
    const QRectF screen = s.screenRect();
    // The point one radius in from both edges is the centre of the corner's arc, so it lies on the
    // screen. The point (1, 1) is (radius − 1) × √2 from that centre, about 9.9 for a radius of 8,
    // and so falls outside the arc.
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
    // The captions tab has to be open for a click to add a tap; the end of the test switches away
    // from it to show that.
    model().setPanel(SidePanelTab::captions);
    model().setPlayhead(4);
    PreviewStage& s = stage();
    ASSERT_TRUE(s.placingTaps());
    const QRectF screen = s.screenRect();
    const auto geometry = model().stageGeometry();
    ASSERT_TRUE(geometry);
    // Points per output pixel. The picture's rectangle is in output pixels while clicks are in the
    // stage's points, so its left edge is scaled and then moved by the screen's own.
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
    // A tap is stored as a fraction of the picture, not of the screen with its bars. Measured from
    // the screen's edge, x would also contain the width of the left bar.
    EXPECT_NEAR(tap.x, 20 / pictureWidth, 1e-6);
    EXPECT_EQ(s.captionText(), "Click to add a tap at 0:04.00");

    model().setPanel(SidePanelTab::clip);
    click(s, screen.center() + QPointF(30, 30));
    EXPECT_EQ(model().overlays().taps.size(), 1u) << "only on the captions tab";
}

TEST_F(StageTest, ThePlayButtonAndSpaceDriveTheTransportAndTheLivePictureCoversTheScreen) {
    load({{2, 10}, {12, 25}});
    PreviewStage& s = stage();
    ASSERT_TRUE(player);
    EXPECT_EQ(model().transport().player(), player) << "the stage's player plays for the model";
    model().setPlayhead(5);
    // The button exists while the pointer is over the screen, so the hover has to come before the
    // click on it.
    hover(s, s.screenRect().center() + QPointF(0, 80));
    click(s, s.playButtonRect().center());
    ASSERT_EQ(fakes.media->liveItemRequests.size(), 1u) << "the button plays";
    const auto& asked = fakes.media->liveItemRequests.back();
    EXPECT_EQ(asked.viewSize, s.screenPixels()) << "the item is made for the screen's size";
    // Requests wait until the test answers them, and the number is their order: the second play
    // below is answered with 1.
    answerItem(0);
    ASSERT_TRUE(model().isPlaying());
    EXPECT_TRUE(s.playerView()->isVisibleTo(&s));
    // A widget has whole-number geometry, so the view takes the smallest whole rectangle around
    // the screen. Edges at about 55.2 and 274.8 become 55 and 275, which leaves no strip of the
    // screen uncovered.
    EXPECT_EQ(s.playerView()->geometry(), s.screenRect().toAlignedRect());
    // This point is on the stage but beside the screen, which starts about 55 points in.
    hover(s, {2, 2});
    EXPECT_TRUE(s.hasPlayButton()) << "while playing the button stays, for Space";
    EXPECT_TRUE(s.spaceShortcut()->isEnabled());

    // The key is sent to the window, not to the stage, so it has to arrive through the shortcut.
    // Once stopped, nothing holds the button any longer, and the shortcut goes with it.
    QTest::keyClick(s.window(), Qt::Key_Space);
    EXPECT_FALSE(model().isPlaying()) << "Space stops";
    EXPECT_FALSE(player->playing);
    EXPECT_FALSE(s.playerView()->isVisibleTo(&s));
    EXPECT_FALSE(s.spaceShortcut()->isEnabled()) << "the pointer is not over the screen";

    // Leaving the screen stops; a stage that goes takes its player from the model.
    s.play();
    answerItem(1);
    ASSERT_TRUE(model().isPlaying());
    s.hide();
    EXPECT_FALSE(model().isPlaying()) << "leaving the screen stops";
}

TEST_F(StageTest, WithoutAPlayerThePlayButtonDoesNothing) {
    load({{0, 20}});
    // Made by hand because stage() would pass a player factory.
    PreviewStage& s = make<PreviewStage>();
    window(s, {330, 516});
    s.play();
    // Lets queued events run, so that a start arriving late would be noticed too.
    QCoreApplication::processEvents();
    EXPECT_FALSE(model().isPlaying());
}

TEST_F(StageTest, ScreenshotModeNeverShowsTheLivePicture) {
    // Set before the stage is made. The mode changes what is shown and not the transport: the
    // model plays below while the live view stays hidden.
    snapshotMode = true;
    load({{0, 20}});
    PreviewStage& s = stage();
    s.play();
    answerItem(0);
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
    ASSERT_EQ(fakes.media->liveItemRequests.size(), 1u) << "the button plays";
    // The item was asked for but not answered, so nothing plays yet and the button leaves with the
    // pointer. During playback it would stay.
    hover(s, {2, 2});
    EXPECT_FALSE(s.hasPlayButton());
}

TEST_F(StageTest, ClipsThatCannotBeExportedShowTheirPictureAndPlay) {
    // 13.5 s of clips cannot be exported, yet the stage shows the recording at the playhead.
    load({{0.4, 4.9}, {5.7, 10.2}, {11.1, 15.6}});
    ASSERT_FALSE(model().plan());
    // From here the source answers by itself; the wait below would otherwise need an answer given
    // by hand.
    fakes.media->stillSources.back()->answerAutomatically();
    model().setPlayhead(6);
    PreviewStage& s = stage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().still() != nullptr; }, 5000)) << "a still, not a spinner for good";
    // Drawn at the size it already has, so that screenRect() still fits the image.
    const QImage image = test::renderWidget(s, QSizeF(s.size()));
    const QRectF screen = s.screenRect();
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, screen.center() + QPointF(0, 60)), Qt::white, 8))
        << "the still (white) fills the screen";
    EXPECT_EQ(s.captionText(), "886 × 1920");

    // The play button plays the clips as they stand.
    hover(s, screen.center() + QPointF(0, 80));
    click(s, s.playButtonRect().center());
    ASSERT_EQ(fakes.media->liveItemRequests.size(), 1u);
    answerItem(0);
    EXPECT_TRUE(model().isPlaying());
    EXPECT_TRUE(s.playerView()->isVisibleTo(&s));
}

TEST_F(StageTest, StateColourLeavesOutThePlan) {
    load({{0, 10}});
    ASSERT_FALSE(model().plan()) << "a single 10 s clip cannot be planned";
    // The missing plan is not shown as a failure: the colour stays the idle one until the phase
    // changes.
    EXPECT_EQ(PreviewStage::stateColor(model()), Theme::idle());
    peer().setPhase(Phase::exporting(0.5));
    EXPECT_EQ(PreviewStage::stateColor(model()), Theme::note());
}

}  // namespace
}  // namespace reelsmith::testing
