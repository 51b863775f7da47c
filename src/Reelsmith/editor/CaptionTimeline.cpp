/*
 * Shows the cut recording as a filmstrip with caption pills, tap dots and a playhead over it, and
 * turns presses and drags on them into changes of the model. Captions, taps and the playhead are
 * kept on the recording's clock but placed on the preview's, so painting and dragging convert
 * between the two through the clip timeline. Model signals mark the two kept layers as stale, and
 * the next paint renews them. A press on a pill or dot is only noted; moves then edit the model
 * from where the drag began, and the release either ends the drag or counts as a click.
 */
#include "Reelsmith/editor/CaptionTimeline.h"

#include <algorithm>
#include <cmath>

#include <QHelpEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include "Reelsmith/editor/CaptionTexts.h"
#include "Reelsmith/editor/LibraryImages.h"
#include "Reelsmith/editor/OverlayEdits.h"
#include "Reelsmith/editor/TimeTexts.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/ClipEditing.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"
#include "Reelsmith/theme/ToolTip.h"

namespace reelsmith {

using reelcore::Caption;
using reelcore::ClipTimeline;
using reelcore::TapMarker;
using reelcore::Uuid;

namespace {

// A thirtieth of a second: scrubbing stops this far before the end of the preview.
constexpr double kFrame = 1.0 / 30;
// The shortest span of the preview a caption must cover to be drawn: less lies in a cut.
constexpr double kShownSpan = 0.01;
// The timeline is never shorter than this, so that an empty one still has a scale.
constexpr double kShortestTimeline = 0.1;
// How far before its end a dragged tap stops.
constexpr double kTapEndGap = 0.1;
constexpr qreal kStripRadius = 7;
constexpr qreal kLaneRadius = 5;
constexpr qreal kPillRadius = 5;
// The room on both sides of a pill's text. pillsInSight() looks at the same inset to tell whether
// the text's start is covered, so the two must agree.
constexpr qreal kPillPadding = 7;
constexpr qreal kStripOpacity = 0.85;

// The caption's text as the user typed it.
const Font& pillFont() {
    // Made on the first call and kept, so no font is built during static initialisation, before
    // the application object exists.
    static const Font f = Fonts::interfaceFont(10.5, QFont::DemiBold).asWritten();
    return f;
}

const Font& hintFont() {
    static const Font f = Fonts::interfaceFont(10.5, QFont::Medium);
    return f;
}

// Whether a layer kept until what it shows changes must be painted anew: when it is no longer
// `valid`, or the size or scale changed. It is then made again, filled with `background`.
bool renewLayer(QPixmap& layer, bool valid, QSize pixels, qreal dpr, const QColor& background) {
    // The scale is compared as well as the size, because the same pixels at another scale would
    // cover a different area of the widget. On true the caller must paint the layer and then set
    // its own flag; nothing here does that.
    if (valid && layer.size() == pixels && layer.devicePixelRatio() == dpr) return false;
    layer = QPixmap(pixels);
    // Set before anything is painted, so that a painter on the layer works in the widget's points
    // and not in pixels.
    layer.setDevicePixelRatio(dpr);
    layer.fill(background);
    return true;
}

// Where the playhead shows a caption after a drag: 0.6 s in, or just before the end of a short
// one; after its end was dragged, its last moment.
double showingTime(CaptionTimeline::Edge edge, double s, double e) {
    // A caption from 2 to 5 s gives 4.7; one from 2 to 2.2 s gives 2, since 1.9 would lie before
    // its start.
    if (edge == CaptionTimeline::Edge::trailing) return std::max(s, e - 0.3);
    // A caption from 2 to 5 s gives 2.6; one from 2 to 2.5 s gives 2.45, because 2.6 would be past
    // its end.
    return std::min(e - 0.05, s + 0.6);
}

}  // namespace

CaptionTimeline::CaptionTimeline(AppModel& model, QWidget* parent) : CaptionTimeline(model, Lanes{}, parent) {}

CaptionTimeline::CaptionTimeline(AppModel& model, Lanes lanes, QWidget* parent)
    : QWidget(parent), model_(model), lanes_(lanes) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height stays kHeight whichever lanes are passed in, so they have to fit within it.
    setFixedHeight(kHeight);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over a pill's ends.
    setMouseTracking(true);
    // The pills and dots are painted anew only when what they show changes; the playhead moves
    // over them.
    connect(&model_, &AppModel::playheadChanged, this, qOverload<>(&QWidget::update));
    // These change the pills' and dots' place, colour or text but not the pictures, so the strip's
    // layer is kept.
    for (auto changed : {&AppModel::overlaysChanged, &AppModel::selectionChanged, &AppModel::captionIssuesChanged})
        connect(&model_, changed, this, [this] {
            marksValid_ = false;
            update();
        });
    // The strip too.
    for (auto changed : {&AppModel::planChanged, &AppModel::clipsChanged, &AppModel::sourceChanged})
        connect(&model_, changed, this, [this] {
            // A change of clips or source moves every time to another place on the preview, so
            // both layers go stale.
            stripValid_ = false;
            marksValid_ = false;
            update();
        });
    // The pictures are fetched here once and not on each paint. Only the strip's layer depends on
    // them.
    auto takePictures = [this] {
        thumbnails_.clear();
        for (const FilmstripPicture& picture : model_.filmstrip()) thumbnails_.push_back(LibraryImages::image(picture));
        stripValid_ = false;
        update();
    };
    connect(&model_, &AppModel::filmstripChanged, this, takePictures);
    // The signal tells only of later changes, so the pictures the model already has are taken
    // here.
    takePictures();
}

