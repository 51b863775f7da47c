// Clip editing and frame stepping, through the model: the worked examples and the edge cases.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>

#include "Reelsmith/model/ClipEditing.h"
#include "model/ModelFixture.h"

namespace reelsmith::testing {
namespace {

using namespace reelcore;
using Panel = AppModel::Panel;

// Marks a row whose playhead should stay put. NaN can't clash with a real time, and 0 could,
// because several rows expect the playhead at exactly 0. It compares unequal even to itself, so it
// has to be tested with std::isnan.
constexpr double unchanged = std::numeric_limits<double>::quiet_NaN();

// One row of a table: the state before, the call, and the state after. Rows are filled by
// position, so a new field in the middle would shift the values of the rows below.
struct ClipCase {
    const char* name;
    std::vector<ClipRange> clips;
    double recording;  // seconds; 0 without a recording
    Panel panel;
    double playhead;
    // An index into the clips before the call. The selection is set apart from the playhead, so a
    // row can select one clip while the playhead rests in another or in a gap.
    std::optional<size_t> selected;
    std::function<void(AppModel&)> call;
    std::vector<ClipRange> clipsAfter;
    std::optional<size_t> selectedAfter;
    // Rows that leave this out expect the call not to move the playhead. It has to stay last for
    // that, since the rows are positional.
    double playheadAfter = unchanged;
};

class ClipEditingModel : public ModelTest {
protected:
    // Starts from a fresh model, so that nothing a row changed reaches the next one. The selection
    // goes in last, after the setters for clips, panel and playhead, so the state the call meets
    // is the one the row names.
    void prepare(const ClipCase& c) {
        destroyModel();
        model().setClips(c.clips);
        // A length of 0 installs nothing, which is how a row asks for a model without a recording.
        if (c.recording > 0) peer().installRecording("/recordings/take.mov", phoneSummary(c.recording));
        model().setPanel(c.panel);
        model().setPlayhead(c.playhead);
        model().setSelectedClip(c.selected);
    }

