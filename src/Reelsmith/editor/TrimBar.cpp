/*
 * Draws the recording's timeline and turns mouse gestures on it into changes of the model. A press
 * is classified by hitTest and stored as a gesture; moves and the release are then interpreted by
 * that gesture, which scrubs, slides, trims or clicks. Slides and trims are computed from the clip
 * as it was at the start (origin_) and the whole distance from the press, not from the previous
 * move. The model's signals trigger the repaint, and painting and hit testing share windowRect, so
 * what is drawn is what can be grabbed.
 */
#include "Reelsmith/editor/TrimBar.h"

#include "Reelsmith/editor/RoundedLayer.h"

#include <algorithm>
#include <cmath>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/ClipEditing.h"
#include "Reelsmith/theme/Fonts.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"
#include "Reelsmith/theme/ToolTip.h"

namespace reelsmith {

namespace {

// How far the playhead stays before the end of the recording, and before the end of a clip whose
// end is being trimmed.
constexpr double kFrame = 1.0 / 30;

// A filmstrip picture as Qt paints it: the library's images are premultiplied BGRA, which is
// Qt's premultiplied ARGB32 in a little-endian machine's memory.
QImage toQImage(const reelcore::platform::RgbaImage& image) {
    // The null image returned here is skipped when the strip is painted.
    if (image.empty()) return {};
    // This QImage constructor only wraps the library's pixels; copy() gives the thumbnail its own
    // memory, so it may outlive the picture.
    return QImage(image.data(), image.width(), image.height(), qsizetype(image.stride()),
                  QImage::Format_ARGB32_Premultiplied)
        .copy();
}

const Font& badgeFont() {
    static const Font font = Fonts::interfaceFont(9.5, QFont::Bold);
    return font;
}

}  // namespace

TrimBar::TrimBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Its help depends on what the pointer is over: a clip's window, or the strip (its tooltip).
    ToolTip::handlesItsOwn(this);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is down, and the cursor could not change
    // on hover.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Trim bar"));
    for (auto signal : {&AppModel::sourceChanged, &AppModel::clipsChanged, &AppModel::selectedClipChanged,
                        &AppModel::playheadChanged})
        connect(&model_, signal, this, qOverload<>(&QWidget::update));
    // Only a new filmstrip needs its pictures converted again; the signals above just repaint.
    connect(&model_, &AppModel::filmstripChanged, this, [this] {
        makeThumbnails();
        update();
    });
    makeThumbnails();
}

// MARK: - Measures

double TrimBar::total() const {
    // The lower bound keeps the scale finite for a recording of zero length.
    const auto& source = model_.source();
    return source ? std::max(source->duration, 0.1) : 1.0;
}

// A bar 600 wide over 30 s gives 20 points per second.
double TrimBar::pointsPerSecond() const { return width() / total(); }

double TrimBar::latestPlayhead() const { return std::max(0.0, total() - kFrame); }

// At 20 points per second a clip from 2 to 5 s lies at 40 and is 60 wide. One of 0.1 s would be 2
// wide and is widened to kMinimumWindow. An index outside the clips throws, through at().
QRectF TrimBar::windowRect(size_t index) const {
    const auto& clip = model_.clips().at(index);
    const double pps = pointsPerSecond();
    const double w = std::max((std::min(total(), clip.end) - clip.start) * pps, kMinimumWindow);
    return {clip.start * pps, 0, w, qreal(height())};
}

bool TrimBar::isSelected(size_t index) const {
    const auto& clips = model_.clips();
    // The playhead goes before the model's selection, so moving it into another clip shows that
    // clip as selected at once.
    std::optional<size_t> active = ClipEditing::clipUnder(clips, model_.playhead());
    if (!active) active = model_.selectedClip();
    if (active) return *active == index;
    return clips.size() == 1;
}

bool TrimBar::hasHandles(size_t index) const {
    return isSelected(index) && windowRect(index).width() >= kHandleMinimum;
}

QString TrimBar::windowHelp(size_t index) const {
    if (model_.clips().size() < 2) return QStringLiteral("Drag to slide the clip, its edges to trim it");
    return QStringLiteral("Clip %1: drag to slide it").arg(index + 1);
}

