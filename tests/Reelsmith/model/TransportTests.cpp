// The stage's transport, headless: where playback starts, how the reported time moves the
// playhead across a cut and the loop's wrap, what stops it, a stop while the item is being built,
// failures, the stage's plan worked out once per change, and what a start takes from what the
// stage readied while it rested.
#include <gtest/gtest.h>

#include <QTest>

#include "Reelcore/render/LivePreview.h"
#include "Reelsmith/model/StageTransport.h"
#include "model/ModelFixture.h"
#include "support/CaptionTables.h"
#include "support/MovieFixtures.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;

class Transport : public ModelTest {
protected:
    Transport() { model().transport().setPlayer(&player); }
    ~Transport() override { model().transport().setPlayer(nullptr); }

    StageTransport& transport() { return model().transport(); }

    // Answers the newest item request (with an item, or a failure) and lets its answer land.
    void answer(const QString& error = {}) {
        auto& call = fakes.media->liveItems.last();
        if (error.isEmpty())
            call.finish(nullptr);
        else
            call.fail(error);
        settle();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // Plays from the playhead and waits for the item.
    bool playing() {
        transport().play();
        answer();
        return model().isPlaying() && player.playing;
    }

    FakeLivePlayer player;
};

TEST_F(Transport, StartsAtThePlayheadOrAtTheLoopStart) {
    // 21 s of recording: 2–10 and 12–25, looped over 0 … 21 s of the preview.
    load({{2, 10}, {12, 25}});
    struct Case {
        const char* what;
        double playhead;
        double from;
    };
    const Case cases[] = {
        {"inside the first clip", 5, 3},
        {"inside the second clip", 24.4, 20.4},
        {"between the clips", 11, 0},
        {"before the first clip", 1, 0},
        {"within half a second of the end", 24.6, 0},
        {"after the last clip", 26, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model().setPlayhead(c.playhead);
        transport().play();
        ASSERT_FALSE(fakes.media->liveItemRequests.empty());
        EXPECT_NEAR(fakes.media->liveItemRequests.back().from, c.from, 1e-9) << "the item is made ready there";
        EXPECT_FALSE(model().isPlaying()) << "not before the item is there";
        answer();
        ASSERT_TRUE(model().isPlaying());
        ASSERT_FALSE(player.plays.empty());
        EXPECT_NEAR(player.plays.back().from, c.from, 1e-9);
        EXPECT_DOUBLE_EQ(player.plays.back().start, 0);
        EXPECT_DOUBLE_EQ(player.plays.back().end, 21) << "the recorded part only";
        transport().stop();
        EXPECT_FALSE(model().isPlaying());
        EXPECT_FALSE(player.playing);
    }
    EXPECT_EQ(fakes.log->calls().filter("media.livePreviewItem").last(),
              "media.livePreviewItem /recordings/ScreenRecording.mov 48000")
        << "mixed for the player's output";
}

TEST_F(Transport, APaddedTakeLoopsOverItsRecordedSecondsWithTheStagesOptions) {
    // A 10 s take made a 15 s preview, as loading makes it.
    model().setPadShortClips(true);
    load({{0, 15}}, phoneSummary(10));
    model().setStagePixels({660, 1430});
    ASSERT_TRUE(model().plan());
    ASSERT_GT(model().plan()->paddedSeconds, 0);
    ASSERT_TRUE(playing());
    EXPECT_DOUBLE_EQ(player.plays.back().end, 10) << "the held frame is not played";
    const auto& asked = fakes.media->liveItemRequests.back();
    EXPECT_EQ(asked.options, model().stageOptions());
    EXPECT_EQ(asked.plan, *model().stagePlan());
    EXPECT_EQ(asked.viewSize, reelcore::PixelSize(660, 1430)) << "drawn for the stage's room";
}

TEST_F(Transport, TheReportedTimeMovesThePlayheadAcrossTheCutAndTheWrap) {
    load({{2, 10}, {12, 25}});
    model().setPlayhead(5);
    ASSERT_TRUE(playing());
    ASSERT_TRUE(player.onTime);
    struct Step {
        double preview;
        double recording;
    };
    const Step steps[] = {
        {3.5, 5.5},    // the first clip
        {7.9, 9.9},    // its last frames
        {8.0, 12},     // the cut crossed: the second clip's start
        {20.9, 24.9},  // the end of the loop
        {0, 2},        // the wrap: the loop's start, the first clip's start
    };
    for (const Step& s : steps) {
        player.onTime(s.preview);
        EXPECT_TRUE(sameTime(s.recording, model().playhead())) << "preview " << s.preview;
        EXPECT_TRUE(model().isPlaying());
    }
    EXPECT_EQ(fakes.media->stillSources.back()->requestCount(), 0u) << "no stills while playing";
}

TEST_F(Transport, AChangeOfWhatPlaysStopsItAndOthersPlayOn) {
    load({{0, 20}});
    struct Case {
        const char* what;
        std::function<void(AppModel&)> change;
        bool stops;
    };
    const Case cases[] = {
        {"a caption typed", [](AppModel& m) { m.editOverlays([](Overlays& o) { o.captions.push_back(caption("Hi", 1, 3)); }); }, true},
        {"the preview language", [](AppModel& m) { m.setPreviewLocale("fr"); }, true},
        {"other translations", [](AppModel& m) { m.setStrings(strings({"de", "fr"})); }, true},
        {"a split", [](AppModel& m) { m.splitClip(); }, true},
        {"the stage's layout", [](AppModel& m) { m.setStageLayout(AppModel::StageLayout::social); }, true},
        {"a song", [](AppModel& m) { m.setMusic(MusicTrack("/songs/a.m4a", 0, 1, 0.5, 1.5)); }, true},
        {"muting", [](AppModel& m) { m.setMuteRecording(true); }, true},
        {"the fit", [](AppModel& m) { m.setFit(FitMode::fit); }, false},
        {"the target", [](AppModel& m) { m.setTarget(PreviewTarget::iPhone55); }, false},
        {"the status bar", [](AppModel& m) { m.setCleanStatusBar(true); }, false},
        {"the playhead", [](AppModel& m) { m.setPlayhead(7); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        destroyModel();
        model().transport().setPlayer(&player);
        load({{0, 20}});
        model().setPlayhead(5);
        ASSERT_TRUE(playing());
        const int stops = player.stops;
        c.change(model());
        EXPECT_EQ(model().isPlaying(), !c.stops);
        EXPECT_EQ(player.playing, !c.stops);
        EXPECT_EQ(player.stops, stops + (c.stops ? 1 : 0));
    }
    // Another recording.
    ASSERT_TRUE(playing());
    peer().installRecording("/recordings/Other.mov", phoneSummary());
    EXPECT_FALSE(model().isPlaying());
}

TEST_F(Transport, AStopWhileTheItemIsBuiltWinsAndFailuresAreShown) {
    load({{0, 20}});
    transport().play();
    model().setClips({{0, 19}});
    answer();
    EXPECT_FALSE(model().isPlaying());
    EXPECT_TRUE(player.plays.empty()) << "the late item is dropped";

    // Two quick presses: one playback, of the second start.
    transport().play();
    transport().play();
    fakes.media->liveItems[1].finish(nullptr);
    answer();
    EXPECT_EQ(player.plays.size(), 1u);
    EXPECT_TRUE(model().isPlaying());
    transport().toggle();
    EXPECT_FALSE(model().isPlaying());

    // A failed build says why and plays nothing.
    transport().play();
    answer("The recording cannot be read");
    EXPECT_FALSE(model().isPlaying());
    EXPECT_EQ(model().errorMessage(), "The recording cannot be read");

    // A failure while playing stops and says why.
    model().setErrorMessage(std::nullopt);
    ASSERT_TRUE(playing());
    ASSERT_TRUE(player.onFailure);
    const auto failure = player.onFailure;  // stop() drops the player's copy
    failure("The recording ends early");
    EXPECT_FALSE(model().isPlaying());
    EXPECT_EQ(model().errorMessage(), "The recording ends early");

    // Stopping playing from elsewhere stops the player; without a player nothing starts.
    ASSERT_TRUE(playing());
    model().setPlaying(false);
    EXPECT_FALSE(player.playing);
    transport().setPlayer(nullptr);
    const size_t asked = fakes.media->liveItemRequests.size();
    transport().play();
    EXPECT_EQ(fakes.media->liveItemRequests.size(), asked);
    transport().setPlayer(&player);
}

TEST_F(Transport, WithoutARecordingOrAPlanNothingStarts) {
    transport().play();
    EXPECT_TRUE(fakes.media->liveItemRequests.empty()) << "no recording";
    load({{31, 40}});
    ASSERT_FALSE(model().stagePlan()) << "a clip past the recording's end has nothing to show";
    transport().play();
    EXPECT_TRUE(fakes.media->liveItemRequests.empty());
    EXPECT_FALSE(model().isPlaying());
}

TEST_F(Transport, ClipsThatCannotBeExportedPlayAsTheyStand) {
    // 13.5 s of clips: too short to export, played in a loop over their 13.5 s.
    load({{0.4, 4.9}, {5.7, 10.2}, {11.1, 15.6}});
    ASSERT_FALSE(model().plan());
    model().setPlayhead(6);
    transport().play();
    ASSERT_EQ(fakes.media->liveItemRequests.size(), 1u) << "play starts";
    answer();
    ASSERT_TRUE(model().isPlaying());
    const auto& asked = fakes.media->liveItemRequests.back();
    EXPECT_EQ(asked.plan, *model().stagePlan());
    EXPECT_EQ(asked.options, model().stageOptions());
    EXPECT_NEAR(player.plays.back().from, 4.8, 1e-9) << "from the playhead";
    EXPECT_NEAR(player.plays.back().end, 13.5, 1e-9) << "the clips, nothing held";
    player.onTime(9.5);
    EXPECT_TRUE(sameTime(11.6, model().playhead())) << "across the cut into the third clip";
}

TEST_F(Transport, TheStagesPlanIsWorkedOutOncePerChange) {
    load({{0, 20}});
    model().setSocial(true);
    const auto made = [&] { return peer().plansMade(); };
    // Everything that reads the stage's plan, as a repaint and a still request do.
    const auto readAll = [&] {
        for (int i = 0; i < 3; ++i) {
            (void)model().stagePlan();
            (void)model().stageGeometry();
        }
        model().scheduleStill(false);
    };

    uint64_t before = made();
    readAll();
    EXPECT_EQ(made(), before) << "in the App Store layout the stage's plan is the export's";
    model().editOverlays([](Overlays& o) { o.captions.push_back(caption("A key stroke", 1, 3)); });
    readAll();
    model().setPreviewLocale("de");
    readAll();
    EXPECT_EQ(made(), before) << "captions and languages leave the plan as it is";
    model().setFit(FitMode::fit);
    readAll();
    EXPECT_EQ(made(), before + 1) << "one plan, the export's";

    before = made();
    model().setStageLayout(AppModel::StageLayout::social);
    readAll();
    EXPECT_EQ(made(), before + 1) << "the social stage's, once";
    ASSERT_TRUE(model().stagePlan());
    EXPECT_EQ(model().stagePlan()->outputSize, PixelSize(1080, 1920));
    model().editOverlays([](Overlays& o) { o.captions.front().text = "Another key stroke"; });
    readAll();
    EXPECT_EQ(made(), before + 1);
    model().setFit(FitMode::fill);
    readAll();
    EXPECT_EQ(made(), before + 3) << "the export's and the stage's";
}

// A second of a small recording, for the items and decoders the fakes hand out.
std::filesystem::path smallRecording() { return reelcore::testing::movie(reelcore::testing::smallSpec("transport-small.mp4")); }

// A real item of that recording; the transport passes it on without looking into it.
PlayerItem smallItem() {
    ExportPlan plan;
    plan.sourceSize = plan.outputSize = {160, 90};
    plan.sourceDuration = plan.sourceSeconds = plan.duration = 1;
    plan.clips = {{0, 1}};
    plan.frameCount = 30;
    return LivePreview::playerItem(smallRecording(), plan, ExportOptions(), 0, {}, false);
}

StandingDecoder standingDecoder() {
    return std::make_shared<LivePreviewItem::OpenedDecoder>(LivePreview::decoderAt(smallRecording(), 0));
}

class ReadiedStart : public Transport {
protected:
    ReadiedStart() { fakes.clock->readyWait = std::chrono::milliseconds(0); }

    FakeStillSource& source() { return *fakes.media->stillSources.back(); }
    // The stage rests: its still at the playhead stored, then the ready delay passed.
    void rest() {
        source().answerAutomatically();
        const uint64_t stills = model().stillGeneration();
        peer().fireStillTimer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().stillGeneration() > stills; }, 5000));
        QTest::qWait(20);
    }
};

TEST_F(ReadiedStart, PlayTakesTheStillsDecoderAndWhatWasMadeAhead) {
    load({{2, 10}, {12, 25}});
    model().setStagePixels({660, 1430});
    model().setPlayhead(5);
    rest();
    // Made ahead: the item for what the stage shows, without a decoder of its own, and a decoder at
    // the first frame of the second clip, the join playback from the playhead reaches first.
    ASSERT_EQ(fakes.media->liveItemRequests.size(), 1u);
    const auto& asked = fakes.media->liveItemRequests.back();
    EXPECT_FALSE(asked.opensDecoder);
    EXPECT_NEAR(asked.from, 3, 1e-9);
    EXPECT_EQ(asked.options, model().stageOptions());
    EXPECT_EQ(asked.plan, *model().stagePlan());
    EXPECT_EQ(asked.viewSize, PixelSize(660, 1430));
    ASSERT_EQ(fakes.media->decoderTimes.size(), 1u);
    EXPECT_NEAR(fakes.media->decoderTimes.back(), 12, 1e-9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return source().warmings().size() == 1; }, 5000)) << "the still's decoder readied";
    const PlayerItem item = smallItem();
    const StandingDecoder atJoin = standingDecoder(), first = standingDecoder();
    fakes.media->liveItems.last().finish(item);
    fakes.media->decoders.last().finish(atJoin);
    settle();

    // The press starts at once, from the still's decoder at the playhead's frame.
    source().standing = first;
    transport().play();
    EXPECT_TRUE(model().isPlaying());
    ASSERT_EQ(player.plays.size(), 1u);
    EXPECT_NEAR(player.plays.back().from, 3, 1e-9);
    EXPECT_EQ(player.items.back(), item);
    EXPECT_EQ(player.decoders.back().first, first);
    EXPECT_EQ(player.decoders.back().atJoin, atJoin);
    ASSERT_FALSE(source().handOvers.empty());
    EXPECT_NEAR(source().handOvers.back(), 5, 1e-9);
    EXPECT_EQ(fakes.media->liveItemRequests.size(), 1u) << "nothing built at the press";

    // After a stop the item serves again; the join's decoder went with the playback and is made
    // anew; the still's decoder is handed over only when it stands at the first frame.
    transport().stop();
    model().setPlayhead(6);
    rest();
    EXPECT_EQ(fakes.media->liveItemRequests.size(), 1u);
    ASSERT_EQ(fakes.media->decoderTimes.size(), 2u);
    EXPECT_NEAR(fakes.media->decoderTimes.back(), 12, 1e-9);
    transport().play();
    ASSERT_EQ(player.plays.size(), 2u);
    EXPECT_FALSE(player.decoders.back().first);
    EXPECT_FALSE(player.decoders.back().atJoin) << "still on its way";
    EXPECT_TRUE(fakes.media->decoderTokens.back().isCancelled()) << "and stopped: the playback sends its own";
    EXPECT_EQ(player.items.back(), item);
}

