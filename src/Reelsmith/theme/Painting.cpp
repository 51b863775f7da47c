#include "Reelsmith/theme/Painting.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

#include <QBrush>
#include <QCache>
#include <QImage>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>

#include "Reelcore/platform/Image.h"
#include "Reelcore/platform/ImageFilters.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith::Painting {
namespace {

// The continuous corner as three cubic segments, in units of the radius, measured from the
// corner: u along the horizontal edge, v along the vertical one. The curve leaves the horizontal
// edge at u = kCornerRun and meets the vertical one at v = kCornerRun; it is symmetric about u = v.
constexpr qreal kC1 = 1.08849323, kC2 = 0.86840689;  // controls of the first and last segments
constexpr qreal kJoinU = 0.66993427, kJoinV = 0.06549600;  // where the middle segment starts
constexpr qreal kM1 = 0.37282744, kM2 = 0.16497830;  // controls of the middle segment

}  // namespace

QPainterPath continuousRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    const QRectF r = rect.normalized();
    if (r.isEmpty()) return path;
    const qreal half = std::min(r.width(), r.height()) / 2;
    if (!(radius > 0)) {
        path.addRect(r);
        return path;
    }
    if (radius >= half) {
        path.addRoundedRect(r, half, half);
        return path;
    }
    // A corner's run capped at half its side squeezes the corner's curve along that side only.
    const qreal run = kCornerRun * radius;
    const qreal rx = std::min(run, r.width() / 2) / kCornerRun;
    const qreal ry = std::min(run, r.height() / 2) / kCornerRun;
    // (u, v) of a corner to a point: `sx`, `sy` are the directions from the corner into the rect.
    auto corner = [&](QPointF at, qreal sx, qreal sy) {
        auto p = [&](qreal u, qreal v) { return QPointF(at.x() + sx * u * rx, at.y() + sy * v * ry); };
        return std::array<QPointF, 10>{p(kCornerRun, 0), p(kC1, 0),    p(kC2, 0),    p(kJoinU, kJoinV),
                                       p(kM1, kM2),      p(kM2, kM1),   p(kJoinV, kJoinU),
                                       p(0, kC2),        p(0, kC1),     p(0, kCornerRun)};
    };
    // Clockwise from the top edge; each corner's points run from its first edge to its second, so
    // the corners whose first edge is vertical are walked in reverse.
    auto curve = [&](const std::array<QPointF, 10>& c, bool reverse) {
        auto at = [&](int i) { return c[size_t(reverse ? 9 - i : i)]; };
        path.lineTo(at(0));
        path.cubicTo(at(1), at(2), at(3));
        path.cubicTo(at(4), at(5), at(6));
        path.cubicTo(at(7), at(8), at(9));
    };
    const auto topLeft = corner(r.topLeft(), 1, 1);
    path.moveTo(topLeft[0]);
    curve(corner(r.topRight(), -1, 1), false);
    curve(corner(r.bottomRight(), -1, -1), true);
    curve(corner(r.bottomLeft(), 1, -1), false);
    curve(topLeft, true);
    path.closeSubpath();
    return path;
}

void fillContinuous(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRect(rect, radius), brush);
    painter.restore();
}

void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QPen& pen) {
    const qreal inset = pen.widthF() / 2;
    const QRectF inner = rect.normalized().adjusted(inset, inset, -inset, -inset);
    if (inner.width() < 0 || inner.height() < 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(continuousRect(inner, std::max<qreal>(radius - inset, 0)), pen);
    painter.restore();
}

void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width) {
    // A solid border is the band between the shape and the shape inset by the width: one filled
    // path, cheaper than stroking, and its outer edge is exactly the filled shape's.
    if (color.alpha() == 0 || !(width > 0)) return;
    const QRectF outer = rect.normalized();
    const QRectF inner = outer.adjusted(width, width, -width, -width);
    QPainterPath band = continuousRect(outer, radius);
    if (inner.width() > 0 && inner.height() > 0) band.addPath(continuousRect(inner, std::max<qreal>(radius - width, 0)));
    band.setFillRule(Qt::OddEvenFill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(band, color);
    painter.restore();
}

void fillAndStroke(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& fill, const QColor& border) {
    fillContinuous(painter, rect, radius, fill);
    strokeInside(painter, rect, radius, border);
}

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius) {
    strokeInside(painter, rect, radius, Theme::idle(), kFocusRingWidth);
}

