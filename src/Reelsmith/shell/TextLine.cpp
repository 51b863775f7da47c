/*
 * Shows one line of plain text in a theme font, cut to the widget's width at paint time. text_
 * keeps the whole string, so a wider widget shows more of it again. A new text asks for a new
 * layout; a new colour only repaints.
 */
#include "Reelsmith/shell/TextLine.h"

#include <cmath>

#include <QPainter>

namespace reelsmith {

TextLine::TextLine(const QString& text, const Font& font, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void TextLine::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void TextLine::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

QSize TextLine::sizeHint() const {
    // Rounded up: an advance of 80.2 asks for 81, so the text fits uncut.
    return {int(std::ceil(font_.advance(text_))), int(std::ceil(font_.lineHeight()))};
}

void TextLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_);
    const QRectF area(rect());
    font_.draw(painter, area, Qt::AlignLeft | Qt::AlignVCenter, font_.elided(text_, area.width()));
}

}  // namespace reelsmith
