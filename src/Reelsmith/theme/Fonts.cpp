#include "Reelsmith/theme/Fonts.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include "Reelsmith/theme/WrittenText.h"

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
    switch (face) {
    case Face::interface:
        engine_.setFamilies({QStringLiteral("Inter")});
        engine_.setStyleHint(QFont::SansSerif);
        break;
    case Face::symbols:
        engine_.setFamilies({QStringLiteral("Material Icons")});
        engine_.setStyleHint(QFont::AnyStyle);
        break;
    case Face::monospaced:
        engine_.setFamilies({QStringLiteral("Noto Sans Mono")});
        engine_.setStyleHint(QFont::Monospace);
        engine_.setFixedPitch(true);
        break;
    }
    engine_.setWeight(face == Face::symbols ? QFont::Normal : weight);
    engine_.setPixelSize(pixels);
    engine_.setHintingPreference(QFont::PreferNoHinting);
    engine_.setKerning(true);
    key_ = makeKey();
}

Font Font::withTracking(qreal points) const {
    Font f = *this;
    f.tracking_ = points;
    f.engine_.setLetterSpacing(QFont::AbsoluteSpacing, points / scale_);
    f.key_ = f.makeKey();
    return f;
}

Font Font::asWritten() const {
    if (asWritten_) return *this;
    Font f = *this;
    f.asWritten_ = true;
    f.engine_ = WrittenText::font(engine_);
    f.key_ = f.makeKey();
    return f;
}

QString Font::makeKey() const {
    return engine_.key() + u'/' + QString::number(tracking_) + (asWritten_ ? QStringLiteral("/w") : QString());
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
    if (mode == Qt::ElideNone || advance(text) <= width) return text;
    static const QString ellipsis(QChar(0x2026));
    // Whole characters only (a letter with its marks, an emoji with its joiners).
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QList<qsizetype> breaks;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) breaks << at;
    const qsizetype count = breaks.size();  // characters in all
    auto upTo = [&](qsizetype n) { return n <= 0 ? qsizetype(0) : breaks[n - 1]; };  // end of the first n

    // In the middle, a name's extension stays whole: the end kept is at least the extension.
    qsizetype keptAtEnd = 0;
    if (mode == Qt::ElideMiddle) {
        static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]{1,5}$"));
        const QRegularExpressionMatch match = extension.match(text);
        if (match.hasMatch() && match.capturedStart() > 0)
            while (keptAtEnd < count && text.size() - upTo(count - keptAtEnd - 1) <= match.capturedLength()) ++keptAtEnd;
    }
    // The text with `n` of its characters kept around the ellipsis.
    auto cut = [&](qsizetype n) {
        switch (mode) {
            case Qt::ElideLeft: return ellipsis + text.mid(upTo(count - n));
            case Qt::ElideMiddle: {
                const qsizetype rest = std::max<qsizetype>(n - keptAtEnd, 0);
                const qsizetype head = (rest + 1) / 2, tail = std::min(n, keptAtEnd + rest / 2);
                return text.left(upTo(head)) + ellipsis + text.mid(upTo(count - tail));
            }
            default: return text.left(upTo(n)) + ellipsis;
        }
    };
    // The most characters that fit.
    qsizetype low = 0, high = count - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (advance(cut(middle)) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return cut(low);
}

void Font::draw(QPainter& painter, QPointF origin, const QString& text) const {
    painter.save();
    painter.setFont(engine_);
    // A line runs in its own direction: a caption in Arabic ends at its left, "…" and emoji
    // included, whatever the widget's direction.
    painter.setLayoutDirection(Qt::LayoutDirectionAuto);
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
Font monospacedFont(qreal size, QFont::Weight weight) { return Font(size, weight, Font::Face::monospaced); }

}  // namespace Fonts
}  // namespace reelsmith