// Worked out anew on each call, so it follows resizes and clip edits without being told. A caller
// should take one Frame and use it throughout, so that all its positions agree.
CaptionTimeline::Frame CaptionTimeline::frame() const {
    Frame f;
    f.timeline = model_.timeline();
    f.duration = f.timeline.duration();
    f.left = contentsRect().left();
    f.width = contentsRect().width();
    // At 600 points wide, a preview of 12 s gets 50 points per second. The lower bound keeps an
    // empty timeline from dividing by zero.
    f.pps = f.width / std::max(kShortestTimeline, f.duration);
    return f;
}

double CaptionTimeline::pointsPerSecond() const { return frame().pps; }

// Measured on the preview's clock and not as end minus start, since a long caption can lie almost
// wholly in a cut. Painting, hit testing and pillRect() by id share this test, so a caption that
// is not drawn cannot be clicked either.
bool CaptionTimeline::isShown(const Caption& caption, const ClipTimeline& timeline) {
    return timeline.previewTime(caption.end) - timeline.previewTime(caption.start) > kShownSpan;
}

QRectF CaptionTimeline::pillRect(const Caption& caption, const Frame& f) const {
    const double ps = f.timeline.previewTime(caption.start), pe = f.timeline.previewTime(caption.end);
    // At 50 points per second, a caption from 2 to 4.5 s of the preview starts 100 points in and
    // is 125 wide. A very short one is widened to the right, so its right end then lies past its
    // true end and may cover its neighbour.
    return {f.left + ps * f.pps, lanes_.captionLane - 2, std::max((pe - ps) * f.pps, double(kShortestPill)), kPillHeight};
}

QRectF CaptionTimeline::stripRect() const {
    return {qreal(contentsRect().left()), 0, qreal(contentsRect().width()), lanes_.stripHeight};
}

// Empty both for an unknown id and for a caption that lies in a cut.
std::optional<QRectF> CaptionTimeline::pillRect(const Uuid& id) const {
    const Frame f = frame();
    for (const Caption& caption : model_.overlays().captions)
        if (caption.id == id && isShown(caption, f.timeline)) return pillRect(caption, f);
    return std::nullopt;
}

QPointF CaptionTimeline::dotCentre(const TapMarker& tap, const Frame& f) const {
    // The target starts 4 points above the lane's line, and the drawn dot shares its centre.
    return {f.left + f.timeline.previewTime(tap.time) * f.pps, lanes_.tapLane - 4 + kDotTarget / 2};
}

std::optional<QPointF> CaptionTimeline::dotCentre(const Uuid& id) const {
    const Frame f = frame();
    // A tap whose time falls in no clip has no dot, the same rule that hitTest() and marks()
    // follow.
    for (const TapMarker& tap : model_.overlays().taps)
        if (tap.id == id && f.timeline.clipIndex(tap.time)) return dotCentre(tap, f);
    return std::nullopt;
}

