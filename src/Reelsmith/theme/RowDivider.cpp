/*
 * Paints a hairline from kInset to the right edge of a widget fixed at 1 point high: 352 points in
 * a width of 400.
 */
#include "Reelsmith/theme/RowDivider.h"

#include <QPainter>

#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

RowDivider::RowDivider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void RowDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(kInset, 0, width() - kInset, 1), Theme::hairline());
}

}  // namespace reelsmith
