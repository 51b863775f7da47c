/*
 * Draws one line of text, measured and painted through the same TabularText. A new text repaints
 * the label but asks for a new layout only when it is wider than the one before, and painting cuts
 * what does not fit.
 */
#include "Reelsmith/editor/DigitsLabel.h"

#include <cmath>

#include <QPainter>

namespace reelsmith {

DigitsLabel::DigitsLabel(const Font& font, const QColor& color, QWidget* parent)
    : QWidget(parent), tabular_(font), color_(color) {
    setFocusPolicy(Qt::NoFocus);
}

void DigitsLabel::setText(const QString& text) {
    if (text == text_) return;
    // Measured before text_ is replaced. Going from "10:00" to "9:59" keeps the room already
    // given, so the neighbours stay where they are.
    const bool wider = tabular_.width(text) > tabular_.width(text_);
    text_ = text;
    setAccessibleName(text);
    if (wider) updateGeometry();
    update();
}

void DigitsLabel::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void DigitsLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QSize DigitsLabel::sizeHint() const {
    return {int(std::ceil(tabular_.width(text_))), int(std::ceil(tabular_.font().lineHeight()))};
}

QSize DigitsLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void DigitsLabel::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color_);
    QString shown = text_;
    if (tabular_.width(shown) > width()) shown = tabular_.font().elided(text_, width());
    tabular_.draw(painter, QRectF(rect()), alignment_, shown);
}

}  // namespace reelsmith
