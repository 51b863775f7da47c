#include "Reelsmith/theme/Fonts.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

namespace reelsmith {
namespace {

// The whole pixel size Qt renders for `size` points, and the factor back: the size itself when it
// is whole, else the smallest whole multiple of it among 2, 4 and 8, else twice the size rounded.
std::pair<int, qreal> engineSize(qreal size) {
    for (int k : {1, 2, 4, 8}) {
        const qreal pixels = size * k;
        if (std::abs(pixels - std::round(pixels)) < 1e-9 && pixels >= 1) return {int(std::lround(pixels)), 1.0 / k};
    }
    const int pixels = std::max(1, int(std::lround(size * 2)));
    return {pixels, size / pixels};
}

}  // namespace

Font::Font(qreal size, QFont::Weight weight, Face face) : size_(size) {
    const auto [pixels, scale] = engineSize(size);
    scale_ = scale;
    engine_.setFamilies({face == Face::symbols ? QStringLiteral("Material Icons") : QStringLiteral("Inter")});
    engine_.setStyleHint(face == Face::symbols ? QFont::AnyStyle : QFont::SansSerif);
    engine_.setWeight(face == Face::symbols ? QFont::Normal : weight);
    engine_.setPixelSize(pixels);
    engine_.setHintingPreference(QFont::PreferNoHinting);
    engine_.setKerning(true);
    key_ = engine_.key() + u'/' + QString::number(tracking_);
}

Font Font::withTracking(qreal points) const {
    Font f = *this;
    f.tracking_ = points;
    f.engine_.setLetterSpacing(QFont::AbsoluteSpacing, points / scale_);
    f.key_ = f.engine_.key() + u'/' + QString::number(points);
    return f;
}

QRawFont Font::rawFont() const {
    QRawFont raw = QRawFont::fromFont(engine_);
    raw.setPixelSize(size_);
    return raw;
}

QFont Font::nearestQFont() const {
    QFont f = engine_;
    f.setPixelSize(std::max(1, int(std::lround(size_))));
    f.setLetterSpacing(QFont::AbsoluteSpacing, tracking_);
    return f;
}

qreal Font::ascent() const { return QFontMetricsF(engine_).ascent() * scale_; }
qreal Font::descent() const { return QFontMetricsF(engine_).descent() * scale_; }
qreal Font::advance(const QString& text) const {
    // Shaping a text to measure it is what painting a control costs most; controls measure the
    // same few titles on every redraw.
    thread_local QHash<QString, qreal> measured;
    const QString key = key_ + u'\n' + text;
    if (auto it = measured.constFind(key); it != measured.constEnd()) return *it;
    if (measured.size() > 4096) measured.clear();
    const qreal advance = QFontMetricsF(engine_).horizontalAdvance(text) * scale_;
    measured.insert(key, advance);
    return advance;
}

QString Font::elided(const QString& text, qreal width, Qt::TextElideMode mode) const {
    return QFontMetricsF(engine_).elidedText(text, mode, width / scale_);
}

void Font::draw(QPainter& painter, QPointF origin, const QString& text) const {
    painter.save();
    painter.setFont(engine_);
    painter.translate(origin);
    if (scale_ != 1) painter.scale(scale_, scale_);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

QPointF Font::origin(const QRectF& rect, Qt::Alignment alignment, qreal width) const {
    qreal x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - width / 2;
    qreal top = rect.center().y() - lineHeight() / 2;
    if (alignment & Qt::AlignTop)
        top = rect.top();
    else if (alignment & Qt::AlignBottom)
        top = rect.bottom() - lineHeight();
    return {x, top + ascent()};
}

void Font::draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) const {
    draw(painter, origin(rect, alignment, advance(text)), text);
}

namespace Fonts {

Font interfaceFont(qreal size, QFont::Weight weight) { return Font(size, weight, Font::Face::interface); }
Font symbolFont(qreal size) { return Font(size, QFont::Normal, Font::Face::symbols); }

}  // namespace Fonts
}  // namespace reelsmith