    // Sets up the row, makes the call and compares clips, selection and playhead. A failed ASSERT
    // here leaves this method and not the test, so the remaining rows of a table still run.
    void run(const ClipCase& c) {
        prepare(c);
        // Attached after the set-up, whose own setClips would otherwise count as a change.
        QSignalSpy clipsSpy(&model(), &AppModel::clipsChanged);
        c.call(model());
        const auto& clips = model().clips();
        // The counts must agree before the loop indexes both lists with the same i.
        ASSERT_EQ(clips.size(), c.clipsAfter.size()) << c.name;
        for (size_t i = 0; i < clips.size(); ++i) {
            EXPECT_TRUE(sameTime(c.clipsAfter[i].start, clips[i].start)) << c.name << ", start of clip " << i;
            EXPECT_TRUE(sameTime(c.clipsAfter[i].end, clips[i].end)) << c.name << ", end of clip " << i;
        }
        EXPECT_EQ(model().selectedClip(), c.selectedAfter) << c.name;
        const double playhead = std::isnan(c.playheadAfter) ? c.playhead : c.playheadAfter;
        EXPECT_TRUE(sameTime(playhead, model().playhead())) << c.name;
        // An edit that moves, inserts or cuts clips has to reach the views as one change. Calls
        // that do nothing may send none, hence at most one and not exactly one.
        EXPECT_LE(clipsSpy.count(), 1) << c.name;
    }
};

// The limits behind the numbers: times snap to thirtieths of a second, so 10.02 s is 300.6 frames
// and becomes 301. A single clip keeps at least 15 s, one among several at least half a second,
// and together they reach at most 30 s. With clips of 10 s and 18 s there are 2 s to spare, so an
// end asked to go to 15 stops at 12.
TEST_F(ClipEditingModel, Operations) {
    // Two less obvious rows. Clip 4.6–4.8 resized to 4.7 would need to end at 5.1 to last half a
    // second, but the next clip starts at 5, so its start gives way to 4.5 instead. A move snaps
    // only the start: 12.34 s is 370.2 frames and becomes 370, while the length of 10.01 s stays
    // off the grid. When playhead and selection name different clips, removing takes the one under
    // the playhead.
    const ClipCase cases[] = {
        {"split at 10.02 cuts on the frame grid", {{0, 20}}, 30, Panel::clip, 10.02, {},
         [](AppModel& m) { m.splitClip(); }, {{0, frames(301)}, {frames(301), 20}}, 1},
        {"split 0.4 s after the start does nothing", {{0, 20}}, 30, Panel::clip, 0.4, {},
         [](AppModel& m) { m.splitClip(); }, {{0, 20}}, {}},
        {"split without a clip at the playhead does nothing", {{0, 5}, {10, 20}}, 30, Panel::clip, 7, {},
         [](AppModel& m) { m.splitClip(); }, {{0, 5}, {10, 20}}, {}},
        {"add in a gap inserts in order and selects", {{0, 5}, {10, 20}}, 30, Panel::clip, 6, {},
         [](AppModel& m) { m.addClip(); }, {{0, 5}, {6, 9}, {10, 20}}, 1},
        {"add after the last clip appends", {{0, 5}, {10, 20}}, 30, Panel::clip, 25, 0,
         [](AppModel& m) { m.addClip(); }, {{0, 5}, {10, 20}, {25, 28}}, 2},
        {"add where snapping lands in a clip does nothing", {{0, 3}, {5, 10}}, 30, Panel::clip, 4.99, {},
         [](AppModel& m) { m.addClip(); }, {{0, 3}, {5, 10}}, {}},
        {"remove the clip under the playhead", {{0, 5}, {10, 20}}, 30, Panel::clip, 2, 1,
         [](AppModel& m) { m.removeClip(); }, {{10, 20}}, {}},
        {"remove the selected clip from a gap", {{0, 5}, {10, 20}}, 30, Panel::clip, 7, 1,
         [](AppModel& m) { m.removeClip(); }, {{0, 5}}, {}},
        {"remove the only clip does nothing", {{0, 20}}, 30, Panel::clip, 2, 0, [](AppModel& m) { m.removeClip(); },
         {{0, 20}}, 0},
        {"resize a single clip's end below 15 s", {{0, 20}}, 30, Panel::clip, 0, {},
         [](AppModel& m) { m.resizeClip(0, 0, 10); }, {{0, 15}}, {}},
        {"resize a single clip's start past 15 s", {{0, 20}}, 30, Panel::clip, 0, {},
         [](AppModel& m) { m.resizeClip(0, 12, 20); }, {{5, 20}}, {}},
        {"a single clip reaches 30 s past the recording's end", {{0, 20}}, 20, Panel::clip, 0, {},
         [](AppModel& m) { m.resizeClip(0, 0, 40); }, {{0, 30}}, {}},
        {"an end stops at the next clip", {{0, 10}, {12, 20}}, 30, Panel::clip, 0, {},
         [](AppModel& m) { m.resizeClip(0, 0, 15); }, {{0, 12}, {12, 20}}, {}},
        {"the last end stops at the recording's end", {{0, 10}, {12, 20}}, 30, Panel::clip, 0, 1,
         [](AppModel& m) { m.resizeClip(1, 12, 40); }, {{0, 10}, {12, 30}}, 1},
        {"an end stops where the clips make 30 s", {{0, 10}, {20, 38}}, 40, Panel::clip, 0, {},
         [](AppModel& m) { m.resizeClip(0, 0, 15); }, {{0, 12}, {20, 38}}, {}},
        {"a clip without room for half a second stays", {{0, 0.3}, {0.4, 10}}, 30, Panel::clip, 0, {},
         [](AppModel& m) { m.resizeClip(0, 0, 0.35); }, {{0, 0.3}, {0.4, 10}}, {}},
        {"the shortest length never reaches over the next clip", {{0, 1}, {4.6, 4.8}, {5, 10}}, 30, Panel::clip, 0,
         {}, [](AppModel& m) { m.resizeClip(1, 4.6, 4.7); }, {{0, 1}, {4.5, 5}, {5, 10}}, {}},
        {"resize outside the clips does nothing", {{0, 20}}, 30, Panel::clip, 0, {},
         [](AppModel& m) { m.resizeClip(1, 0, 5); }, {{0, 20}}, {}},
        {"move to the latest start", {{0, 5}, {10, 20}}, 30, Panel::clip, 0, 0,
         [](AppModel& m) { m.moveClip(1, 27); }, {{0, 5}, {20, 30}}, 0},
        {"move to the earliest start", {{0, 5}, {10, 20}}, 30, Panel::clip, 0, {},
         [](AppModel& m) { m.moveClip(1, 2); }, {{0, 5}, {5, 15}}, {}},
        {"a clip longer than the recording stays at 0", {{0, 20}}, 15, Panel::clip, 0, {},
         [](AppModel& m) { m.moveClip(0, 3); }, {{0, 20}}, {}},
        {"a move snaps the start and keeps the length", {{0, 5}, {10, 20.01}}, 40, Panel::clip, 0, {},
         [](AppModel& m) { m.moveClip(1, 12.34); },
         {{0, 5}, {frames(370), frames(370) + 10.01}}, {}},
        {"the start edge moves the next clip's start from a gap", {{0, 5}, {10, 20}}, 30, Panel::clip, 7, {},
         [](AppModel& m) { m.setClipEdge(true); }, {{0, 5}, {7, 20}}, 1},
        {"the end edge moves the previous clip's end from a gap", {{0, 5}, {10, 20}}, 30, Panel::clip, 7, {},
         [](AppModel& m) { m.setClipEdge(false); }, {{0, 7}, {10, 20}}, 0},
        {"an edge of a single clip keeps its shortest length", {{0, 20}}, 30, Panel::clip, 12.01, {},
         [](AppModel& m) { m.setClipEdge(true); }, {{5, 20}}, 0},
        {"step back at 0 stays", {{0, 20}}, 30, Panel::clip, 0, {}, [](AppModel& m) { m.step(-1); }, {{0, 20}}, {}, 0},
        {"step on the clip tab may rest in a gap", {{0, 5}, {10, 20}}, 30, Panel::clip, 5 - frames(1), {},
         [](AppModel& m) { m.step(1); }, {{0, 5}, {10, 20}}, {}, 5},
        {"step on the clip tab stops a frame before the recording's end", {{0, 20}}, 30, Panel::clip, 29.9, {},
         [](AppModel& m) { m.step(10); }, {{0, 20}}, {}, 30 - frames(1)},
        {"step on another tab jumps to the next clip", {{0, 5}, {10, 20}}, 30, Panel::captions, 5 - frames(1), {},
         [](AppModel& m) { m.step(1); }, {{0, 5}, {10, 20}}, {}, 10},
        {"step back on another tab jumps to the previous clip", {{0, 5}, {10, 20}}, 30, Panel::captions, 10, {},
         [](AppModel& m) { m.step(-1); }, {{0, 5}, {10, 20}}, {}, 5 - frames(1)},
        {"step on another tab stops a frame before the preview's end", {{0, 5}, {10, 20}}, 30, Panel::music, 19.9, {},
         [](AppModel& m) { m.step(30); }, {{0, 5}, {10, 20}}, {}, 20 - frames(1)},
        {"step without a recording stays at 0", {{0, 30}}, 0, Panel::clip, 0, {}, [](AppModel& m) { m.step(5); },
         {{0, 30}}, {}, 0},
    };
    // Rows don't depend on their order, since run() builds a new model for each.
    for (const auto& c : cases) run(c);
}

// Removing isn't refused when the rest is too short. The 10 s clip that remains is below the 15 s
// minimum, and it is the plan that reports this, so the user can go on editing.
TEST_F(ClipEditingModel, RemovingDownToAShortClipLeavesItToThePlanError) {
    // run() leaves its model in place, so the checks below see the state right after the removal.
    run({"remove", {{0, 5}, {10, 20}}, 30, Panel::clip, 2, {}, [](AppModel& m) { m.removeClip(); }, {{10, 20}}, {}});
    EXPECT_FALSE(model().plan());
    EXPECT_EQ(model().planError(), QStringLiteral("Duration 10.00 s is outside 15\u201330 s."));
}

// A new clip starts at the snapped playhead and lasts 3 s, cut short by the next clip, the
// recording's end or what is left of the 30 s in total. If less than half a second remains there
// is no range. At 28.5 in a 30 s recording the 3 s would end at 31.5, so the range is 28.5–30.
TEST_F(ClipEditingModel, NewClipRange) {
    struct Case {
        std::vector<ClipRange> clips;
        double recording;
        double playhead;
        std::optional<ClipRange> range;
    };
    const Case cases[] = {
        {{{0, 5}, {10, 20}}, 30, 6, ClipRange{6, 9}},
        {{{0, 5}, {10, 20}}, 30, 8.7, ClipRange{8.7, 10}},  // the room to the next clip
        {{{0, 5}, {10, 20}}, 30, 9.6, std::nullopt},        // 0.4 s of room
        {{{0, 5}, {10, 20}}, 30, 9.5, ClipRange{9.5, 10}},  // exactly half a second still takes one
        {{{0, 20}, {25, 34}}, 40, 21, ClipRange{21, 22}},   // 30 − 29 s left
        {{{0, 20}, {25, 34.6}}, 40, 21, std::nullopt},      // 0.4 s left
        {{{0, 3}, {5, 10}}, 30, 4.99, std::nullopt},        // the snapped start lies in a clip
        {{{0, 5}, {10, 20}}, 30, 2, std::nullopt},          // a clip under the playhead
        {{{0, 5}, {10, 20}}, 0, 6, std::nullopt},           // no recording
        {{{0, 5}, {10, 20}}, 30, 28.5, ClipRange{28.5, 30}},
    };
    for (const auto& c : cases) {
        // Only the state before the call matters here. prepare() doesn't touch the call or the
        // expected values, so they can stay empty.
        prepare({"", c.clips, c.recording, Panel::clip, c.playhead, {}, {}, {}, {}});
        const auto range = model().newClipRange();
        // In the test body itself a failed ASSERT ends the whole test, so the rows after it don't
        // run.
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.playhead;
        // Both sides are empty at this point, and reading through an empty optional would be
        // undefined.
        if (!range) continue;
        EXPECT_TRUE(sameTime(c.range->start, range->start)) << c.playhead;
        EXPECT_TRUE(sameTime(c.range->end, range->end)) << c.playhead;
    }
}

// What the buttons may do follows from the same limits. At 10.2 a split would leave 0.2 s before
// the cut, and so would an end set there, but the start can move because 9.8 s remain. The single
// 20 s clip can be split at 10 while neither edge may move there, since 10 s would be below its 15
// s minimum.
TEST_F(ClipEditingModel, Availability) {
    struct Case {
        const char* name;
        std::vector<ClipRange> clips;
        double playhead;
        std::optional<size_t> selected;
        bool canSplit;
        bool canRemove;
        bool canSetStart;
        bool canSetEnd;
    };
    const Case cases[] = {
        {"one clip, selected", {{0, 20}}, 10, 0, true, false, false, false},
        {"two clips, in a gap, nothing selected", {{0, 5}, {10, 20}}, 7, {}, false, false, true, true},
        {"two clips, in a gap, one selected", {{0, 5}, {10, 20}}, 7, 1, false, true, true, true},
        {"two clips, near a start", {{0, 5}, {10, 20}}, 10.2, {}, false, true, true, false},
        {"two clips, near an end", {{0, 5}, {10, 20}}, 4.7, {}, false, true, false, true},
        {"a start past the shortest length", {{0, 5}, {10, 20}}, 19.8, {}, false, true, false, true},
        {"after the last clip", {{0, 5}, {10, 20}}, 25, {}, false, false, false, true},
    };
    for (const auto& c : cases) {
        prepare({"", c.clips, 30, Panel::clip, c.playhead, c.selected, {}, {}, {}});
        EXPECT_EQ(model().canSplitClip(), c.canSplit) << c.name;
        EXPECT_EQ(model().canRemoveClip(), c.canRemove) << c.name;
        EXPECT_EQ(model().canSetClipEdge(true), c.canSetStart) << c.name;
        EXPECT_EQ(model().canSetClipEdge(false), c.canSetEnd) << c.name;
    }
}

// In a gap the start edge belongs to the clip after the playhead and the end edge to the one
// before, so at 7 they are clips 1 and 0. Inside a clip both edges are its own.
TEST_F(ClipEditingModel, EdgeTargetsAndLimits) {
    prepare({"", {{0, 5}, {10, 20}}, 30, Panel::clip, 7, {}, {}, {}, {}});
    EXPECT_EQ(model().edgeTarget(true), 1u);
    EXPECT_EQ(model().edgeTarget(false), 0u);
    model().setPlayhead(12);
    EXPECT_EQ(model().edgeTarget(true), 1u);
    EXPECT_EQ(model().edgeTarget(false), 1u);
    // A clip may grow up to its neighbours: the first from 0 to the next start, the last from the
    // previous end to the end of the recording.
    EXPECT_EQ(model().clipLimits(0), (TimeRange{0, 10}));
    EXPECT_EQ(model().clipLimits(1), (TimeRange{5, 30}));

    prepare({"", {{0, 5}, {10, 20}}, 0, Panel::clip, 0, {}, {}, {}, {}});
    // The range collapses to an empty one at the previous clip's end. With 0 as its end it would
    // be inside out.
    EXPECT_EQ(model().clipLimits(1), (TimeRange{5, 5})) << "without a recording the last clip has no room";
    EXPECT_DOUBLE_EQ(model().clipsLength(), 15);
}

// Rounding is symmetric around zero: half a frame goes to 1 and minus half a frame to -1. Rounding
// halves up would turn the second into 0. The other two values are 300.6 frames, which becomes
// 301, and 149.7, which becomes 150 or 5 s.
TEST(FrameGrid, SnapsToTheNearestThirtiethHalvesAwayFromZero) {
    EXPECT_TRUE(sameTime(frames(301), reelsmith::ClipEditing::snapped(10.02)));
    EXPECT_TRUE(sameTime(frames(1), reelsmith::ClipEditing::snapped(frames(0.5))));
    EXPECT_TRUE(sameTime(frames(-1), reelsmith::ClipEditing::snapped(frames(-0.5))));
    EXPECT_TRUE(sameTime(5, reelsmith::ClipEditing::snapped(4.99)));
}

}  // namespace
}  // namespace reelsmith::testing