// Tests from the top down, in the reverse of the painting order: dots, then pills, then the strip.
// Changing the order in which marks() paints means changing it here too, or a click would reach
// something under what the user sees.
CaptionTimeline::Hit CaptionTimeline::hitTest(QPointF point) const {
    const Frame f = frame();
    const auto& overlays = model_.overlays();
    // Later dots and pills lie over earlier ones.
    for (auto tap = overlays.taps.rbegin(); tap != overlays.taps.rend(); ++tap) {
        if (!f.timeline.clipIndex(tap->time)) continue;
        // The reach is a circle of the size of kDotTarget, not of the drawn kDot.
        if (QLineF(dotCentre(*tap, f), point).length() <= kDotTarget / 2) return {Hit::Kind::dot, tap->id};
    }
    for (auto caption = overlays.captions.rbegin(); caption != overlays.captions.rend(); ++caption) {
        if (!isShown(*caption, f.timeline)) continue;
        const QRectF body = pillRect(*caption, f);
        if (!body.contains(point)) continue;
        // The trailing zone lies over the leading one, and both over the body.
        if (point.x() >= body.right() - kEdgeZone) return {Hit::Kind::trailingEdge, caption->id};
        if (point.x() < body.left() + kEdgeZone) return {Hit::Kind::leadingEdge, caption->id};
        return {Hit::Kind::pill, caption->id};
    }
    if (stripRect().contains(point)) return {Hit::Kind::strip, {}};
    return {};
}

QString CaptionTimeline::captionHint() const {
    const Frame f = frame();
    const auto& captions = model_.overlays().captions;
    // One caption in sight is enough to drop the hint. Otherwise the text tells an empty list from
    // captions that all lie in cuts.
    if (std::any_of(captions.begin(), captions.end(), [&](const Caption& c) { return isShown(c, f.timeline); }))
        return {};
    return captions.empty() ? QStringLiteral("Captions appear here") : QStringLiteral("No caption in these clips");
}

QString CaptionTimeline::tapHint() const {
    // Unlike the caption hint, this looks only at whether there are taps, so taps that all lie in
    // cuts leave the lane empty without a hint.
    return model_.overlays().taps.empty() ? QStringLiteral("Click the preview to add taps") : QString();
}

QString CaptionTimeline::helpAt(QPointF point) const {
    const Hit hit = hitTest(point);
    const auto& overlays = model_.overlays();
    switch (hit.kind) {
    case Hit::Kind::pill:
    case Hit::Kind::leadingEdge:
    case Hit::Kind::trailingEdge:
        for (const Caption& caption : overlays.captions)
            if (caption.id == hit.id) return CaptionTexts::shown(caption.text);
        break;
    case Hit::Kind::dot:
        for (const TapMarker& tap : overlays.taps)
            if (tap.id == hit.id)
                return QStringLiteral("Tap at %1 · Ctrl+⌫ removes it")
                    .arg(TimeTexts::timecode(model_.timeline().previewTime(tap.time)));
        break;
    case Hit::Kind::strip:
    case Hit::Kind::none:
        break;
    }
    return {};
}

// MARK: Gestures

void CaptionTimeline::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const Hit hit = hitTest(event->position());
    const auto& overlays = model_.overlays();
    switch (hit.kind) {
    case Hit::Kind::strip:
        // A plain press scrubs too.
        scrubbing_ = true;
        scrub(event->position().x());
        return;
    case Hit::Kind::pill:
    case Hit::Kind::leadingEdge:
    case Hit::Kind::trailingEdge:
        // Only noted for now: the selection and the playhead change when the pointer has moved far
        // enough to drag, or on release.
        for (const Caption& caption : overlays.captions)
            if (caption.id == hit.id) press_ = Press{hit, event->position(), false, caption, {}};
        return;
    case Hit::Kind::dot:
        for (const TapMarker& tap : overlays.taps)
            if (tap.id == hit.id) press_ = Press{hit, event->position(), false, {}, tap};
        return;
    case Hit::Kind::none:
        return QWidget::mousePressEvent(event);
    }
}

