// The clip section and the trim bar: the header's texts, the tools and their keys, the frame
// steppers, and the bar's gestures as press, drag and release.
#include <gtest/gtest.h>

#include "Reelsmith/editor/ClipSection.h"
#include "Reelsmith/editor/TrimBar.h"
#include "Reelsmith/theme/QuietButton.h"
#include "Reelsmith/theme/TextLabel.h"
#include "Reelsmith/theme/Theme.h"
#include "support/RenderWidget.h"
#include "views/editor/EditorFixture.h"

namespace reelsmith::testing {
namespace {

using reelcore::ClipRange;
using Hit = TrimBar::Hit;

class ClipSectionTest : public EditorTest {};

TEST_F(ClipSectionTest, DescribesTheActiveClip) {
    struct Case {
        std::vector<ClipRange> clips;
        double playhead;
        std::optional<size_t> selected;
        QString label;
        QString range;
    };
    // A clip holding the playhead comes first, then the selected one. In the last case 6 s falls
    // in the gap from 5 to 8, so index 2 decides and is shown as Clip 3; the total is 5 + 4 + 6 =
    // 15 s.
    const Case cases[] = {
        {{{0, 20}}, 4, std::nullopt, "Clip", "0:00.00 – 0:20.00"},
        // Touching clips: the playhead on the first one's end belongs to the second.
        {{{0, 5}, {5, 20}}, 5, std::nullopt, "Clips · 2", "Clip 2 · 0:05.00 – 0:20.00 · 15.00 s of 20.00 s"},
        // On the last clip's end no clip holds it: the selected one, else none.
        {{{0, 5}, {5, 20}}, 20, 0, "Clips · 2", "Clip 1 · 0:00.00 – 0:05.00 · 5.00 s of 20.00 s"},
        {{{0, 5}, {5, 20}}, 20, std::nullopt, "Clips · 2", "Playhead is between clips"},
        {{{0, 5}, {8, 12}, {14, 20}}, 6, 2, "Clips · 3", "Clip 3 · 0:14.00 – 0:20.00 · 6.00 s of 15.00 s"},
    };
    for (const Case& c : cases) {
        load(c.clips);
        model().setPlayhead(c.playhead);
        model().setSelectedClip(c.selected);
        EXPECT_EQ(ClipSection::labelText(model()), c.label);
        EXPECT_EQ(ClipSection::rangeText(model()), c.range) << "playhead " << c.playhead;
    }
    // Built after the loop, so its labels show the last case; until here only the static text
    // functions were checked.
    ClipSection& section = make<ClipSection>();
    test::renderWidget(section, {420, 110});
    EXPECT_EQ(section.range()->text(), "Clip 3 · 0:14.00 – 0:20.00 · 6.00 s of 15.00 s") << "the shown text follows";
    // The recording's own time: 6 s stays 0:06.00, though only 5 s of clips lie before it.
    EXPECT_EQ(section.time()->text(), "0:06.00");
}

TEST_F(ClipSectionTest, AddHelpFollowsTheTotalLength) {
    // Twice 14.8 s leaves 0.4 s of the 30 s, too little for another clip; 14.5 + 15 s below leaves
    // 0.5 s, which is enough.
    load({{0, 14.8}, {15, 29.8}});
    EXPECT_EQ(ClipSection::addHelp(model()), "Shorten a clip first: a preview is 30 s at most") << "29.6 s";
    load({{0, 14.5}, {15, 30}});
    EXPECT_EQ(ClipSection::addHelp(model()), "Add a clip at the playhead, between clips") << "29.5 s";
}

TEST_F(ClipSectionTest, KeysCallTheirToolsOnlyWhileEnabled) {
    load({{0, 20}});
    ClipSection& section = make<ClipSection>();
    // Keys are pressed on the surrounding window, not on the section, so they must reach the tools
    // without the section having the focus.
    QWidget& frame = window(section, {460, 110});
    model().setPlayhead(10);
    ASSERT_FALSE(section.tools()[3]->isEnabled()) << "Add, with the playhead inside a clip";
    press(&frame, QKeySequence(Qt::Key_A));
    EXPECT_EQ(model().clips().size(), 1u) << "a disabled tool ignores its key";

    press(&frame, QKeySequence(Qt::Key_S));
    ASSERT_EQ(model().clips().size(), 2u) << "Split";
    // Splitting at 10 s selects the second half, and that is the clip the delete key then removes.
    EXPECT_EQ(model().selectedClip(), 1u);
    press(&frame, QKeySequence(Qt::Key_Backspace));
    EXPECT_EQ(model().clips().size(), 1u) << "Remove, by the delete key";

    // At 30 frames a second 1.01 s is frame 30.3. It rounds to 30, and one step back gives 29;
    // without the rounding the playhead would stay off the grid.
    model().setPlayhead(1.01);
    press(&frame, QKeySequence(Qt::Key_Left));
    EXPECT_TRUE(sameTime(frames(29), model().playhead())) << "← rounds to the grid, then steps";
    press(&frame, QKeySequence(Qt::Key_Right));
    press(&frame, QKeySequence(Qt::Key_Right));
    EXPECT_TRUE(sameTime(frames(31), model().playhead()));

    section.setEnabled(false);
    press(&frame, QKeySequence(Qt::Key_Left));
    EXPECT_TRUE(sameTime(frames(31), model().playhead())) << "the arrows rest while the section is disabled";
    // Enabled again before hiding, so that being hidden is the one reason left for the key to do
    // nothing.
    section.setEnabled(true);
    section.hide();
    press(&frame, QKeySequence(Qt::Key_Left));
    EXPECT_TRUE(sameTime(frames(31), model().playhead())) << "and while it is hidden";
}

TEST_F(ClipSectionTest, TimeIsShownOnlyWithARecording) {
    ClipSection& section = make<ClipSection>();
    test::renderWidget(section, {420, 110});
    // isVisibleTo asks whether the label would show if the section did, so the answer doesn't
    // depend on a window being open.
    EXPECT_FALSE(section.time()->isVisibleTo(&section));
    // Loaded after the section was built, so the label has to appear through the model's change.
    load({{0, 20}});
    EXPECT_TRUE(section.time()->isVisibleTo(&section));
    // The tooltip gives the recording's 30 s, not the clip's 20 s.
    EXPECT_EQ(section.time()->toolTip(), QStringLiteral("Playhead, of 0:30.00. ← → step a frame."));
    EXPECT_EQ(section.tools()[0]->x(), 0) << "the first tool reaches into the section's leading room";
    EXPECT_EQ(section.trimBar()->x(), ClipSection::kBleed);
}

// A 300 × 54 bar over a 30 s recording: 10 points per second.
class TrimBarTest : public EditorTest {
protected:
    // Loads before it builds the bar. The model is shared by the test, so a second call also
    // replaces the clips under a bar made earlier. A duration other than 30 changes the scale: 60
    // s gives 5 points per second.
    TrimBar& bar(std::vector<ClipRange> clips, double duration = 30) {
        load(std::move(clips), phoneSummary(duration));
        TrimBar& made = make<TrimBar>();
        test::renderWidget(made, {300, 54});
        return made;
    }
};

TEST_F(TrimBarTest, ScrubsTheStripOutsideTheClips) {
    TrimBar& b = bar({{0, 10}, {12, 20}});
    model().setSelectedClip(0);
    // 250 points are 25 s, outside both clips, so this press starts a scrub. It stays one until
    // the release, even while the pointer passes over clips, which is why the clips are unchanged
    // at the end.
    press(b, {250, 20});
    EXPECT_TRUE(sameTime(25, model().playhead()));
    EXPECT_EQ(model().selectedClip(), 0u) << "no clip holds 25 s: the selection stays";
    // 500 points would be 50 s. The 30 s recording has frames 0 to 899, and the playhead stops on
    // the last one instead of at the end.
    drag(b, {500, 20});
    EXPECT_TRUE(sameTime(frames(899), model().playhead())) << "past the end: the last frame";
    drag(b, {-40, 20});
    EXPECT_TRUE(sameTime(0, model().playhead())) << "left of the start: 0";
    drag(b, {200, 20});
    EXPECT_TRUE(sameTime(20, model().playhead()));
    EXPECT_EQ(model().selectedClip(), 0u) << "a clip's end is not in it";
    // 15.14 s is frame 454.2, which rounds to 454.
    drag(b, {151.4, 20});
    EXPECT_TRUE(sameTime(frames(454), model().playhead())) << "snapped to the grid";
    EXPECT_EQ(model().selectedClip(), 1u) << "scrubbing into a clip selects it";
    release(b, {151.4, 20});
    EXPECT_EQ(model().clips(), (std::vector<ClipRange>{{0, 10}, {12, 20}}));
}

TEST_F(TrimBarTest, AShortDragOnAWindowIsAClick) {
    TrimBar& b = bar({{0, 10}, {12, 20}});
    press(b, {152, 20});
    EXPECT_EQ(model().selectedClip(), 1u) << "selected at the press";
    // The origin exists from press to release and marks a gesture under way.
    ASSERT_TRUE(b.origin());
    // 2.5 points of travel, under the 3 that turn a press on a window into a slide.
    drag(b, {154.5, 20});
    EXPECT_FALSE(b.moved());
    release(b, {154.5, 20});
    EXPECT_EQ(model().clips(), (std::vector<ClipRange>{{0, 10}, {12, 20}})) << "the clip stays";
    // The click counts where it was let go, not where it was pressed: 15.45 s is frame 463.5 and
    // rounds up to 464.
    EXPECT_TRUE(sameTime(frames(464), model().playhead())) << "the clicked time: 15.45 s snapped";
    EXPECT_FALSE(b.origin());

    // A click right of the last frame of a clip that reaches the recording's end stops on that frame.
    TrimBar& end = bar({{0, 10}, {15, 30}});
    // 29.99 s is frame 899.7 and would round to 900, the clip's excluded end, so it is held at
    // 899.
    click(end, {299.9, 20});
    EXPECT_TRUE(sameTime(frames(899), model().playhead()));
}

TEST_F(TrimBarTest, SlidesAClipOutAndBack) {
    TrimBar& b = bar({{2, 8}, {12, 20}});
    press(b, {50, 20});
    // 40 points are 4 s, which takes the clip from 2–8 to 6–12, where its end touches the next
    // clip's start.
    drag(b, {90, 20});
    EXPECT_TRUE(b.moved());
    EXPECT_EQ(model().clips()[0], (ClipRange{6, 12})) << "stopped by the next clip";
    EXPECT_TRUE(sameTime(6, model().playhead())) << "the playhead follows the start";
    // Positions are measured from the press, not from the last move: one point from 50 is 0.1 s
    // from the original start. The 3-point threshold counts only until the slide has begun.
    drag(b, {51, 20});
    EXPECT_TRUE(sameTime(2.1, model().clips()[0].start)) << "within 3 points it keeps sliding";
    drag(b, {50, 20});
    EXPECT_EQ(model().clips()[0], (ClipRange{2, 8})) << "back where it started";
    release(b, {50, 20});
    // A click at 50 points would have put the playhead at 5 s; after a slide it stays on the
    // clip's start.
    EXPECT_TRUE(sameTime(2, model().playhead())) << "a slide is no click";
    EXPECT_FALSE(b.moved());
}

TEST_F(TrimBarTest, HandlesFromTwentyPoints) {
    TrimBar& b = bar({{0, 1.9}, {5, 20}});
    model().setPlayhead(1);
    EXPECT_TRUE(b.isSelected(0));
    EXPECT_FALSE(b.hasHandles(0)) << "19 points";
    EXPECT_EQ(b.hitTest({1, 20}), (Hit{Hit::Kind::window, 0}));

    TrimBar& wide = bar({{0, 2}, {5, 20}});
    model().setPlayhead(1);
    EXPECT_TRUE(wide.hasHandles(0)) << "20 points";
    EXPECT_EQ(wide.hitTest({1, 20}), (Hit{Hit::Kind::leadingHandle, 0}));
    // The clip ends at 20 points, so 25 still falls within the handle's reach and 27 is already
    // strip.
    EXPECT_EQ(wide.hitTest({25, 20}), (Hit{Hit::Kind::trailingHandle, 0})) << "reached 6 points beyond";
    EXPECT_EQ(wide.hitTest({27, 20}), (Hit{Hit::Kind::strip, 0}));
    EXPECT_EQ(wide.hitTest({60, 20}), (Hit{Hit::Kind::window, 1})) << "the unselected window has none";

    // The trailing handle trims; the playhead shows the clip's last frame.
    press(wide, {19, 20});
    drag(wide, {18.5, 20});
    EXPECT_EQ(model().clips()[0], (ClipRange{0, 2})) << "under a point of movement, nothing";
    // Ten points right of the press add 1 s to the end, 2 to 3. The playhead goes to frame 89, the
    // last one before the end at 3 s.
    drag(wide, {29, 20});
    EXPECT_EQ(model().clips()[0], (ClipRange{0, 3}));
    EXPECT_TRUE(sameTime(frames(89), model().playhead()));
    // Five points left of the press, so 0.5 s off the original end of 2, not off the 3 reached a
    // moment ago.
    drag(wide, {14, 20});
    EXPECT_EQ(model().clips()[0], (ClipRange{0, 1.5}));
    release(wide, {14, 20});
    EXPECT_FALSE(wide.origin());

    // A handle let go in place is a click on its window.
    model().setPlayhead(6);
    ASSERT_EQ(wide.hitTest({52, 20}), (Hit{Hit::Kind::leadingHandle, 1}));
    press(wide, {52, 20});
    release(wide, {52, 20});
    EXPECT_EQ(model().clips()[1], (ClipRange{5, 20}));
    EXPECT_TRUE(sameTime(5.2, model().playhead()));
    EXPECT_EQ(model().selectedClip(), 1u);
}

TEST_F(TrimBarTest, AShortClipKeepsAVisibleWindow) {
    TrimBar& b = bar({{10, 10.1}, {20, 35}}, 60);
    model().setPlayhead(10);
    EXPECT_DOUBLE_EQ(b.pointsPerSecond(), 5);
    // A clip of 0.1 s at 5 points per second would be half a point wide; the drawn window is
    // widened, the clip itself is not.
    EXPECT_DOUBLE_EQ(b.windowRect(0).width(), TrimBar::kMinimumWindow) << "0.5 points of clip";
    EXPECT_TRUE(b.isSelected(0));
    EXPECT_FALSE(b.hasHandles(0));
    // Rendered again because the playhead has moved since the bar was made. The probes at 75 and
    // 140 points are 15 s, between the clips, and 28 s, inside the second.
    const QImage image = test::renderWidget(b, {300, 54});
    // The dimming covers the outside of the clips and leaves the inside clear.
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, {75, 40}), test::over(test::black(0.62), Theme::fill()), 6))
        << "outside every clip, over the plain strip";
    EXPECT_TRUE(test::colorNear(test::pixelAt(image, {140, 40}), Theme::fill(), 6)) << "inside the second clip";
}

TEST_F(TrimBarTest, SpansTheRecording) {
    TrimBar& none = make<TrimBar>();
    EXPECT_DOUBLE_EQ(none.total(), 1) << "nothing loaded";
    load({{0, 0.05}}, phoneSummary(0.05));
    // A recording of 0.05 s still spans 0.1 on the bar, so the scale has a lower bound.
    EXPECT_DOUBLE_EQ(none.total(), 0.1);
    TrimBar& b = bar({{0, 20}});
    model().setPlayhead(25);
    EXPECT_TRUE(b.isSelected(0)) << "the only clip, with the playhead outside it and nothing selected";
    EXPECT_TRUE(b.hasHandles(0));
    EXPECT_EQ(b.windowHelp(0), "Drag to slide the clip, its edges to trim it");
    // The bar made above takes up the new clips. With more than one clip the help text names it by
    // its number, counted from 1.
    load({{0, 20}, {22, 28}});
    EXPECT_EQ(b.windowHelp(1), "Clip 2: drag to slide it");
}

}  // namespace
}  // namespace reelsmith::testing
