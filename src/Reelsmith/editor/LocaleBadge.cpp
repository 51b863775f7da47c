/*
 * Paints a language code as a small coloured badge, either as a widget of its own or straight into
 * another widget's painter. Both ways go through the static paint(), which derives the letters
 * with text() and draws through a cache keyed by what the badge shows. The setters repaint only on
 * a real change.
 */
#include "Reelsmith/editor/LocaleBadge.h"

#include <QLinearGradient>
#include <QPainter>

#include "Reelsmith/editor/Verdicts.h"
#include "Reelsmith/theme/Fonts.h"
#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {
namespace {

// The platform sets badges in a heavy rounded face; this desktop has none, so the interface face.
const Font& badgeFont() {
    static const Font f = Fonts::interfaceFont(9.5, QFont::ExtraBold);
    return f;
}

}  // namespace

LocaleBadge::LocaleBadge(const QString& code, const QColor& color, QWidget* parent)
    : QWidget(parent), code_(code), color_(color) {
    setFixedSize(sizeHint());
    setAccessibleName(text(code_));
}

void LocaleBadge::setCode(const QString& code) {
    if (code == code_) return;
    code_ = code;
    // The accessible name is the letters shown, not the full code, so it has to follow every
    // change of the code.
    setAccessibleName(text(code_));
    update();
}

void LocaleBadge::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

QString LocaleBadge::text(const QString& code) {
    // Empty pieces are skipped, so "-de" gives DE rather than nothing.
    const QStringList pieces = code.split(u'-', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return {};
    // QString::toUpper maps without a locale: "i" is "I" also under a Turkish one.
    return Verdicts::firstCharacters(pieces.first(), 2).toUpper();
}

void LocaleBadge::paint(QPainter& painter, const QRectF& rect, const QString& code, const QColor& color) {
    const QString shown = text(code);
    const QRgb rgba = color.rgba();
    // The key holds the letters and the colour's four raw bytes, alpha included. Codes that look
    // alike share it: pt-BR and pt-PT both give PT. Whatever else comes to change the look must
    // join the key, or a stale badge is drawn.
    const QByteArray key =
        "badge " + shown.toUtf8() + ' ' + QByteArray(reinterpret_cast<const char*>(&rgba), sizeof rgba);
    Painting::paintCached(painter, rect, key, [&](QPainter& p, const QRectF& r) {
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, Theme::withOpacity(color, 0.95));
        gradient.setColorAt(1, Theme::withOpacity(color, 0.7));
        Painting::fillAndStroke(p, r, kRadius, gradient, QColor::fromRgbF(1, 1, 1, 0.18f));
        p.setPen(QColor::fromRgbF(0, 0, 0, 0.72f));
        badgeFont().draw(p, r, Qt::AlignCenter, shown);
    });
}

void LocaleBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paint(painter, QRectF(0, 0, kSide, kSide), code_, color_);
}

}  // namespace reelsmith