void CaptionTimeline::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // Only x is used, so a scrub goes on when the pointer leaves the strip above or below.
    if (scrubbing_) return scrub(at.x());
    if (!press_) return updateCursor(at);
    // The distance is tested only until the drag begins, so bringing the pointer back to where it
    // started does not turn the drag into a click.
    if (!press_->dragging && QLineF(press_->at, at).length() < kDragDistance) return;
    press_->dragging = true;
    // Always the whole way from the press, not from the last event, so snapping errors do not add
    // up during a drag.
    const qreal translation = at.x() - press_->at.x();
    switch (press_->hit.kind) {
    case Hit::Kind::pill: return dragCaption(press_->caption, Edge::move, translation);
    case Hit::Kind::leadingEdge: return dragCaption(press_->caption, Edge::leading, translation);
    case Hit::Kind::trailingEdge: return dragCaption(press_->caption, Edge::trailing, translation);
    case Hit::Kind::dot: return dragTap(press_->tap, translation);
    case Hit::Kind::strip:
    case Hit::Kind::none: return;
    }
}

void CaptionTimeline::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    scrubbing_ = false;
    if (press_) {
        // Copied before the reset, because click() still needs it when press_ is already empty.
        // After a drag origin_ must go as well, or the next drag would start from this one's
        // times.
        const Press press = *press_;
        press_.reset();
        // A press that never moved 2 points is a click, also on a pill's end: a short pill is
        // all ends.
        if (press.dragging) origin_.reset();
        else click(press);
    }
    // The cursor was left alone during the drag, and the pointer may now be over something else.
    updateCursor(event->position());
}

void CaptionTimeline::leaveEvent(QEvent* event) {
    if (!press_) unsetCursor();
    QWidget::leaveEvent(event);
}

bool CaptionTimeline::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = helpAt(help->pos());
        ToolTip::showText(help->globalPos(), text, this);
        // Ignoring the event where there is no help lets Qt offer it to the parent widget.
        if (text.isEmpty()) event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void CaptionTimeline::updateCursor(QPointF point) {
    const Hit::Kind kind = hitTest(point).kind;
    if (kind == Hit::Kind::leadingEdge || kind == Hit::Kind::trailingEdge) setCursor(Qt::SplitHCursor);
    else unsetCursor();
}

void CaptionTimeline::click(const Press& press) {
    if (press.hit.kind == Hit::Kind::dot) {
        model_.setSelection(AppModel::Selection::tap(press.tap.id));
        // Both the tap's time and the playhead are on the recording's clock, so nothing is
        // converted.
        model_.setPlayhead(press.tap.time);
    } else {
        model_.select(press.caption);
    }
}

void CaptionTimeline::scrub(qreal x) {
    const Frame f = frame();
    // A widget without width has no scale, and the division below would fail.
    if (f.pps <= 0) return;
    double t = std::max((x - f.left) / f.pps, 0.0);
    // With 600 points for 12 s, a pointer at 610 gives 12.2 s and is held at about 11.97; one left
    // of the strip gives 0. A preview shorter than one frame also gives 0.
    t = f.duration - kFrame >= 0 ? std::min(t, f.duration - kFrame) : 0;
    // Snapped on the preview's clock, so that each frame of the preview shows the recording time
    // the export shows for it.
    model_.setPlayhead(f.timeline.recordingTime(ClipEditing::snapped(t)));
}

void CaptionTimeline::dragCaption(const Caption& caption, Edge edge, qreal translation) {
    const Frame f = frame();
    if (f.pps <= 0) return;
    // Taken on the first move and kept until the release, in preview time. The translation is
    // counted from the press, so it must be added to the times of the press and not to those the
    // drag has already changed.
    if (!origin_) origin_ = Origin{f.timeline.previewTime(caption.start), f.timeline.previewTime(caption.end)};
    const double s0 = origin_->start, e0 = origin_->end;
    const double d = translation / f.pps, duration = f.duration;
    double s = s0, e = e0;
    switch (edge) {
    case Edge::move: {
        const double length = e0 - s0;
        // Both limits act on the start, so the length is kept: on a preview of 10 s, a caption
        // from 7 to 9 dragged by 3 s stops at 8 to 10.
        s = std::max(0.0, std::min(s0 + d, duration - length));
        e = s + length;
        break;
    }
    case Edge::leading:
        // The shortest length wins over the timeline's start, and below over its end.
        s = std::min(std::max(s0 + d, 0.0), e0 - kShortestCaption);
        break;
    case Edge::trailing:
        e = std::max(s0 + kShortestCaption, std::min(e0 + d, duration));
        break;
    }
    // Snapped after the limits and still on the preview's clock; only the edit below converts to
    // the recording's.
    s = ClipEditing::snapped(s);
    e = ClipEditing::snapped(e);

    model_.setSelection(AppModel::Selection::caption(caption.id));
    OverlayEdits::editCaption(model_, caption.id, [&](Caption& c) {
        c.start = f.timeline.recordingTime(s);
        c.end = f.timeline.recordingTime(e);
    });
    // Follows the dragged caption, so that the preview shows it while it changes.
    model_.setPlayhead(f.timeline.recordingTime(showingTime(edge, s, e)));
}

