#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "Reelsmith/theme/Painting.h"

namespace reelsmith {

// Paints `paint` into an image of `size` points at `scale` and cuts it to the continuous rounded
// rectangle of `radius` with an antialiased edge (a painter's clip path cuts without antialiasing).
template <class Paint>
QImage roundedLayer(QSizeF size, qreal scale, qreal radius, Paint&& paint) {
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    // Everything outside the shape goes: the bounds with the shape as a hole.
    const QRectF bounds(QPointF(0, 0), size);
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(bounds.adjusted(-1, -1, 1, 1));
    outside.addPath(Painting::continuousRect(bounds, radius));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(outside, Qt::black);
    return image;
}

}  // namespace reelsmith
