/*
 * Draws the newest frame scaled into the view and tells the player how many device pixels there
 * are to fill. Frames come in through setFrame(), called by hand or on the player's frameChanged,
 * which stores the frame and asks for a repaint.
 */
#include "Reelsmith/editor/PlayerView.h"

#include <QImage>
#include <QPainter>

#include <cmath>

#include "Reelsmith/editor/PreviewPlayer.h"

namespace reelsmith {

PlayerView::PlayerView(PreviewPlayer* player, QWidget* parent) : QWidget(parent), player_(player) {
    if (player_) {
        connect(player_, &PreviewPlayer::frameChanged, this, [this] { setFrame(player_->frame()); });
        // Picks up a frame the player had before the view was connected.
        setFrame(player_->frame());
    }
}

QRectF PlayerView::fitted(const QRectF& bounds, double aspect) {
    // Written as a negation so that NaN is caught too.
    if (!(aspect > 0) || bounds.isEmpty()) return bounds;
    double w = bounds.width(), h = w / aspect;
    // For an aspect of 0.5 in 400 × 400, the full width would need a height of 800, so the height
    // decides: 200 × 400, placed 100 from the left.
    if (h > bounds.height()) {
        h = bounds.height();
        w = h * aspect;
    }
    return {bounds.x() + (bounds.width() - w) / 2, bounds.y() + (bounds.height() - h) / 2, w, h};
}

void PlayerView::setFrame(reelcore::LivePreviewPlayback::FramePtr frame) {
    frame_ = std::move(frame);
    // Until the first frame is drawn, what lies below (the stage's still of the same moment) shows.
    setAttribute(Qt::WA_OpaquePaintEvent, hasPicture());
    update();
}

bool PlayerView::hasPicture() const { return frame_ && frame_->width > 0 && frame_->height > 0; }

void PlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tellSize();
}

void PlayerView::tellSize() {
    if (!player_) return;
    // The player fits the output's shape into the room, whatever shape the frames shown so far had.
    const double scale = devicePixelRatioF();
    player_->setViewSize(QSize(int(std::lround(width() * scale)), int(std::lround(height() * scale))));
}

void PlayerView::paintEvent(QPaintEvent*) {
    if (!hasPicture()) return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // The image uses the frame's buffer without copying it, so frame_ has to hold the frame until
    // drawing is done. Rows follow each other without gaps, 4 bytes a pixel.
    const QImage image(frame_->bgra.data(), frame_->width, frame_->height, frame_->width * 4,
                       QImage::Format_ARGB32_Premultiplied);
    const QRectF place = fitted(QRectF(rect()), double(frame_->width) / double(frame_->height));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(place, image);
}

}  // namespace reelsmith
