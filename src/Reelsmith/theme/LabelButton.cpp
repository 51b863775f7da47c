/*
 * Holds the content, sizing and paint order that concrete buttons share, while subclasses supply
 * the font, paddings, height, radius and look. Each label change goes through setLabel(), which
 * keeps the accessible name, size and picture in step. The virtual functions are called only from
 * sizing and painting, not from the constructor, where the subclass's versions could not be
 * reached yet.
 */
#include "Reelsmith/theme/LabelButton.h"

#include <cmath>

#include <QPainter>

#include "Reelsmith/theme/Painting.h"

namespace reelsmith {

LabelButton::LabelButton(ButtonLabel label, QWidget* parent) : QAbstractButton(parent), label_(std::move(label)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label_.title);
}

void LabelButton::setLabel(ButtonLabel label) {
    if (label == label_) return;
    label_ = std::move(label);
    setAccessibleName(label_.title);
    updateGeometry();
    update();
}

void LabelButton::setTitle(const QString& title) {
    // Edits a copy, because setLabel() compares it with label_ and would see no change if label_
    // were altered first.
    ButtonLabel l = label_;
    l.title = title;
    setLabel(std::move(l));
}

void LabelButton::setKeys(const QStringList& keys) {
    ButtonLabel l = label_;
    l.keys = keys;
    setLabel(std::move(l));
}

QSize LabelButton::sizeHint() const {
    const qreal width = leadingPadding() + label_.measure(titleFont()).width() + trailingPadding();
    return {int(std::ceil(width)), int(std::ceil(buttonHeight()))};
}

void LabelButton::paintLabel(QPainter& painter, const QColor& color, bool darkCaps) const {
    label_.paint(painter, leadingPadding(), height() / 2.0, titleFont(), color, darkCaps);
}

void LabelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    Painting::paintWithOpacity(painter, QRectF(rect()), isEnabled() ? 1 : kDisabledOpacity,
                               [this](QPainter& p) { paintButton(p); });
    // Drawn after the button and outside its opacity layer, so the ring lies on top at full
    // strength.
    if (hasFocus()) Painting::paintFocusRing(painter, QRectF(rect()), cornerRadius());
}

}  // namespace reelsmith
