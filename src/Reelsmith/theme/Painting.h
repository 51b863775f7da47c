#pragma once

#include <functional>

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

class QBrush;
class QPainter;

// The drawing vocabulary of every control and screen: continuous rounded rectangles, strokes kept
// inside a shape's edge, dash patterns, and the blurred glows and shadows. Glows, shadows and the
// backdrop are painter functions, not widgets, so they never take a click.
namespace reelsmith::Painting {

// How far along each edge a continuous corner of radius 1 runs before the edge turns.
inline constexpr qreal kCornerRun = 1.52866483;

// A rounded rectangle with continuous (squircle) corners: each corner runs kCornerRun × `radius`
// along its two edges, that run capped at half the side it lies on, so that short sides still
// close without crossing. Once `radius` reaches half the shorter side the shape is a capsule
// (plain half circles). A radius of 0 or less gives the plain rectangle; an empty rect, no path.
QPainterPath continuousRect(const QRectF& rect, qreal radius);

// Fills the continuous rounded rectangle.
void fillContinuous(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush);
// Strokes the continuous rounded rectangle inside its edge: the path is inset by half the pen's
// width, with radius − width/2, so the shape's outer size does not grow.
void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QPen& pen);
void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width = 1);
// The card look: the shape filled with `fill`, then stroked inside with `border`, 1 point.
void fillAndStroke(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& fill, const QColor& border);

// The ring that shows which control has the keyboard: the control's shape `rect` (corner `radius`)
// stroked inside its edge, kFocusRingWidth points wide, in the theme's accent (`Theme::idle`).
// Every shared control draws it over itself while it has the focus.
inline constexpr qreal kFocusRingWidth = 2;
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

// The same from an image painted once per look, size, pixel ratio and position within a pixel:
// for controls that paint the same shapes on every redraw. Solid colours only.
void fillAndStrokeCached(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                         const QColor& border);
// Paints what `paint` draws into `rect` (it is given the painter and the rect to fill) through such
// an image; `key` names the look (the same key must always draw the same picture). Large rects
// and rotated painters are painted directly.
void paintCached(QPainter& painter, const QRectF& rect, const QByteArray& key,
                 const std::function<void(QPainter&, const QRectF&)>& paint);

// A dashed pen: `on` and `off` are lengths in points, whereas QPen counts dashes in pen widths.
// Butt ends, mitred joins, the pattern starting at the path's start.
QPen dashedPen(const QColor& color, qreal width, qreal on, qreal off);

// A soft halo: a circle `size` points across centred on `centre`, filled with `color` at opacity
// 0.32 and blurred with a Gaussian of standard deviation size / 3.2. It spreads beyond `size`;
// nothing is drawn for a size of 0.
void paintGlow(QPainter& painter, QPointF centre, const QColor& color, qreal size);
// The drop shadow of the continuous rounded rectangle `shape` (corner `cornerRadius`; a circle
// when the radius is half the side): the shape in `color`, blurred with a Gaussian of standard
// deviation `radius` and moved by `offset`. Painted under the shape, so call it first.
void paintShadow(QPainter& painter, const QRectF& shape, qreal cornerRadius, const QColor& color, qreal radius,
                 QPointF offset);
// How many blurred images have been made in this process. Each is made once per shape, colour,
// blur radius and pixel ratio and kept in a cache (the offset only moves it), so painting the same
// again makes none.
int blursMade();

// The window's backdrop over `rect`: an opaque vertical gradient from grey 0.13 at the top edge to
// grey 0.09 at the bottom edge.
void paintBackdrop(QPainter& painter, const QRectF& rect);

// Paints `paint` as one layer at `opacity`: overlapping parts (a title over its background) fade
// together rather than showing through each other. `bounds` holds everything `paint` draws.
void paintWithOpacity(QPainter& painter, const QRectF& bounds, qreal opacity,
                      const std::function<void(QPainter&)>& paint);

// The factor from the painter's logical coordinates to device pixels (the pixel ratio, times any
// scale the painter applies).
qreal deviceScale(const QPainter& painter);

}  // namespace reelsmith::Painting
