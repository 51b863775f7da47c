/*
 * Draws the song as bars across the widget and turns a sideways drag of the window into a new song
 * offset on the model. Painting, hit testing and dragging each take their geometry fresh from
 * layoutNow(), so nothing has to be kept in step with the model or the width. A left press inside
 * the window arms a drag, moves past the threshold write offsets, and a release or disabling the
 * bar ends it. The drag code never repaints: that is left to the model's signals.
 */
#include "Reelsmith/editor/MusicBar.h"

#include <algorithm>
#include <cmath>

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

// A song offset the user drags is kept to the tenth of a second, halves away from zero.
double tenthOfASecond(double seconds) { return std::round(seconds * 10) / 10; }

}  // namespace

MusicBar::MusicBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // playingChanged belongs here because the playhead handler below stays idle once playback
    // stops, so without it the last line would remain on screen.
    for (auto changed : {&AppModel::waveformChanged, &AppModel::musicChanged, &AppModel::planChanged,
                         &AppModel::clipsChanged, &AppModel::playingChanged})
        connect(&model_, changed, this, qOverload<>(&QWidget::update));
    // Only a playing preview shows the playhead, and only this bar repaints as it runs.
    connect(&model_, &AppModel::playheadChanged, this, [this] {
        if (model_.isPlaying()) update();
    });
}

// A 60 s song on a 300-point bar gives 5 points per second, so a 20 s preview at offset 10 gets a
// window from 50 to 150. At offset 50 the window is cut to the 50 points left. The minimum width
// is applied last and may push the window past the right edge.
MusicBar::Layout MusicBar::layoutNow() const {
    Layout l;
    const auto& waveform = model_.waveform();
    // The lower bound keeps the division for pps finite when the waveform's duration is 0.
    l.span = waveform ? std::max(waveform->duration, 0.1) : 1;
    const double w = width();
    l.pps = w / l.span;
    l.preview = model_.plan() ? model_.plan()->duration : model_.clipsLength();
    l.offset = model_.music() ? model_.music()->offset() : 0;
    l.windowStart = l.offset * l.pps;
    l.windowWidth = std::max(std::min(l.preview * l.pps, w - l.windowStart), kShortestWindow);
    return l;
}

QRectF MusicBar::windowRect() const {
    const Layout l = layoutNow();
    return {l.windowStart, 0, l.windowWidth, qreal(height())};
}

std::optional<double> MusicBar::playheadX() const {
    if (!model_.isPlaying()) return std::nullopt;
    const Layout l = layoutNow();
    const double t = model_.timeline().previewTime(model_.playhead());
    // With 5 points per second, offset 10 and 4 s into the preview, the line lies at 70. The upper
    // limit leaves room for its 2-point width.
    return std::min(width() - 2.0, std::max(0.0, l.pps * (l.offset + t)));
}

void MusicBar::paintBars(QPainter& painter, const Layout& l) const {
    const auto& waveform = model_.waveform();
    if (!waveform || waveform->peaks.empty()) return;
    const qreal w = width(), h = height();
    const qreal step = w / qreal(waveform->peaks.size());
    // Bars take 60% of their step: 100 peaks on 300 points give bars of 1.8 in steps of 3. Below
    // one point they stop shrinking and may overlap.
    const qreal bar = std::max<qreal>(1, 0.6 * step);
    const qreal windowEnd = l.windowStart + l.windowWidth;
    const QColor bright = Theme::withOpacity(Qt::white, 0.85), dim = Theme::withOpacity(Qt::white, 0.22);
    for (size_t i = 0; i < waveform->peaks.size(); ++i) {
        const qreal x = qreal(i) * step + (step - bar) / 2;
        const qreal barHeight = std::max<qreal>(2, qreal(waveform->peaks[i]) * (h - 14));
        const qreal centre = x + bar / 2;
        // The centre decides, so a bar that straddles the window's edge still gets a single
        // colour.
        const bool inWindow = l.windowStart <= centre && centre <= windowEnd;
        Painting::fillContinuous(painter, QRectF(x, (h - barHeight) / 2, bar, barHeight), bar / 2,
                                 inWindow ? bright : dim);
    }
}

void MusicBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const Layout l = layoutNow();
    painter.save();
    // The clip rounds off the bars and cuts a window that reaches past the edge. It is lifted
    // before the outline is drawn.
    painter.setClipPath(Painting::continuousRect(bounds, kRadius));
    painter.fillRect(bounds, Theme::fill());
    paintBars(painter, l);
    Painting::strokeInside(painter, QRectF(l.windowStart, 0, l.windowWidth, bounds.height()), kRadius,
                           Theme::withOpacity(Qt::white, 0.95), kWindowLine);
    if (const auto x = playheadX()) painter.fillRect(QRectF(*x, 0, 2, bounds.height()), Theme::warn());
    painter.restore();
    Painting::strokeInside(painter, bounds, kRadius, Theme::hairline());
}

void MusicBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !windowRect().contains(event->position()))
        return QWidget::mousePressEvent(event);
    pressedAt_ = event->position();
    dragging_ = false;
}

void MusicBar::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_) return QWidget::mouseMoveEvent(event);
    // The threshold counts only until the drag starts; afterwards, moving back close to the press
    // still moves the window.
    if (!dragging_ && QLineF(*pressedAt_, event->position()).length() < kDragDistance) return;
    dragging_ = true;
    dragTo(event->position().x());
}

void MusicBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_) return QWidget::mouseReleaseEvent(event);
    endDrag();
}

void MusicBar::dragTo(qreal x) {
    // Every change starts from the offset the drag found, so the window follows the pointer
    // exactly rather than adding up rounded steps.
    const auto& music = model_.music();
    if (!dragOrigin_) dragOrigin_ = music ? music->offset() : 0;
    const double latest = model_.maxMusicOffset();
    if (!music) return;
    const Layout l = layoutNow();
    if (l.pps <= 0) return;
    // With an origin of 10 s and 5 points per second, a pointer 12 points right of the press asks
    // for 12.4 s.
    const double wanted = *dragOrigin_ + (x - pressedAt_->x()) / l.pps;
    const double offset = tenthOfASecond(std::min(std::max(wanted, 0.0), latest));
    model_.setMusic(reelcore::MusicTrack(music->url(), offset, music->volume(), music->fadeIn(), music->fadeOut()));
}

// The origin must go too, or the next drag would start from this one's offset.
void MusicBar::endDrag() {
    pressedAt_.reset();
    dragging_ = false;
    dragOrigin_.reset();
}

void MusicBar::changeEvent(QEvent* event) {
    // Disabled in the middle of a drag (an export starts): the drag ends there.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) endDrag();
    QWidget::changeEvent(event);
}

}  // namespace reelsmith
