// The stage's still: debounced, superseded by newer requests, never stale.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "model/ModelFixture.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;

class Stills : public ModelTest {
protected:
    // A loaded 30 s recording whose renders the test answers; the first still request is
    // answered, so the stage shows a picture.
    void SetUp() override {
        load();
        source = fakes.media->stillSources.back();
        peer().fireStillTimer();
        ASSERT_TRUE(waitForRequests(1));
        first = source->finish(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().stillGeneration() == 1; }, 5000));
    }

    bool waitForRequests(size_t count) {
        return QTest::qWaitFor([&] { return source->requestCount() >= count; }, 5000);
    }
    // Moves the playhead and lets its still request render without waiting for the delay.
    void renderAt(double time) {
        model().setPlayhead(time);
        peer().fireStillTimer();
    }
    // The stage still shows the first still.
    void expectFirstStill() {
        settle();
        EXPECT_EQ(model().still(), first);
        EXPECT_EQ(model().stillGeneration(), 1u);
    }
    // Long enough for a request that should not come to show up.
    void settle() { QTest::qWait(50); }

    std::shared_ptr<FakeStillSource> source;
    StillPicture first;
};

TEST_F(Stills, OnlyTheLastOfQuickRequestsRenders) {
    EXPECT_EQ(model().still(), first);
    QSignalSpy generation(&model(), &AppModel::stillGenerationChanged);
    model().setPlayhead(4);
    QTest::qWait(10);
    model().setPlayhead(5);
    EXPECT_TRUE(peer().hasPendingStill());
    peer().fireStillTimer();
    ASSERT_TRUE(waitForRequests(2));
    settle();
    ASSERT_EQ(source->requestCount(), 2u);
    EXPECT_EQ(source->request(1).time, 5);

    const StillPicture second = source->finish(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().still() == second; }, 5000));
    EXPECT_EQ(model().stillGeneration(), 2u);
    EXPECT_EQ(generation.count(), 1);
}

TEST_F(Stills, TheRequestWaitsForTheClocksDelay) {
    fakes.clock->stillWait = std::chrono::milliseconds(30);
    model().setPlayhead(6);
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(source->request(1).time, 6);
}

TEST_F(Stills, NothingRendersWhilePlayingAndStoppingRendersAtOnce) {
    model().setPlaying(true);
    model().setPlayhead(3);
    model().setStageLayout(AppModel::StageLayout::social);
    EXPECT_FALSE(peer().hasPendingStill());
    settle();
    EXPECT_EQ(source->requestCount(), 1u);

    model().setPlaying(false);  // the clock's delay is an hour: only an immediate request renders
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(source->request(1).time, 3);
    EXPECT_TRUE(source->request(1).options.layout.isSocial());
    EXPECT_EQ(source->request(1).options.layout.watermark(), "Made with Reelsmith");
}

TEST_F(Stills, TheStageLayoutRendersAtOnce) {
    model().setStageLayout(AppModel::StageLayout::appStore);
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_FALSE(source->request(1).options.layout.isSocial());
}

TEST_F(Stills, AFailedRenderKeepsTheOldStill) {
    renderAt(8);
    ASSERT_TRUE(waitForRequests(2));
    source->fail(1, "couldn't draw the preview frame");
    expectFirstStill();
}

TEST_F(Stills, ARequestThatCannotRenderDropsTheOneUnderWay) {
    renderAt(8);
    ASSERT_TRUE(waitForRequests(2));
    model().setClips({{31, 40}});  // past the recording's end: nothing for the stage to show
    EXPECT_TRUE(model().planError());
    EXPECT_FALSE(model().stagePlan());
    source->finish(1);
    expectFirstStill();
}

// Clips that cannot be exported stay on the stage: the still of the playhead comes as ever, drawn
// with the stage's options, over a plan of what of the clips can be shown (the longest preview at
// most, its end held up to the shortest). Only the export waits for clips it can take.
TEST_F(Stills, ClipsThatCannotBeExportedStillShowAtThePlayhead) {
    struct Case {
        const char* what;
        std::vector<ClipRange> clips;
        std::vector<ClipRange> shown;
        double duration;  // the stage's preview, a held end included
        double playhead;
    };
    const Case cases[] = {
        {"three clips of 13.5 s", {{0.4, 4.9}, {5.7, 10.2}, {11.1, 15.6}}, {{0.4, 4.9}, {5.7, 10.2}, {11.1, 15.6}}, 15, 6},
        {"one clip of 10 s", {{3, 13}}, {{3, 13}}, 15, 4},
        {"one clip of 40 s in 30 s", {{0, 40}}, {{0, 30}}, 30, 29},
        {"a clip that starts inside the one before", {{0, 10}, {8, 20}}, {{0, 10}, {10, 20}}, 20, 9},
        {"a clip past the recording's end", {{5, 20}, {31, 35}}, {{5, 20}}, 15, 19},
        {"a clip of a tenth of a second", {{0, 16}, {17, 17.1}}, {{0, 16}}, 16, 2},
    };
    size_t requests = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model().setPlayhead(c.playhead);
        model().setClips(c.clips);
        EXPECT_FALSE(model().plan());
        EXPECT_TRUE(model().planError()) << "the export still waits";
        const auto& plan = model().stagePlan();
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->clips, c.shown);
        EXPECT_NEAR(plan->duration, c.duration, 1e-9);
        EXPECT_EQ(plan->outputSize, PixelSize(886, 1920));
        ASSERT_TRUE(model().stageGeometry()) << "taps can be placed";

        peer().fireStillTimer();
        ASSERT_TRUE(waitForRequests(++requests));
        const auto& asked = source->request(requests - 1);
        EXPECT_EQ(asked.time, c.playhead);
        EXPECT_EQ(asked.plan, *plan);
        EXPECT_EQ(asked.options, model().stageOptions()) << "drawn as the stage and the export draw";
        const StillPicture shown = source->finish(requests - 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().still() == shown; }, 5000));
    }

    // In the social layout too.
    model().setSocial(true);
    model().setStageLayout(AppModel::StageLayout::social);
    ASSERT_TRUE(model().stagePlan());
    EXPECT_EQ(model().stagePlan()->outputSize, PixelSize(1080, 1920));
    EXPECT_EQ(model().stagePlan()->clips, cases[5].shown);
}