TEST_F(ReadiedStart, AChangeDropsWhatWasMadeForTheDocumentBefore) {
    load({{2, 10}, {12, 25}});
    model().setPlayhead(5);
    rest();
    ASSERT_EQ(fakes.media->liveItemRequests.size(), 1u);
    // A caption typed while the item is being made: the late item is not played.
    model().editOverlays([](Overlays& o) { o.captions.push_back(caption("Hi", 4, 6)); });
    fakes.media->liveItems[0].finish(smallItem());
    settle();
    transport().play();
    ASSERT_EQ(fakes.media->liveItemRequests.size(), 2u) << "built at the press";
    EXPECT_TRUE(fakes.media->liveItemRequests.back().opensDecoder) << "no still's decoder stands there";
    EXPECT_EQ(fakes.media->liveItemRequests.back().options, model().stageOptions());
    EXPECT_TRUE(player.plays.empty());
    const PlayerItem fresh = smallItem();
    fakes.media->liveItems[1].finish(fresh);
    settle();
    ASSERT_EQ(player.items.size(), 1u);
    EXPECT_EQ(player.items.back(), fresh);
    transport().stop();

    // The join's decoder stays while the join does; a playhead in the second clip reaches the wrap
    // first: the decoder going to the cut is stopped and one goes to the loop's start.
    ASSERT_EQ(fakes.media->decoderTimes.size(), 1u);
    model().setPlayhead(20);
    rest();
    ASSERT_EQ(fakes.media->decoderTimes.size(), 2u);
    EXPECT_NEAR(fakes.media->decoderTimes.back(), 2, 1e-9);
    EXPECT_TRUE(fakes.media->decoderTokens.front().isCancelled());
    // A press while the item for the rested stage is still being made waits for that one.
    transport().play();
    EXPECT_EQ(fakes.media->liveItemRequests.size(), 3u);
    EXPECT_EQ(player.plays.size(), 1u);
    fakes.media->liveItems[2].finish(fresh);
    settle();
    EXPECT_EQ(player.plays.size(), 2u);
}