void CaptionTimeline::dragTap(const TapMarker& tap, qreal translation) {
    const Frame f = frame();
    if (f.pps <= 0) return;
    // Uses the same origin_ as a caption drag, which is possible because only one press is held at
    // a time. A tap has one time, so both ends are set to it and only the start is read.
    const double x0 = origin_ ? origin_->start : f.timeline.previewTime(tap.time);
    origin_ = Origin{x0, x0};
    double t = std::max(x0 + translation / f.pps, 0.0);
    // On a preview of 10 s a tap stops at 9.9; on one shorter than the gap it goes to 0.
    t = std::min(t, std::max(0.0, f.duration - kTapEndGap));
    // Taps keep to the recording's clock.
    const double r = ClipEditing::snapped(f.timeline.recordingTime(t));
    OverlayEdits::editTap(model_, tap.id, [&](TapMarker& m) { m.time = r; });
    model_.setSelection(AppModel::Selection::tap(tap.id));
    model_.setPlayhead(r);
}

// MARK: Painting

const QPixmap& CaptionTimeline::filmstrip(const Frame& f, qreal dpr) {
    const QSize pixels(int(std::ceil(f.width * dpr)), int(std::ceil(lanes_.stripHeight * dpr)));
    // Filled with black, which stays visible wherever a picture is missing.
    if (!renewLayer(strip_, stripValid_, pixels, dpr, Qt::black)) return strip_;
    QPainter painter(&strip_);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal h = lanes_.stripHeight;
    const double recording = model_.source() ? model_.source()->duration : 1;
    // The pictures are taken as evenly spread over the whole recording: with 20 for 60 s, picture
    // 4 stands for 12 to 15 s. There must be at least one, which paintStrip() checks before it
    // calls this.
    const double perPicture = recording / double(thumbnails_.size());
    const std::vector<double> offsets = f.timeline.offsets();
    for (size_t i = 0; i < f.timeline.clips.size(); ++i) {
        const reelcore::ClipRange& clip = f.timeline.clips[i];
        // Positions in the layer start at 0, not at the frame's left; paintStrip() adds that when
        // it draws the layer.
        const QRectF window(offsets[i] * f.pps, 0, std::max(0.0, (clip.end - clip.start) * f.pps), h);
        painter.save();
        // A picture at a clip's edge often reaches past it and would otherwise run into the
        // neighbouring clip.
        painter.setClipRect(window);
        for (size_t k = 0; k < thumbnails_.size(); ++k) {
            const double from = double(k) * perPicture, to = double(k + 1) * perPicture;
            const QImage& picture = thumbnails_[k];
            if (!(clip.start < to && from < clip.end) || picture.isNull()) continue;
            // The picture fills its frame, cut evenly at the sides that overflow; the extra point
            // closes the seams between neighbours.
            const QRectF target(window.left() + (from - clip.start) * f.pps, 0, perPicture * f.pps + 1, h);
            QRectF source(picture.rect());
            const qreal aspect = target.width() / target.height();
            // A picture of 160 by 90 for a square target loses its sides: w is 90, taken from x 35
            // to 125.
            if (source.width() / source.height() > aspect) {
                const qreal w = source.height() * aspect;
                source = QRectF(source.center().x() - w / 2, 0, w, source.height());
            } else {
                // For a target twice as wide as high, the same picture loses top and bottom: hh is
                // 80, taken from y 5 to 85.
                const qreal hh = source.width() / aspect;
                source = QRectF(0, source.center().y() - hh / 2, source.width(), hh);
            }
            painter.drawImage(target, picture, source);
        }
        painter.restore();
        // The cut's line reaches over both clips, so it is drawn once both have their pictures.
        // The first clip has no cut before it.
        if (i > 0) {
            const qreal x = offsets[i] * f.pps;
            painter.fillRect(QRectF(x - 2, 0, 4, h), Qt::black);
            painter.fillRect(QRectF(x - 0.75, 0, 1.5, h), Theme::withOpacity(Qt::white, 0.7));
        }
    }
    // Set only when the painting is done, as renewLayer() leaves the flag to its caller.
    stripValid_ = true;
    return strip_;
}