TEST_F(Stills, ADraggedPlayheadQueuesNoStaleRenders) {
    // The lane is busy with one render; two more requests come meanwhile, the first of them
    // superseded before the lane is free: it never reaches the renderer.
    renderAt(1);
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_FALSE(source->request(1).cancel.isCancelled());
    renderAt(2);
    EXPECT_TRUE(source->request(1).cancel.isCancelled()) << "a superseded render is told to stop";
    renderAt(3);
    source->finish(1);  // answers the request for 1 s, superseded: dropped
    ASSERT_TRUE(waitForRequests(3));
    settle();
    ASSERT_EQ(source->requestCount(), 3u);
    EXPECT_EQ(source->request(2).time, 3);
    EXPECT_FALSE(source->request(2).cancel.isCancelled());
    EXPECT_EQ(model().stillGeneration(), 1u);
    const StillPicture last = source->finish(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().still() == last; }, 5000));
    EXPECT_EQ(model().stillGeneration(), 2u);
}

TEST_F(Stills, TheStageShowsTheCaptionsInThePreviewLanguage) {
    Caption caption;
    caption.text = "Hello";
    caption.end = 5;
    CaptionStrings strings;
    strings.table["de"]["Hello"] = "Hallo";
    peer().setStrings(strings);
    model().setOverlays(Overlays{{caption}, {}, CaptionStyle::light, {}});
    model().setPreviewLocale("de");
    peer().fireStillTimer();
    ASSERT_TRUE(waitForRequests(2));
    const auto options = source->request(1).options;
    ASSERT_EQ(options.overlays.captions.size(), 1u);
    EXPECT_EQ(options.overlays.captions[0].text, "Hallo");
    EXPECT_EQ(model().options().overlays.captions[0].text, "Hello");
}

TEST_F(Stills, ItIsDrawnForTheRoomTheStageGivesIt) {
    EXPECT_EQ(source->request(0).room, PixelSize()) << "no stage yet: the output's size";
    // A stage of another size asks again, once the size has settled.
    model().setStagePixels({660, 1430});
    EXPECT_TRUE(peer().hasPendingStill());
    peer().fireStillTimer();
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(source->request(1).room, PixelSize(660, 1430));
    source->finish(1);
    model().setStagePixels({660, 1430});
    EXPECT_FALSE(peer().hasPendingStill()) << "the same room asks nothing";
    renderAt(4);
    ASSERT_TRUE(waitForRequests(3));
    EXPECT_EQ(source->request(2).room, PixelSize(660, 1430)) << "every still after it";
}

TEST(StillsWithoutAPicture, ARoomGivenBeforeTheFirstStillAsksAtOnce) {
    FakeServices fakes;
    {
        AppModel model(fakes.bundle(), false);
        AppModelTestPeer(model).installRecording("/recordings/ScreenRecording.mov", phoneSummary());
        auto source = fakes.media->stillSources.back();
        model.setStagePixels({400, 868});
        ASSERT_TRUE(QTest::qWaitFor([&] { return source->requestCount() == 1; }, 5000))
            << "the clock's delay is an hour";
        EXPECT_EQ(source->request(0).room, PixelSize(400, 868));
        fakes.releaseStills();
    }
}

TEST(StillsWithoutARecording, NothingIsRendered) {
    FakeServices fakes;
    AppModel model(fakes.bundle(), false);
    model.setStageLayout(AppModel::StageLayout::social);
    model.setPlaying(false);
    model.setPlayhead(3);
    EXPECT_FALSE(AppModelTestPeer(model).hasPendingStill());
    EXPECT_FALSE(model.still());
    EXPECT_TRUE(fakes.log->calls().isEmpty());
}

}  // namespace
}  // namespace reelsmith::testing
