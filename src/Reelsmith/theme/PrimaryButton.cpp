/*
 * Gives LabelButton its font and measures, and paints the background with the label over it. The
 * pressed scale is set on the painter before either is drawn, so both shrink together.
 */
#include "Reelsmith/theme/PrimaryButton.h"

#include <QPainter>

#include "Reelsmith/theme/Fonts.h"
#include "Reelsmith/theme/Painting.h"

namespace reelsmith {

PrimaryButton::PrimaryButton(ButtonLabel label, QWidget* parent) : LabelButton(std::move(label), parent) {}

PrimaryButton::PrimaryButton(const QString& title, const QStringList& keys, QWidget* parent)
    : PrimaryButton(ButtonLabel{.title = title, .keys = keys}, parent) {}

const Font& PrimaryButton::titleFont() const {
    // Made on the first call and kept, since callers receive a reference.
    static const Font f = Fonts::interfaceFont(13, QFont::DemiBold);
    return f;
}

void PrimaryButton::paintButton(QPainter& painter) {
    const QRectF bounds(rect());
    const bool pressed = isDown();
    if (pressed) {
        // Scales about the centre: at 100 points wide, the edges move from 0 and 100 to 1 and 99.
        painter.translate(bounds.center());
        painter.scale(kPressedScale, kPressedScale);
        painter.translate(-bounds.center());
    }
    const QColor fill = QColor::fromRgbF(1, 1, 1, pressed ? 0.78f : 0.94f);
    Painting::fillAndStrokeCached(painter, bounds, kRadius, fill, Qt::transparent);
    paintLabel(painter, QColor::fromRgbF(0, 0, 0, 0.88f), true);
}

}  // namespace reelsmith