void CaptionTimeline::paintStrip(QPainter& painter, const Frame& f) {
    const QRectF bounds = stripRect();
    painter.save();
    // The layer is a plain rectangle; this clip gives it its round corners.
    painter.setClipPath(Painting::continuousRect(bounds, kStripRadius));
    // This also keeps filmstrip() from being called without pictures, where it would divide by
    // their number.
    if (thumbnails_.empty()) {
        painter.fillRect(bounds, Theme::fill());
    } else {
        painter.setOpacity(kStripOpacity);
        painter.drawPixmap(bounds.topLeft(), filmstrip(f, Painting::deviceScale(painter)));
    }
    painter.restore();
    Painting::strokeInside(painter, bounds, kStripRadius, Theme::hairline());
}

std::vector<CaptionTimeline::PillInSight> CaptionTimeline::pillsInSight(const Frame& f, qreal dpr) const {
    // Later pills lie over earlier ones. One that lies under kDeepestPills later ones across its
    // whole width shows nothing of its own (their translucent fills have all but hidden it), so
    // thousands of captions at one time cost what a few dozen do. Its text is written only where
    // no later pill lies over the text's start.
    const auto& captions = model_.overlays().captions;
    // One counter per column of device pixels, each holding how many later pills cover it.
    const int columns = std::max(1, int(std::ceil(width() * dpr)));
    std::vector<uint8_t> depth(size_t(columns), 0);
    std::vector<PillInSight> shown;
    for (auto caption = captions.rbegin(); caption != captions.rend(); ++caption) {
        if (!isShown(*caption, f.timeline)) continue;
        const QRectF body = pillRect(*caption, f);
        // Held within the widget, as a pill widened to its shortest length can reach past the
        // right end.
        const auto column = [&](qreal x) { return std::clamp(int(std::floor(x * dpr)), 0, columns - 1); };
        const int from = column(body.left());
        // At least one column, so the test below never passes on an empty range. At a scale of 2,
        // a pill from 10.3 to 30.2 takes columns 20 to 60.
        const int to = std::clamp(int(std::ceil(body.right() * dpr)), from + 1, columns);
        if (std::all_of(depth.begin() + from, depth.begin() + to, [](uint8_t d) { return d >= kDeepestPills; }))
            continue;
        // Read before this pill is counted, or it would seem to cover its own text.
        const bool text = depth[size_t(column(body.left() + kPillPadding))] == 0;
        // Counting stops at kDeepestPills, which is all the test above needs and keeps the byte
        // from wrapping round.
        for (int x = from; x < to; ++x) depth[size_t(x)] = uint8_t(std::min<int>(depth[size_t(x)] + 1, kDeepestPills));
        // Points into the model's own list, so the result must be used before the captions change.
        shown.push_back({&*caption, text});
    }
    // Collected from the top down; turned back into list order so that later pills are painted
    // over earlier ones.
    std::reverse(shown.begin(), shown.end());
    return shown;
}

// Makes the same choice as marks() does at this scale, without painting.
std::vector<Uuid> CaptionTimeline::paintedPills(qreal devicePixelRatio) const {
    std::vector<Uuid> ids;
    for (const PillInSight& pill : pillsInSight(frame(), devicePixelRatio)) ids.push_back(pill.caption->id);
    return ids;
}

const QPixmap& CaptionTimeline::marks(const Frame& f, qreal dpr) {
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    // Transparent, so that the lanes and hints painted beneath show through.
    if (!renewLayer(marks_, marksValid_, pixels, dpr, Qt::transparent)) return marks_;
    QPainter painter(&marks_);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Pills first and dots over them, the order that hitTest() reads backwards.
    for (const PillInSight& pill : pillsInSight(f, dpr)) paintPill(painter, *pill.caption, f, pill.text);
    for (const TapMarker& tap : model_.overlays().taps)
        if (f.timeline.clipIndex(tap.time)) paintDot(painter, tap, f);
    marksValid_ = true;
    return marks_;
}

