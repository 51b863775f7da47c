// Adding, selecting and deleting captions and taps.
#include <algorithm>

#include "Reelcore/render/FrameGeometry.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/ClipEditing.h"

namespace reelsmith {

using namespace reelcore;

namespace {

// The text of a new caption.
constexpr const char* newCaptionText = "New caption";
// How long a new caption lasts, and at least, in preview seconds.
constexpr double newCaptionLength = 3;
constexpr double shortestNewCaption = 1;

}  // namespace

void AppModel::showCaption(double start, double end) {
    // Shortly after the card comes on screen, but before it goes.
    const ClipTimeline line = timeline();
    const double qs = line.previewTime(start), qe = line.previewTime(end);
    setPlayhead(line.recordingTime(std::max(qs, std::min(qs + 0.6, qe - 0.05))));
}

void AppModel::addCaption() {
    requireOwnThread();
    const ClipTimeline line = timeline();
    const double duration = line.duration();
    // Near the end the caption starts earlier, so that it still gets a second.
    const double ps = std::min(line.previewTime(playhead_), std::max(duration - shortestNewCaption, 0.0));

    Caption caption;
    caption.id = Uuid::random();
    caption.text = newCaptionText;
    caption.start = ClipEditing::snapped(line.recordingTime(ps));
    caption.end = ClipEditing::snapped(line.recordingTime(std::min(ps + newCaptionLength, duration)));
    const bool topTaken = std::any_of(overlays_.captions.begin(), overlays_.captions.end(), [&](const Caption& c) {
        return c.position == CaptionPosition::top && c.start < caption.end && c.end > caption.start;
    });
    caption.position = topTaken ? CaptionPosition::bottom : CaptionPosition::top;

    editOverlays([&](Overlays& o) { o.captions.push_back(caption); });
    editOverlays([](Overlays& o) {
        std::stable_sort(o.captions.begin(), o.captions.end(),
                         [](const Caption& a, const Caption& b) { return a.start < b.start; });
    });
    setSelection(Selection::caption(caption.id));
    setPanel(Panel::captions);
    showCaption(caption.start, caption.end);
    emit captionAdded(caption.id);
}

void AppModel::addTap(PointD point) {
    requireOwnThread();
    const auto geometry = stageGeometry();
    if (!geometry) return;
    const auto at = geometry->sourcePoint(point);
    if (!at) return;
    TapMarker tap;
    tap.id = Uuid::random();
    tap.time = playhead_;
    tap.x = at->x;
    tap.y = at->y;
    editOverlays([&](Overlays& o) { o.taps.push_back(tap); });
    editOverlays([](Overlays& o) {
        std::stable_sort(o.taps.begin(), o.taps.end(),
                         [](const TapMarker& a, const TapMarker& b) { return a.time < b.time; });
    });
    setSelection(Selection::tap(tap.id));
}

void AppModel::deleteSelection() {
    requireOwnThread();
    if (!selection_) return;
    const Selection selected = *selection_;
    editOverlays([&](Overlays& o) {
        if (selected.kind == Selection::Kind::tap)
            std::erase_if(o.taps, [&](const TapMarker& t) { return t.id == selected.id; });
        else
            std::erase_if(o.captions, [&](const Caption& c) { return c.id == selected.id; });
    });
    setSelection(std::nullopt);
}

void AppModel::select(const Caption& caption) {
    requireOwnThread();
    setSelection(Selection::caption(caption.id));
    // A caption whose times are the wrong way round runs from the earlier to the later.
    const double start = std::min(caption.start, caption.end), end = std::max(caption.start, caption.end);
    if (start <= playhead_ && playhead_ <= end && timeline().clipIndex(playhead_)) return;
    showCaption(start, end);
}

}  // namespace reelsmith
