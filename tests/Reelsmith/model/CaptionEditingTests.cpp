// Adding, selecting and deleting captions and taps through the model.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "model/ModelFixture.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;
using Panel = AppModel::Panel;

using CaptionEditing = ModelTest;

TEST_F(CaptionEditing, ANewCaptionLastsThreeSecondsOfThePreviewFromThePlayhead) {
    struct Case {
        const char* name;
        std::vector<ClipRange> clips;
        bool recording;
        double playhead;
        std::vector<Caption> existing;
        double start;
        double end;
        // Bottom is expected when the new caption overlaps one at the top: 5–8 meets 7–9. A
        // caption starting at 8, where the new one ends, does not overlap.
        CaptionPosition position;
        // Adding also moves the playhead to 0.6 s after the new caption's start, for example from
        // 5 to 5.6.
        double playheadAfter;
    };
    const Case cases[] = {
        {"in a clip", {{0, 20}}, true, 5, {}, 5, 8, CaptionPosition::top, 5.6},
        {"near the end it starts earlier", {{0, 20}}, true, 19.5, {}, 19, 20, CaptionPosition::top, 19.6},
        {"across a gap", {{0, 5}, {10, 20}}, true, 4, {}, 4, 12, CaptionPosition::top, 4.6},
        {"over a top caption it goes to the bottom", {{0, 20}}, true, 5, {caption("Existing", 7, 9)}, 5, 8,
         CaptionPosition::bottom, 5.6},
        {"over a bottom caption it stays on top", {{0, 20}}, true, 5, {caption("Existing", 7, 9, CaptionPosition::bottom)}, 5,
         8, CaptionPosition::top, 5.6},
        {"touching a top caption it stays on top", {{0, 20}}, true, 5, {caption("Existing", 8, 9)}, 5, 8, CaptionPosition::top,
         5.6},
        {"without a recording on the clip list", {{0, 30}}, false, 0, {}, 0, 3, CaptionPosition::top, 0.6},
        {"off the frame grid", {{0, 20}}, true, 5.01, {}, 5, 8, CaptionPosition::top, 5.6},
    };
    for (const auto& c : cases) {
        destroyModel();
        if (c.recording)
            load(c.clips);
        else
            model().setClips(c.clips);
        model().setOverlays(Overlays{c.existing, {}, CaptionStyle::light, {}});
        model().setPlayhead(c.playhead);
        // Created after the overlays are set up, so the count at the end covers addCaption alone.
        QSignalSpy overlays(&model(), &AppModel::overlaysChanged);

        model().addCaption();
        const auto& captions = model().overlays().captions;
        ASSERT_EQ(captions.size(), c.existing.size() + 1) << c.name;
        ASSERT_TRUE(model().selection()) << c.name;
        // The list is sorted after the append, so the new caption need not be last; it is found
        // through the selection, which must point at it.
        const auto added = std::find_if(captions.begin(), captions.end(),
                                        [&](const Caption& x) { return x.id == model().selection()->id; });
        ASSERT_NE(added, captions.end()) << c.name;
        EXPECT_EQ(model().selection()->kind, AppModel::Selection::Kind::caption) << c.name;
        EXPECT_EQ(added->text, "New caption") << c.name;
        EXPECT_FALSE(added->key) << c.name;
        EXPECT_TRUE(sameTime(c.start, added->start)) << c.name;
        EXPECT_TRUE(sameTime(c.end, added->end)) << c.name;
        EXPECT_EQ(added->position, c.position) << c.name;
        EXPECT_EQ(model().panel(), Panel::captions) << c.name;
        EXPECT_TRUE(sameTime(c.playheadAfter, model().playhead())) << c.name;
        EXPECT_TRUE(std::is_sorted(captions.begin(), captions.end(),
                                   [](const Caption& a, const Caption& b) { return a.start < b.start; }))
            << c.name;
        EXPECT_EQ(overlays.count(), 2) << c.name << ": the append and the sort";
    }
}

// A playhead outside the caption goes to 0.6 s after its start, but no later than 0.05 s before
// its end. For 2.5–3 the first would be 3.1, so 2.95 is used; for 4–8 it is 4.6. Both ends count
// as inside, and reversed times are treated as if they were in order.
TEST_F(CaptionEditing, SelectingACaptionBringsThePlayheadIntoIt) {
    struct Case {
        const char* name;
        double start;
        double end;
        double playhead;
        double playheadAfter;
    };
    const Case cases[] = {
        {"a short caption: its end minus 0.05 s", 2.5, 3, 10, 2.95},
        {"a long caption: 0.6 s after its start", 4, 8, 10, 4.6},
        {"the playhead inside stays", 4, 8, 5, 5},
        {"the playhead on its end stays", 4, 8, 8, 8},
        {"start and end the wrong way round", 3, 2.5, 10, 2.95},
    };
    for (const auto& c : cases) {
        destroyModel();
        load({{0, 20}});
        model().setPlayhead(c.playhead);
        // The caption is not put into the overlays; select works from the id and times of its
        // argument.
        const Caption existing = caption("Existing", c.start, c.end);
        model().select(existing);
        EXPECT_EQ(model().selection(), AppModel::Selection::caption(existing.id)) << c.name;
        EXPECT_TRUE(sameTime(c.playheadAfter, model().playhead())) << c.name;
    }
}

