/*
 * Paints a single line of upper-case text and sizes itself to it. The accessible name, the size
 * hint and the drawing all read shownText(), so a new text has to refresh all three.
 */
#include "Reelsmith/theme/SectionLabel.h"

#include <cmath>

#include <QPainter>

#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

SectionLabel::SectionLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(shownText());
}

void SectionLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(shownText());
    updateGeometry();
    update();
}

// Built on the first call, then shared by all labels.
const Font& SectionLabel::font() {
    static const Font f = Fonts::interfaceFont(10.5, QFont::DemiBold).withTracking(0.6);
    return f;
}

QSize SectionLabel::sizeHint() const {
    // Rounded up, because a width cut to whole points could clip the last letter: 71.2 becomes 72.
    return {int(std::ceil(font().advance(shownText()))), int(std::ceil(font().lineHeight()))};
}

void SectionLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Theme::tertiary());
    font().draw(painter, QRectF(rect()), Qt::AlignLeft, shownText());
}

}  // namespace reelsmith