// Handles are tried before all windows, so a handle's reach wins even where it extends over a
// neighbouring clip.
TrimBar::Hit TrimBar::hitTest(QPointF point) const {
    const auto& clips = model_.clips();
    for (size_t i = 0; i < clips.size(); ++i) {
        if (!hasHandles(i)) continue;
        const QRectF window = windowRect(i);
        const QRectF leading(window.left(), 0, kHandleWidth, window.height());
        const QRectF trailing(window.right() - kHandleWidth, 0, kHandleWidth, window.height());
        // A window from 40 to 60 has handles at 40–46 and 54–60, which grow to 34–52 and 48–66.
        // The shared part, 48–52, goes to the trailing handle.
        const QMarginsF reach(kHandleReach, kHandleReach, kHandleReach, kHandleReach);
        // The trailing handle lies over the leading one where the two reaches meet.
        if (trailing.marginsAdded(reach).contains(point)) return {Hit::Kind::trailingHandle, i};
        if (leading.marginsAdded(reach).contains(point)) return {Hit::Kind::leadingHandle, i};
    }
    // Runs backwards because later windows are painted over earlier ones. The test comes before
    // the decrement, so the unsigned index ends cleanly after 0.
    for (size_t i = clips.size(); i-- > 0;)
        if (windowRect(i).contains(point)) return {Hit::Kind::window, i};
    return {};
}

// MARK: - Gestures

void TrimBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPointF point = event->position();
    pressAt_ = point;
    // Cleared so that slide or trim takes a fresh copy of the clip for this gesture.
    origin_.reset();
    moved_ = false;
    const Hit hit = hitTest(point);
    clip_ = hit.clip;
    switch (hit.kind) {
        case Hit::Kind::strip:
            gesture_ = Gesture::scrub;
            scrub(point.x());
            break;
        case Hit::Kind::window:
            gesture_ = Gesture::slide;
            // A distance of 0 is inside the dead zone: this selects the clip and records origin_
            // without moving anything.
            slide(0);
            break;
        case Hit::Kind::leadingHandle:
        case Hit::Kind::trailingHandle:
            // A trim starts only once the pointer has moved; released sooner it is a click.
            gesture_ = Gesture::handle;
            leading_ = hit.kind == Hit::Kind::leadingHandle;
            break;
    }
}

void TrimBar::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    // Measured from the press, so rounding in the model's operations does not add up over a long
    // drag.
    const qreal dx = point.x() - pressAt_.x();
    switch (gesture_) {
        case Gesture::none: followPointer(point); break;
        case Gesture::scrub: scrub(point.x()); break;
        case Gesture::slide: slide(dx); break;
        case Gesture::handle:
            // Once the threshold is passed the gesture is a trim for good, even if the pointer
            // comes back to where it was pressed.
            if (std::hypot(dx, point.y() - pressAt_.y()) < kTrimThreshold) break;
            gesture_ = Gesture::trim;
            trim(dx);
            break;
        case Gesture::trim: trim(dx); break;
    }
}

void TrimBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const QPointF point = event->position();
    switch (gesture_) {
        case Gesture::handle:
            // Pressed on a handle and let go in place: a click on its window.
            if (clip_ < model_.clips().size()) {
                // No trim has begun, so origin_ is still empty; slide(0) fills it, and the next
                // line depends on that.
                slide(0);
                click(point.x() - origin_->start * pointsPerSecond());
            }
            break;
        case Gesture::slide:
            // With moved_ still false the press never left the dead zone and counts as a click.
            // The pointer is converted to a distance from the clip's start.
            if (!moved_ && origin_) click(point.x() - origin_->start * pointsPerSecond());
            break;
        default: break;
    }
    endGesture();
    // The cursor is left alone during a gesture, and the edges may have moved since, so it is
    // worked out again here.
    followPointer(point);
}

void TrimBar::endGesture() {
    gesture_ = Gesture::none;
    origin_.reset();
    moved_ = false;
}

// Clamps before snapping: in a 10 s recording at 20 points per second, x = 250 means 12.5 s and
// becomes about 9.967 s. Outside the clips the selection stays as it was.
void TrimBar::scrub(qreal x) {
    double t = x / pointsPerSecond();
    t = t <= 0 ? 0 : std::min(t, latestPlayhead());
    t = ClipEditing::snapped(t);
    model_.setPlayhead(t);
    if (const auto under = ClipEditing::clipUnder(model_.clips(), t)) model_.setSelectedClip(under);
}

