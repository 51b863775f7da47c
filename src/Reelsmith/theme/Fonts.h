#pragma once

#include <QFont>
#include <QRawFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace reelsmith {

// A font at a size in points (one point = one device-independent pixel), fractional sizes such as
// 11.5 and 10.5 included, with optional tracking. Qt 6.4 rounds a QFont's pixel size to a whole
// number before it renders, so a fractional size is carried by a QFont at a whole multiple of it
// (23 pixels for 11.5) that is measured and drawn scaled down (by 0.5): the glyphs are rendered
// at the exact size and advances stay exact. Hinting is off, so advances are fractional and a
// text measures the same at every pixel ratio. Measure and draw through this type; `nearestQFont`
// is for native widgets only.
class Font {
public:
    enum class Face { interface, symbols, monospaced };

    Font() = default;
    Font(qreal size, QFont::Weight weight, Face face = Face::interface);

    qreal size() const { return size_; }
    QFont::Weight weight() const { return QFont::Weight(engine_.weight()); }
    // The same font with `points` of extra space after every character.
    Font withTracking(qreal points) const;
    qreal tracking() const { return tracking_; }
    // The same font drawing text as written, without the face's contextual substitutions (the
    // interface face turns the x of 1920x1080 into ×) and with emoji in colour: for file names,
    // paths, captions, commands and whatever else the user typed or the disk named (see
    // WrittenText.h). The application's own texts keep them.
    Font asWritten() const;
    bool isAsWritten() const { return asWritten_; }

    // The font Qt shapes and renders with, and the factor from its pixels to points.
    const QFont& engineFont() const { return engine_; }
    qreal engineScale() const { return scale_; }
    // The face at exactly `size` pixels.
    QRawFont rawFont() const;
    // The QFont nearest to this (its size rounded by Qt), for native widgets; as written, it draws
    // as written there too.
    QFont nearestQFont() const;

    qreal ascent() const;
    qreal descent() const;
    qreal lineHeight() const { return ascent() + descent(); }
    qreal advance(const QString& text) const;
    // `text` cut with "…" to fit `width`: at its end, its start, or in its middle, where a name's
    // extension (".mov") stays whole.
    QString elided(const QString& text, qreal width, Qt::TextElideMode mode = Qt::ElideRight) const;

    // Draws `text` on one line with its baseline's start at `origin`, in the painter's pen. The line
    // runs in the text's own direction (an Arabic caption from right to left) and starts at
    // `origin` either way.
    void draw(QPainter& painter, QPointF origin, const QString& text) const;
    // Draws `text` on one line aligned in `rect`: left, right or centred, and vertically centred by
    // its line height unless aligned to the top or bottom.
    void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) const;
    // Where the baseline's start lies for `width` of text aligned as above in `rect`.
    QPointF origin(const QRectF& rect, Qt::Alignment alignment, qreal width) const;

private:
    QString makeKey() const;

    qreal size_ = 13;
    qreal tracking_ = 0;
    qreal scale_ = 1;
    bool asWritten_ = false;
    QFont engine_;
    QString key_;  // identifies the font and tracking for the measures kept of it
};

namespace Fonts {

// The interface face (Inter).
Font interfaceFont(qreal size, QFont::Weight weight);
// The symbol face (Material Icons): one weight only; symbols are never emboldened.
Font symbolFont(qreal size);
// The monospaced face (Noto Sans Mono), for commands shown to be copied.
Font monospacedFont(qreal size, QFont::Weight weight = QFont::Normal);

}  // namespace Fonts
}  // namespace reelsmith
