/*
 * Draws a square tile, a vertical gradient with a faint light edge and a dark symbol at its
 * centre. paint() works from its arguments alone, and paintEvent() hands it the widget's fields.
 * The setters change a field and ask for a repaint only when the value differs.
 */
#include "Reelsmith/theme/IconTile.h"

#include <cmath>

#include <QLinearGradient>
#include <QPainter>

#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Symbols.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

IconTile::IconTile(const QString& symbol, const QColor& color, qreal size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A fractional size is rounded up, so a tile of 28.5 gets a widget of 29 by 29.
    setFixedSize(sizeHint());
    // The tile paints no text: it is known by its symbol's name.
    setAccessibleName(symbol_);
}

void IconTile::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    setAccessibleName(symbol_);
    update();
}

void IconTile::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

QSize IconTile::sizeHint() const {
    const int side = int(std::ceil(size_));
    return {side, side};
}

void IconTile::paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color) {
    // The largest square that fits, centred: a 40 by 30 area gives a tile of 30, inset 5 at the
    // left and right.
    const qreal size = std::min(rect.width(), rect.height());
    const QRectF tile(rect.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    const QRgb rgba = color.rgba();
    // The colour always takes the last four bytes, so different pairs of symbol and colour cannot
    // run together into one key. Anything new that the drawing depends on belongs here too.
    const QByteArray key = symbol.toUtf8() + QByteArray(reinterpret_cast<const char*>(&rgba), sizeof rgba);
    Painting::paintCached(painter, tile, key, [&](QPainter& p, const QRectF& r) {
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, Theme::withOpacity(color, 0.95));
        gradient.setColorAt(1, Theme::withOpacity(color, 0.7));
        Painting::fillAndStroke(p, r, cornerRadius(size), gradient, QColor::fromRgbF(1, 1, 1, 0.18f));
        Symbols::paint(p, r.center(), symbol, symbolSize(size), QColor::fromRgbF(0, 0, 0, 0.72f));
    });
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paint(painter, QRectF(0, 0, size_, size_), symbol_, color_);
}

}  // namespace reelsmith