void TrimBar::slide(qreal dx) {
    // Checked on each call, since the model's clips can change while the button is down.
    if (clip_ >= model_.clips().size()) return;
    if (!origin_) origin_ = model_.clips()[clip_];
    model_.setSelectedClip(clip_);
    // The dead zone counts only until it is first left; after that, small distances move the clip
    // too, so it can be brought back to its start.
    if (!moved_ && std::abs(dx) < kSlideThreshold) return;
    moved_ = true;
    // A clip that began at 4 s and is dragged 30 points at 20 points per second is asked to start
    // at 5.5 s.
    model_.moveClip(clip_, origin_->start + dx / pointsPerSecond());
    // The start is read back from the model, which may have placed the clip elsewhere than asked.
    if (clip_ < model_.clips().size()) model_.setPlayhead(model_.clips()[clip_].start);
}

void TrimBar::click(qreal xInWindow) {
    if (!origin_) return;
    double t = origin_->start + xInWindow / pointsPerSecond();
    // A press can lie outside the clip's time, on a handle's reach or in a window widened to the
    // minimum. A clip of 0.1 s clicked 5 points in, at 20 points per second, would give 0.25 s
    // past its start and is held to its end.
    t = std::min(std::max(t, origin_->start), std::min(origin_->end, latestPlayhead()));
    model_.setPlayhead(ClipEditing::snapped(t));
}

// Moves one edge by the dragged time and passes the other unchanged from origin_. The playhead
// follows the moved edge, so the stage can show the frame there.
void TrimBar::trim(qreal dx) {
    if (clip_ >= model_.clips().size()) return;
    if (!origin_) origin_ = model_.clips()[clip_];
    const double d = dx / pointsPerSecond();
    if (leading_) {
        model_.resizeClip(clip_, origin_->start + d, origin_->end);
        if (clip_ < model_.clips().size()) model_.setPlayhead(model_.clips()[clip_].start);
    } else {
        model_.resizeClip(clip_, origin_->start, origin_->end + d);
        if (clip_ >= model_.clips().size()) return;
        const auto& c = model_.clips()[clip_];
        // Trimming the end to 5 s puts the playhead at about 4.967 s, just inside the clip; a clip
        // shorter than kFrame uses its start.
        model_.setPlayhead(std::min(latestPlayhead(), std::max(c.start, c.end - kFrame)));
    }
}

// The pointer's shape follows what a press would grab: the column-resize shape over a handle.
void TrimBar::followPointer(QPointF point) {
    const Hit::Kind kind = hitTest(point).kind;
    if (kind == Hit::Kind::leadingHandle || kind == Hit::Kind::trailingHandle)
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
}

void TrimBar::leaveEvent(QEvent* event) {
    // A drag may leave the bar and go on, so its cursor is kept until the release.
    if (gesture_ == Gesture::none) unsetCursor();
    QWidget::leaveEvent(event);
}

bool TrimBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitTest(help->pos());
        const QString text = hit.kind == Hit::Kind::strip ? toolTip() : windowHelp(hit.clip);
        ToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

// MARK: - Painting

void TrimBar::makeThumbnails() {
    thumbnails_.clear();
    // Missing pictures are left out, and those that remain share the whole width.
    for (const auto& picture : model_.filmstrip())
        if (picture) thumbnails_.push_back(toQImage(*picture));
    // Dropping the cached strip forces a new one even if the bar's size has not changed.
    strip_ = {};
}

