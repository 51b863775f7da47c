/*
 * Gives LabelButton its font and measures, and paints a background chosen from the pressed and
 * hover states under the label. Entering and leaving just record the pointer and ask for a
 * repaint.
 */
#include "Reelsmith/theme/QuietButton.h"

#include <QPainter>

#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

QuietButton::QuietButton(ButtonLabel label, QWidget* parent) : LabelButton(std::move(label), parent) {}

QuietButton::QuietButton(const QString& title, const QStringList& keys, QWidget* parent)
    : QuietButton(ButtonLabel{.title = title, .keys = keys}, parent) {}

const Font& QuietButton::titleFont() const { return Theme::label(); }

void QuietButton::paintButton(QPainter& painter) {
    // Stays invalid at rest, which skips the fill below; pressed wins over hover.
    QColor background;
    if (isDown())
        background = Theme::fillActive();
    else if (hovering_ && isEnabled())
        background = Theme::fillHover();
    if (background.isValid()) Painting::fillAndStrokeCached(painter, QRectF(rect()), kRadius, background, Qt::transparent);
    paintLabel(painter, Theme::text(), false);
}

void QuietButton::enterEvent(QEnterEvent* event) {
    // Recorded even while disabled, so a button enabled under a resting pointer shows its hover
    // fill when next painted.
    hovering_ = true;
    update();
    LabelButton::enterEvent(event);
}

void QuietButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    LabelButton::leaveEvent(event);
}

}  // namespace reelsmith
