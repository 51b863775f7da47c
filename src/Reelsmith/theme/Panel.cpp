/*
 * Hosts the content in a box layout whose margins are the padding, so the layout sizes the card,
 * and paints the card beneath its child. With padding 0 the content reaches the card's edge.
 */
#include "Reelsmith/theme/Panel.h"

#include <QPainter>
#include <QVBoxLayout>

#include "Reelsmith/theme/Painting.h"
#include "Reelsmith/theme/Theme.h"

namespace reelsmith {

Panel::Panel(QWidget* content, int padding, QWidget* parent) : QWidget(parent), content_(content), padding_(padding) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    layout->addWidget(content_);
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Painting::fillAndStrokeCached(painter, QRectF(rect()), kRadius, Theme::fill(), Theme::hairline());
}

}  // namespace reelsmith
