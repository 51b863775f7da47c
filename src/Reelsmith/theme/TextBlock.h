#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

#include "Reelsmith/theme/Fonts.h"

class QPainter;

// Text wrapped over as many lines as it needs within a width: explanations, advice and messages.
// Lines break between words, and within a word only when it alone is wider than the width. Each
// line is one line height of the font below the last.
namespace reelsmith::TextBlock {

// The lines of `text` at `width` points; none for an empty text.
QStringList lines(const Font& font, const QString& text, qreal width);
// Their height in points.
qreal height(const Font& font, const QString& text, qreal width);
// Draws the lines from `topLeft` down, each aligned left, centred or right within `width`, in the
// painter's pen.
void draw(QPainter& painter, const Font& font, QPointF topLeft, qreal width, const QString& text,
          Qt::Alignment alignment = Qt::AlignLeft);

}  // namespace reelsmith::TextBlock
