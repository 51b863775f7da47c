#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <gtest/gtest.h>

class QWidget;

// Rendering widgets for the view tests. A widget is laid out at a size in points, painted into a
// transparent premultiplied image at a device pixel ratio (2 by default, as on the machines the
// screens are drawn for) and checked by facts: colours at chosen points, sizes, texts. Every
// render is also written as a PNG under the build folder (renders/<Suite>.<Test>[-n].png), laid on
// the window's grey, so that a person can look at what was tested.
namespace reelsmith::test {

// Shows `widget` off screen (so its layouts run) at `sizeInPoints` and renders it with its
// children. The image's device pixel ratio is `dpr`.
QImage renderWidget(QWidget& widget, QSizeF sizeInPoints, qreal dpr = 2);
// Renders at the widget's size hint.
QImage renderWidget(QWidget& widget, qreal dpr = 2);

// Saves `image`, laid on the window's grey, as a PNG named after the running test (and `name`,
// when given); returns its path.
QString saveRender(const QImage& image, const QString& name = {});

// The pixel under a point given in points (the image's pixel ratio applied).
QColor pixelAt(const QImage& image, QPointF points);

// Whether two colours match within `tolerance` (0–255) in each premultiplied channel: translucent
// colours compare by what they add to the picture, so a fully transparent pixel equals every other.
::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected, int tolerance = 3);

// A colour given as 0–1 components, for writing expectations.
QColor rgba(qreal r, qreal g, qreal b, qreal a = 1);
QColor white(qreal opacity);
QColor black(qreal opacity);
// `top` composited over `bottom` (source-over), for expectations of layered fills.
QColor over(const QColor& top, const QColor& bottom);

}  // namespace reelsmith::test
