#include "Reelsmith/theme/TextBlock.h"

#include <QPainter>
#include <QTextLayout>

namespace reelsmith::TextBlock {

QStringList lines(const Font& font, const QString& text, qreal width) {
    QStringList result;
    if (text.isEmpty()) return result;
    // Laid out with the engine's font at its own scale, so breaks fall where the drawn text ends.
    QTextLayout layout(text, font.engineFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(width, 1) / font.engineScale());
        // The blank a line breaks at belongs to neither line.
        result << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return result;
}

qreal height(const Font& font, const QString& text, qreal width) {
    return qreal(lines(font, text, width).size()) * font.lineHeight();
}

void draw(QPainter& painter, const Font& font, QPointF topLeft, qreal width, const QString& text,
          Qt::Alignment alignment) {
    qreal top = topLeft.y();
    for (const QString& line : lines(font, text, width)) {
        const QRectF rect(topLeft.x(), top, width, font.lineHeight());
        font.draw(painter, font.origin(rect, (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop, font.advance(line)),
                  line);
        top += font.lineHeight();
    }
}

}  // namespace reelsmith::TextBlock