// The time 7 is within the caption but in the gap between the clips. The caption first becomes
// visible at 10, and the 0.6 s count from there.
TEST_F(CaptionEditing, APlayheadInsideACaptionButOutsideTheClipsMoves) {
    load({{0, 5}, {10, 20}});
    model().setPlayhead(7);
    model().select(caption("Existing", 6, 12));
    EXPECT_TRUE(sameTime(10.6, model().playhead()));
}

TEST_F(CaptionEditing, TapsLandOnThePictureOnly) {
    // A 1920×1080 recording fitted into the landscape iPhone frame (1920×886): bars at the sides.
    load({{0, 20}}, SourceSummary{{1920, 1080}, 30, true});
    model().setFit(FitMode::fit);
    const auto geometry = model().stageGeometry();
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->outputSize, (PixelSize{1920, 886}));
    // Scaling 1080 down to 886 makes the picture about 1575 wide, which leaves bars of about 172
    // on either side. The check ensures that the tap at x = 20 really hits a bar.
    ASSERT_GT(geometry->videoRect.x, 100);

    model().setPlayhead(4);
    model().addTap({20, 443});  // on the bar
    EXPECT_TRUE(model().overlays().taps.empty());
    EXPECT_FALSE(model().selection());

    model().addTap({960, 443});
    // The second tap is made at an earlier time than the first, so a plain append would leave the
    // list out of order.
    model().setPlayhead(2);
    model().addTap({960, 100});
    const auto& taps = model().overlays().taps;
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[0].time, 2) << "kept in time order";
    EXPECT_EQ(taps[1].time, 4);
    // The point is the middle of the frame, 960 of 1920 and 443 of 886, and so the middle of the
    // centred picture too. Tap positions are fractions of the picture, not pixels of the frame.
    EXPECT_NEAR(taps[1].x, 0.5, 1e-3);
    EXPECT_NEAR(taps[1].y, 0.5, 1e-9);
    // The selection follows the tap added last, which sorting has put first.
    EXPECT_EQ(model().selection(), AppModel::Selection::tap(taps[0].id));
}

TEST_F(CaptionEditing, NoTapWithoutAStage) {
    model().addTap({100, 100});
    EXPECT_TRUE(model().overlays().taps.empty());
    load({{31, 40}});  // past the recording's end: nothing on the stage
    ASSERT_FALSE(model().stageGeometry());
    model().addTap({100, 100});
    EXPECT_TRUE(model().overlays().taps.empty());
    // Clips that cannot be exported are on the stage all the same, and take taps.
    model().setClips({{0, 10}});
    // At 10 s the clip is too short for a plan, which shows that the stage does not depend on one.
    ASSERT_FALSE(model().plan());
    model().addTap({100, 100});
    EXPECT_EQ(model().overlays().taps.size(), 1u);
}

TEST_F(CaptionEditing, DeletingTheSelectionRemovesJustThatItem) {
    load({{0, 20}});
    const Caption existing = caption("Existing", 1, 3);
    TapMarker tap;
    tap.time = 2;
    model().setOverlays(Overlays{{existing}, {tap}, CaptionStyle::light, {}});

    // Counts from here on: a deletion without a selection adds nothing, and the tap and the
    // caption add one signal each, which makes the 2 at the end.
    QSignalSpy overlays(&model(), &AppModel::overlaysChanged);
    model().deleteSelection();
    EXPECT_EQ(overlays.count(), 0) << "nothing selected";

    model().setSelection(AppModel::Selection::tap(tap.id));
    model().deleteSelection();
    EXPECT_TRUE(model().overlays().taps.empty());
    EXPECT_EQ(model().overlays().captions, std::vector<Caption>{existing});
    // The selection is cleared along with the item, so it does not keep the id of something
    // deleted.
    EXPECT_FALSE(model().selection());

    model().setSelection(AppModel::Selection::caption(existing.id));
    model().deleteSelection();
    EXPECT_TRUE(model().overlays().captions.empty());
    EXPECT_EQ(overlays.count(), 2);
}

}  // namespace
}  // namespace reelsmith::testing