void CaptionTimeline::paintPill(QPainter& painter, const Caption& caption, const Frame& f, bool withText) const {
    const QRectF body = pillRect(caption, f);
    const auto& selection = model_.selection();
    const bool selected = selection && *selection == AppModel::Selection::caption(caption.id);
    const bool warned = !model_.issues(caption.id).empty();
    const QColor fill = Theme::withOpacity(warned ? Theme::warn() : Theme::idle(), selected ? 0.62 : 0.32);
    const QColor border = Theme::withOpacity(Qt::white, selected ? 0.85 : 0.18);
    // Drawn from a kept picture: pills of one length and state are alike, and a blit is far
    // cheaper than filling two curved outlines for each of hundreds of pills.
    Painting::fillAndStrokeCached(painter, body, kPillRadius, fill, border);
    const QRectF text = body.adjusted(kPillPadding, 0, -kPillPadding, 0);
    // A pill 14.5 points wide has only half a point left between its paddings and stays blank.
    if (!withText || text.width() < 1) return;
    painter.save();
    painter.setClipRect(body);
    painter.setPen(Theme::text());
    // The text is cut by shown() before it is measured, so a huge caption does not slow the
    // painting.
    pillFont().draw(painter, text, Qt::AlignLeft | Qt::AlignVCenter,
                    pillFont().elided(CaptionTexts::shown(caption.text), text.width()));
    painter.restore();
}

void CaptionTimeline::paintDot(QPainter& painter, const TapMarker& tap, const Frame& f) const {
    const QPointF centre = dotCentre(tap, f);
    const QRectF circle(centre.x() - kDot / 2, centre.y() - kDot / 2, kDot, kDot);
    const auto& selection = model_.selection();
    const bool selected = selection && *selection == AppModel::Selection::tap(tap.id);
    Painting::fillContinuous(painter, circle, kDot / 2, selected ? Theme::note() : Theme::withOpacity(Qt::white, 0.85));
    Painting::strokeInside(painter, circle, kDot / 2, QColor::fromRgbF(0, 0, 0, 0.25f));
}

void CaptionTimeline::paintPlayhead(QPainter& painter, qreal x) const {
    const QRectF line(x - 1, 0, 2, kHeight);
    const QRectF handle(x - kHandleOverhang, 0, 2 * kHandleOverhang, 7);
    const QColor shadow = QColor::fromRgbF(0, 0, 0, 0.5f);
    // Both shadows come first, so that neither darkens the white line or handle.
    Painting::paintShadow(painter, line, 0, shadow, 2, {0, 0});
    Painting::paintShadow(painter, handle, 2, shadow, 2, {0, 0});
    painter.fillRect(line, Qt::white);
    Painting::fillContinuous(painter, handle, 2, Qt::white);
}

void CaptionTimeline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // One Frame serves the whole paint, so strip, marks and playhead share one scale.
    const Frame f = frame();
    const qreal left = f.left, w = f.width;

    paintStrip(painter, f);
    Painting::fillContinuous(painter, QRectF(left, lanes_.captionLane - 4, w, 26), kLaneRadius, Theme::fill());
    Painting::fillContinuous(painter, QRectF(left, lanes_.tapLane - 2, w, 16), kLaneRadius, Theme::fill());

    painter.setPen(Theme::tertiary());
    if (const QString hint = captionHint(); !hint.isEmpty())
        hintFont().draw(painter, QRectF(left, lanes_.captionLane, w, hintFont().lineHeight()),
                        Qt::AlignHCenter | Qt::AlignTop, hint);
    if (const QString hint = tapHint(); !hint.isEmpty())
        hintFont().draw(painter, QRectF(left, lanes_.tapLane - 1, w, hintFont().lineHeight()),
                        Qt::AlignHCenter | Qt::AlignTop, hint);
    // The pills over the caption lane's hint, as the dots over the tap lane's.
    painter.drawPixmap(QPointF(0, 0), marks(f, Painting::deviceScale(painter)));
    // Drawn directly and kept in neither layer, so moving the playhead repaints no pictures, pills
    // or dots.
    paintPlayhead(painter, left + f.timeline.previewTime(model_.playhead()) * f.pps);
}

}  // namespace reelsmith