void TrimBar::paintFilmstrip(QPainter& painter, const QRectF& bounds) {
    if (thumbnails_.empty()) {
        painter.fillRect(bounds, Theme::fill());
        return;
    }
    const qreal scale = Painting::deviceScale(painter);
    const QSize pixels = (bounds.size() * scale).toSize();
    if (strip_.size() != pixels || strip_.devicePixelRatio() != scale) {
        // Scaled once per size and pixel ratio, not on every playhead move.
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter strip(&image);
        strip.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal cell = bounds.width() / qreal(thumbnails_.size());
        for (size_t i = 0; i < thumbnails_.size(); ++i) {
            const QImage& picture = thumbnails_[i];
            const QRectF target(cell * qreal(i), 0, cell, bounds.height());
            if (picture.isNull() || target.isEmpty()) continue;
            // Fill the cell keeping the picture's shape; what spills over is cut off.
            const qreal fill = std::max(target.width() / picture.width(), target.height() / picture.height());
            // A picture of 160 x 90 in a cell of 60 x 40 is scaled by 40 / 90, so a part of 135 x
            // 90 is shown, starting 12.5 in from its left.
            const QSizeF shown(target.width() / fill, target.height() / fill);
            const QRectF source((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2,
                                shown.width(), shown.height());
            strip.drawImage(target, picture, source);
        }
        // The painter must let go of the image before the image is moved away.
        strip.end();
        strip_ = QPixmap::fromImage(std::move(image));
    }
    painter.drawPixmap(bounds.topLeft(), strip_);
}

void TrimBar::paintEvent(QPaintEvent*) {
    const QRectF bounds(rect());
    if (bounds.isEmpty()) return;
    // Everything is painted into one layer cut to the bar's rounded shape.
    const QImage layer = roundedLayer(bounds.size(), devicePixelRatioF(), kRadius, [&](QPainter& painter) {
        paintFilmstrip(painter, bounds);

        const double pps = pointsPerSecond();
        const auto& clips = model_.clips();
        QPainterPath dimming;
        // Inside a clip a point lies in two rectangles, the bar's and the clip's; the even count
        // leaves it undimmed.
        dimming.setFillRule(Qt::OddEvenFill);
        dimming.addRect(bounds);
        for (const auto& clip : clips) {
            // Uses the clip's true width, not windowRect's minimum, so a very short clip does not
            // look longer than it is.
            const double w = std::max(0.0, (std::min(total(), clip.end) - clip.start) * pps);
            if (w > 0) dimming.addRect(QRectF(clip.start * pps, 0, w, bounds.height()));
        }
        painter.fillPath(dimming, QColor::fromRgbF(0, 0, 0, float(kDimming)));

        // Windows go over the dimming and the playhead over the windows, so the marker stays
        // visible.
        for (size_t i = 0; i < clips.size(); ++i) paintWindow(painter, i);
        paintPlayhead(painter);
    });
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPointF(0, 0), layer);
    Painting::strokeInside(painter, bounds, kRadius, Theme::hairline(), 1);
}

void TrimBar::paintWindow(QPainter& painter, size_t index) const {
    const QRectF window = windowRect(index);
    const bool selected = isSelected(index);
    Painting::strokeInside(painter, window, kWindowRadius, Theme::withOpacity(Qt::white, selected ? 0.95 : 0.5),
                           selected ? 2 : 1.5);
    // The badge takes 4 + 14 = 18 points, which is kBadgeMinimum; a narrower window goes without.
    // A lone clip needs no number.
    if (model_.clips().size() >= 2 && window.width() >= kBadgeMinimum) {
        const QRectF badge(window.left() + 4, 4, 14, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.55f));
        painter.drawEllipse(badge);
        painter.setPen(Qt::white);
        badgeFont().draw(painter, badge, Qt::AlignCenter, QString::number(index + 1));
    }
    // The same condition as hasHandles, so handles are drawn exactly where hitTest offers them.
    if (selected && window.width() >= kHandleMinimum) {
        for (const qreal left : {window.left(), window.right() - kHandleWidth}) {
            const QRectF handle(left, 0, kHandleWidth, window.height());
            Painting::fillContinuous(painter, handle, 3, Qt::white);
            const QRectF grip(handle.center().x() - 0.75, handle.center().y() - 7, 1.5, 14);
            Painting::fillContinuous(painter, grip, 0.75, QColor::fromRgbF(0, 0, 0, 0.35f));
        }
    }
}

void TrimBar::paintPlayhead(QPainter& painter) const {
    // Held to the bar's width, so a playhead beyond the recording's end is drawn at the edge.
    const qreal centre = std::min(qreal(width()), std::max(0.0, model_.playhead() * pointsPerSecond()));
    const qreal left = centre - kMarkerWidth / 2;
    const QRectF line(left + kMarkerWidth / 2 - 1, 0, 2, height());
    const QRectF cap(left, 0, kMarkerWidth, 6);
    const QColor shadow = QColor::fromRgbF(0, 0, 0, 0.6f);
    // Both shadows come first, so neither falls on the line or the cap.
    Painting::paintShadow(painter, line, 0, shadow, 2, {});
    Painting::paintShadow(painter, cap, 2, shadow, 2, {});
    painter.fillRect(line, Theme::warn());
    Painting::fillContinuous(painter, cap, 2, Theme::warn());
}

}  // namespace reelsmith
