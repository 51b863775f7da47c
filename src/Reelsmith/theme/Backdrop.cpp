/*
 * Lets a widget's glows be painted into an ancestor's backdrop, beyond the widget's own bounds.
 * GlowSource watches its owner and tells the nearest GlowHost when the glows or their place
 * change; hostedGlows collects them in the host's coordinates, and BackdropImage draws them over
 * the backdrop and keeps the picture. Without a host, paintUnhosted draws them instead.
 */
#include "Reelsmith/theme/Backdrop.h"

#include <cmath>

#include <QEvent>
#include <QPainter>

#include "Reelsmith/theme/Painting.h"

namespace reelsmith {

GlowSource::GlowSource(QWidget* owner) : QObject(owner), owner_(owner) { owner_->installEventFilter(this); }

void GlowSource::setGlows(QList<Glow> glows) {
    if (glows == glows_) return;
    glows_ = std::move(glows);
    // Told even when the new list is empty, so that the host can drop the old glows.
    tellHost();
    owner_->update();
}

GlowHost* GlowSource::host() const {
    for (QWidget* w = owner_->parentWidget(); w; w = w->parentWidget())
        if (auto* host = dynamic_cast<GlowHost*>(w)) return host;
    return nullptr;
}

void GlowSource::paintUnhosted(QPainter& painter) const {
    if (host()) return;
    for (const Glow& glow : glows_) Painting::paintGlow(painter, glow.centre, glow.color, glow.size);
}

bool GlowSource::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
                if (!glows_.isEmpty()) tellHost();
                break;
            default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void GlowSource::tellHost() {
    if (GlowHost* h = host()) h->glowSourceChanged(this);
}

QList<Glow> hostedGlows(QWidget* host, const QList<QPointer<GlowSource>>& sources) {
    QList<Glow> result;
    for (const QPointer<GlowSource>& source : sources) {
        if (!source) continue;
        QWidget* owner = source->owner();
        // mapTo below needs the host to be an ancestor of the owner.
        if (!owner->isVisibleTo(host) || !host->isAncestorOf(owner)) continue;
        for (Glow glow : source->glows()) {
            // An owner at (40, 10) in the host with a glow centred at (5, 5) yields (45, 15).
            glow.centre = QPointF(owner->mapTo(host, QPoint(0, 0))) + glow.centre;
            result << glow;
        }
    }
    return result;
}

void BackdropImage::paint(QPainter& painter, QSizeF size, const QList<Glow>& glows) {
    const qreal scale = Painting::deviceScale(painter);
    // Redrawn only when size, scale or glows differ from the kept picture's.
    if (image_.isNull() || size != size_ || scale != scale_ || glows != glows_) {
        // Rounded up so that a fractional size is fully covered: 100.5 points at scale 1.5 need
        // 151 pixels.
        image_ = QImage(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
                        QImage::Format_RGB32);
        image_.setDevicePixelRatio(scale);
        {
            QPainter p(&image_);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF area(QPointF(0, 0), size);
            Painting::paintBackdrop(p, area);
            p.setClipRect(area);
            for (const Glow& glow : glows) Painting::paintGlow(p, glow.centre, glow.color, glow.size);
        }
        size_ = size;
        scale_ = scale;
        glows_ = glows;
        ++made_;
    }
    painter.drawImage(QPointF(0, 0), image_);
}

}  // namespace reelsmith