QPen dashedPen(const QColor& color, qreal width, qreal on, qreal off) {
    QPen pen(color, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({on / width, off / width});
    pen.setDashOffset(0);
    return pen;
}

qreal deviceScale(const QPainter& painter) {
    const QTransform t = painter.deviceTransform();
    const qreal s = std::hypot(t.m11(), t.m12());
    return s > 0 ? s : 1;
}

// ---- Cached images --------------------------------------------------------------------------

namespace {

// The largest side of a blurred image in pixels. A larger blur (the stage's glow can be 600 points
// across, and spreads far beyond) is kept at a lower resolution and enlarged as it is drawn: it
// has no detail that the enlargement could lose.
constexpr int kMaxSide = 2048;
// Shapes larger than this many pixels are painted every time: drawing them from an image costs
// about as much, and a card that follows the window's size would fill the cache with its sizes.
constexpr qint64 kMaxCachedShapePixels = 256 * 256;

// An image painted once and drawn many times; its device pixel ratio is the scale it was made at.
struct Cached {
    QImage image;
    QPointF origin;  // the image's top-left relative to what it pictures, in points
};

QMutex cacheMutex;
QCache<QByteArray, Cached>& cache() {
    // Cost in kilobytes: at most 96 MB.
    static QCache<QByteArray, Cached> c(96 * 1024);
    return c;
}
std::atomic<int> blurCount{0};

// Builds a key from numbers; lengths in device pixels are rounded to 1/16 so that float noise
// cannot split them.
class Key {
public:
    explicit Key(const char* kind) : bytes_(kind) {}
    Key& operator<<(qreal v) {
        const qint64 q = std::llround(v * 16);
        bytes_.append(reinterpret_cast<const char*>(&q), sizeof q);
        return *this;
    }
    Key& operator<<(const QColor& c) {
        const QRgb rgba = c.rgba();
        bytes_.append(reinterpret_cast<const char*>(&rgba), sizeof rgba);
        return *this;
    }
    Key& operator<<(const QByteArray& more) {
        bytes_.append(more).append('\0');
        return *this;
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

std::optional<Cached> lookUp(const QByteArray& key) {
    QMutexLocker lock(&cacheMutex);
    if (const Cached* hit = cache().object(key)) return *hit;
    return std::nullopt;
}

void keep(const QByteArray& key, const Cached& cached) {
    const qsizetype cost = std::max<qsizetype>(1, cached.image.sizeInBytes() / 1024);
    QMutexLocker lock(&cacheMutex);
    cache().insert(key, new Cached(cached), cost);
}

// Draws `image` (made at the painter's scale) with its top-left at `topLeft`, put on a whole
// device pixel so that the blit stays a plain copy instead of a resampling; an image made at
// another scale is resampled.
void drawAt(QPainter& painter, QPointF topLeft, const QImage& image) {
    const QTransform device = painter.deviceTransform();
    if (device.type() <= QTransform::TxScale && qFuzzyCompare(image.devicePixelRatio(), deviceScale(painter))) {
        const QPointF d = device.map(topLeft);
        painter.drawImage(device.inverted().map(QPointF(std::round(d.x()), std::round(d.y()))), image);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(topLeft, image.deviceIndependentSize()), image);
    painter.restore();
}

// The shape (`size` points, continuous corner `corner`) in `color`, blurred with standard
// deviation `sigma` points, rendered at `scale` pixels per point.
Cached makeBlurred(QSizeF size, qreal corner, qreal sigma, const QColor& color, qreal scale) {
    // The blur spreads about 3 sigma; beyond that nothing shows in 8 bits.
    const qreal spread = 3 * sigma;
    const qreal sideInPoints = std::max(size.width(), size.height()) + 2 * spread;
    scale = std::min(scale, kMaxSide / std::max<qreal>(sideInPoints, 1));
    const int margin = int(std::ceil(spread * scale)) + 1;
    const int w = int(std::ceil(size.width() * scale)) + 2 * margin;
    const int h = int(std::ceil(size.height() * scale)) + 2 * margin;

    // Coverage first, in opaque white, so that the blur works on the full 8 bits; the colour and
    // its opacity are applied afterwards.
    QImage shape(w, h, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(margin, margin);
        p.scale(scale, scale);
        p.fillPath(continuousRect(QRectF(QPointF(0, 0), size), corner), Qt::white);
    }
    reelcore::platform::RgbaImage pixels(w, h);
    for (int y = 0; y < h; ++y) std::memcpy(pixels.row(y), shape.constScanLine(y), size_t(w) * 4);
    reelcore::platform::GaussianBlur().apply(pixels, sigma * scale, reelcore::platform::BlurEdge::transparent);

    // Only the part that shows.
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = pixels.row(y);
        for (int x = 0; x < w; ++x)
            if (row[x] >> 24) {
                top = std::min(top, y), bottom = y;
                left = std::min(left, x), right = std::max(right, x);
            }
    }
    Cached out;
    if (bottom < 0) return out;
    const QRgb premultiplied = qPremultiply(color.rgba());
    const float k[4] = {float(qBlue(premultiplied)) / 255.f, float(qGreen(premultiplied)) / 255.f,
                        float(qRed(premultiplied)) / 255.f, float(qAlpha(premultiplied)) / 255.f};
    out.image = QImage(right - left + 1, bottom - top + 1, QImage::Format_ARGB32_Premultiplied);
    for (int y = top; y <= bottom; ++y) {
        const uint32_t* in = pixels.row(y) + left;
        auto* to = reinterpret_cast<uint32_t*>(out.image.scanLine(y - top));
        for (int x = 0; x <= right - left; ++x) {
            const float coverage = float(in[x] >> 24);
            to[x] = uint32_t(std::lround(coverage * k[0])) | uint32_t(std::lround(coverage * k[1])) << 8 |
                    uint32_t(std::lround(coverage * k[2])) << 16 | uint32_t(std::lround(coverage * k[3])) << 24;
        }
    }
    out.image.setDevicePixelRatio(scale);
    out.origin = QPointF(left - margin, top - margin) / scale;
    ++blurCount;
    return out;
}

// Draws the blurred shape with its top-left at `at`, in the painter's coordinates.
void paintBlurred(QPainter& painter, QPointF at, QSizeF size, qreal corner, qreal sigma, const QColor& color) {
    if (size.isEmpty() || color.alpha() == 0) return;
    const qreal scale = deviceScale(painter);
    if (!(sigma * scale >= 0.2)) {
        // Too little blur to see: the shape itself.
        fillContinuous(painter, QRectF(at, size), corner, color);
        return;
    }
    const QByteArray key = (Key("blur") << size.width() * scale << size.height() * scale << corner * scale
                                        << sigma * scale << scale << color)
                               .bytes();
    std::optional<Cached> cached = lookUp(key);
    if (!cached) {
        cached = makeBlurred(size, corner, sigma, color, scale);
        keep(key, *cached);
    }
    if (!cached->image.isNull()) drawAt(painter, at + cached->origin, cached->image);
}

}  // namespace

void paintCached(QPainter& painter, const QRectF& rect, const QByteArray& key,
                 const std::function<void(QPainter&, const QRectF&)>& paint) {
    const QTransform device = painter.deviceTransform();
    const qreal scale = deviceScale(painter);
    const QRectF r = rect.normalized();
    const bool cacheable = device.type() <= QTransform::TxScale && !r.isEmpty() &&
                           r.width() * r.height() * scale * scale <= qreal(kMaxCachedShapePixels);
    if (!cacheable) {
        paint(painter, r);
        return;
    }
    // The image keeps where the shape falls within a device pixel (to a quarter), so that drawn
    // from the cache it lands where it would have been painted.
    const QPointF d = device.map(r.topLeft());
    QPointF whole(std::floor(d.x()), std::floor(d.y()));
    QPointF within(std::round((d.x() - whole.x()) * 4) / 4, std::round((d.y() - whole.y()) * 4) / 4);
    const QByteArray full = (Key("shape") << key << r.width() * scale << r.height() * scale << scale << within.x()
                                          << within.y())
                                .bytes();
    std::optional<Cached> cached = lookUp(full);
    if (!cached) {
        QImage image(int(std::ceil(within.x() + r.width() * scale)), int(std::ceil(within.y() + r.height() * scale)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHints(painter.renderHints());
            p.translate(within);
            p.scale(scale, scale);
            paint(p, QRectF(QPointF(0, 0), r.size()));
        }
        image.setDevicePixelRatio(scale);
        cached = Cached{image, QPointF()};
        keep(full, *cached);
    }
    painter.drawImage(device.inverted().map(whole), cached->image);
}

void fillAndStrokeCached(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                         const QColor& border) {
    paintCached(painter, rect, (Key("card") << radius << fill << border).bytes(),
                [&](QPainter& p, const QRectF& r) { fillAndStroke(p, r, radius, fill, border); });
}

void paintGlow(QPainter& painter, QPointF centre, const QColor& color, qreal size) {
    if (!(size > 0)) return;
    const QSizeF frame(size, size);
    paintBlurred(painter, centre - QPointF(size / 2, size / 2), frame, size / 2, size / 3.2,
                 Theme::withOpacity(color, 0.32));
}

void paintShadow(QPainter& painter, const QRectF& shape, qreal cornerRadius, const QColor& color, qreal radius,
                 QPointF offset) {
    const QRectF r = shape.normalized();
    paintBlurred(painter, r.topLeft() + offset, r.size(), cornerRadius, radius, color);
}

int blursMade() { return blurCount.load(); }

void paintBackdrop(QPainter& painter, const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgbF(0.13f, 0.13f, 0.13f));
    gradient.setColorAt(1, QColor::fromRgbF(0.09f, 0.09f, 0.09f));
    painter.fillRect(rect, gradient);
}

void paintWithOpacity(QPainter& painter, const QRectF& bounds, qreal opacity,
                      const std::function<void(QPainter&)>& paint) {
    if (opacity >= 1) {
        paint(painter);
        return;
    }
    if (!(opacity > 0) || bounds.isEmpty()) return;
    const qreal scale = deviceScale(painter);
    const QRect pixels = QRectF(bounds.topLeft() * scale, bounds.size() * scale).toAlignedRect();
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    const QPointF origin = QPointF(pixels.topLeft()) / scale;
    {
        QPainter p(&layer);
        p.setRenderHints(painter.renderHints());
        p.translate(-origin);
        paint(p);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(origin, layer);
    painter.restore();
}

}  // namespace reelsmith::Painting