TEST_F(ReadiedStart, APressTakesTheStillsDecoderOnlyWhereItStands) {
    load({{2, 10}, {12, 25}});
    model().setPlayhead(5);
    // Before the stage has rested the item is built at the press: around the still's decoder when
    // that stands at the first frame, else with a decoder of its own.
    const struct {
        const char* what;
        double standsAt;
        bool taken;
    } cases[] = {
        {"the still's decoder at the playhead's frame", 5, true},
        {"the still at the playhead not drawn yet", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StandingDecoder still = standingDecoder();
        source().standing = still;
        source().standingAt = c.standsAt;
        transport().play();
        ASSERT_FALSE(fakes.media->liveItemRequests.empty());
        EXPECT_EQ(fakes.media->liveItemRequests.back().opensDecoder, !c.taken);
        fakes.media->liveItems.last().finish(smallItem());
        settle();
        ASSERT_TRUE(model().isPlaying());
        EXPECT_EQ(player.decoders.back().first, c.taken ? still : nullptr);
        EXPECT_EQ(source().standing == nullptr, c.taken) << "left to the stills when not taken";
        transport().stop();
    }

    // Rested at 5, then the playhead moved on before its still was drawn: the item made ahead
    // serves (the document is the same), the still's decoder, standing at the old frame, does not.
    rest();
    const PlayerItem item = smallItem();
    fakes.media->liveItems.last().finish(item);
    settle();
    const size_t built = fakes.media->liveItemRequests.size();
    source().standing = standingDecoder();
    source().standingAt = 5;
    model().setPlayhead(7);
    transport().play();
    ASSERT_TRUE(model().isPlaying());
    EXPECT_EQ(player.items.back(), item);
    EXPECT_EQ(fakes.media->liveItemRequests.size(), built);
    EXPECT_NEAR(player.plays.back().from, 5, 1e-9);
    ASSERT_FALSE(source().handOvers.empty());
    EXPECT_NEAR(source().handOvers.back(), 7, 1e-9);
    EXPECT_FALSE(player.decoders.back().first) << "the playback opens its own";
    EXPECT_TRUE(source().standing);
}

TEST_F(ReadiedStart, TheStillsDecoderIsReadiedAfterEachStillUntilTheNextRequest) {
    load({{0, 20}});
    rest();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source().warmings().size() == 1; }, 5000));
    EXPECT_FALSE(source().warmings().front().isCancelled());
    model().setPlayhead(7);
    EXPECT_TRUE(source().warmings().front().isCancelled()) << "a newer still is asked for";
    rest();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source().warmings().size() == 2; }, 5000));

    // With nothing to play on, nothing is readied.
    transport().setPlayer(nullptr);
    model().setPlayhead(9);
    const size_t items = fakes.media->liveItemRequests.size();
    rest();
    settle();
    EXPECT_EQ(source().warmings().size(), 2u);
    EXPECT_EQ(fakes.media->liveItemRequests.size(), items);
    transport().setPlayer(&player);
}

}  // namespace
}  // namespace reelsmith::testing
